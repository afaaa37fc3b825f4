// Unsent edits: the controls whose value differs from what the program last
// read from the sensor or loaded from a file are marked, the parameter pages'
// tabs count them, and SEND to EEPROM names the fields it changes.
#pragma once

#include <string>
#include <vector>

#include "records.h"

struct FieldEdit {
    int row;  // field index in the parameter file's order
    long sensor, here;
};

// ---- plain functions ---------------------------------------------------------------------
// The fields that differ between the two sets, in the parameter file's order.
std::vector<FieldEdit> EditedFields(const ParaSet &sensor, const ParaSet &here);
// "sensor: 512, here: 460"
std::string EditMarkText(const FieldEdit &e);
// The caption a field has on its page, without its unit: "TEACH-VALUE".
std::string FieldCaption(int row);
// The question before SEND to EEPROM: "3 fields change in EEPROM: TEACH-VALUE
// 512 -> 460, ..." (at most `listed` fields named, then how many more).
std::string EepromQuestionText(const std::vector<FieldEdit> &changes, int listed = 8);

// ---- over the globals and controls ---------------------------------------------------------------
// What the sensor holds from now on (or the file gave): the record just shown.
void MarksTakeRecord(void);
// One field the sensor took by a command of its own (TEACH, SAVE V-THD, ...).
void MarksTakeField(uint16_t ParaSet::*field, uint16_t value);
void MarksTakeSlope(uint32_t q14);
// Compares the controls with what the sensor holds and shows the marks.
void UpdateEditMarks(void);
// Installs the notice of user changes that keeps the marks current.
void InstallEditMarks(void);
// Asks before a SEND to EEPROM, naming what changes; 1 go on, 0 the user said no.
int ConfirmEepromSend(void);
