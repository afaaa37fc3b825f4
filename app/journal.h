// The change journal LCX-Journal.tsv beside the settings file: one line per
// field a write to the sensor changed (or tried to), appended, never
// rewritten. The window program and lcx-pilot write it with the same code.
#pragma once

#include <string>
#include <vector>

#include "records.h"

extern const char kJournalFile[];    // "LCX-Journal.tsv"
extern const char kJournalHeader[];  // the column names, first line of a new file

struct JournalEntry {
    std::string time;      // ISO 8601 with zone: 2026-12-19T17:05:56+01:00
    std::string program;   // "Q-VOR-LCX-Pilot" or "lcx-pilot"
    std::string version;   // program version
    std::string serial;    // sensor serial number
    std::string firmware;  // sensor firmware text
    std::string target;    // RAM, EEPROM, FLASH
    std::string field;     // parameter-file key or flash item
    std::string oldValue;  // empty when not known
    std::string newValue;
    std::string outcome;   // verified, sent, failed
};

// ---- the format: plain functions ------------------------------------------------------
// Backslash, tab, CR and LF as \\ \t \r \n, so a value never breaks a line or a column.
std::string JournalEscape(const std::string &value);
std::string JournalUnescape(const std::string &text);
std::string JournalTimeText(long long epochSeconds, int utcOffsetSeconds);
// The epoch seconds of such a text; false when it is none.
bool JournalTimeParse(const std::string &text, long long *epochSeconds);
// One line with its LF.
std::string JournalLine(const JournalEntry &e);
// false when the line is no journal line (wrong column count, the header).
bool JournalParseLine(const std::string &line, JournalEntry &e);
// Every journal line of a file's text, in file order; the header and lines
// that are none are skipped (their count in *skipped).
std::vector<JournalEntry> JournalParse(const std::string &text, int *skipped = nullptr);
// The entries of one serial number (all when serial is empty), newest first.
std::vector<JournalEntry> JournalSelect(const std::vector<JournalEntry> &all, const std::string &serial);

// ---- the routines over the globals -------------------------------------------------------------
enum { JOURNAL_VERIFIED = 0, JOURNAL_SENT = 1, JOURNAL_FAILED = 2 };
extern const char *journal_program;  // who writes: the window program unless lcx-pilot says so
// Set by lcx-pilot's params set: PushSEND leaves the entries to it, which
// knows after its read-back whether the write was verified.
extern int journal_by_caller;
// Called with a one-line text when the journal could not be written (the
// write to the sensor has happened all the same).
extern void (*journal_failed_hook)(const char *text);

// The journal's path: proj_dir + kJournalFile ("" without a program directory).
std::string JournalPath(void);
// An entry for the connected sensor, stamped now.
JournalEntry JournalMake(const char *target, const char *field, const std::string &oldValue,
                         const std::string &newValue, int outcome);
// Appends the entries whole or not at all (the header first into a new file).
// 1 written, 0 nothing to write or no program directory, -1 failed (the hook was told).
int JournalWrite(const std::vector<JournalEntry> &entries);
// One entry per field of the parameter set that differs between before and
// after (every field, old value empty, when before is not known).
void JournalParaEntries(const char *target, const ParaSet *before, const ParaSet &after, int outcome,
                        std::vector<JournalEntry> &out);

// ---- what the sensor holds, as far as this program knows --------------------------------------
// Set by every successful read and write of a memory; forgotten on a new connection.
struct KnownSet {
    int valid;
    ParaSet set;
};
extern KnownSet known_ram, known_ee;
KnownSet &KnownFor(unsigned short tgt);  // EEPROM or RAM
void ForgetKnownSets(void);
// The time the connected sensor was connected (epoch seconds), for the report.
extern long long journal_connected_at;

// ---- the write paths' one-line calls (journal_hooks.cpp) -------------------------------------
// A parameter set was read from a memory (pset holds it).
void JournalParaRead(unsigned short tgt);
// Before a parameter write: makes sure the memory's set is known (reads it
// once when this program has not seen it in this connection). After: the entries.
void JournalBeforeParaWrite(unsigned short tgt);
void JournalAfterParaWrite(unsigned short tgt, int ok);
// One field of the RAM (and, for EEPROM, also the EEPROM) set written by a command.
void JournalFieldWrite(unsigned short tgt, const char *key, uint16_t ParaSet::*field, uint16_t value, int ok,
                       int outcomeOk = JOURNAL_SENT);
void JournalSlopeWrite(uint32_t q14, int ok);  // calibration SAVE (RAM um-Slope)
void JournalReset(int ok);                     // maximum and minimum reset
void JournalFlashHeader(const CalRecord &before, const CalRecord &after, int ok);
void JournalFlashTable(const unsigned char *table, int words, int ok);
