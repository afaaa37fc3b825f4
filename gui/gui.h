// Parameter set mapping and transfer, parameter file, acquisition loops and
// graphs, video curve, settings file, hardware information file.
#pragma once

#include <string>
#include <vector>

#include "ini.h"
#include "records.h"

// ---- parameter set (panel mapping) --------------------------------------------------
void GetPanelValues(void);
// The record as the controls show it, into p, without GetPanelValues' side
// effects (threshold array, axis, labels): for comparing.
void ReadPanelValues(ParaSet *p);
void SetPanelValues(void);
void DimmButtons(unsigned short dim);
// Repairs out-of-range fields in place (pixelCount as signed 16-bit).
void RepairParaSet(ParaSet *p, short pixelCount);
// The start values of the parameter set.
ParaSet DefaultParaSet(void);
// Scale and axis update: YSCALE_FAC from pset.umSlope, then the position axis.
void UpdateScaleAndAxis(void);

// ---- parameter transfer ----------------------------------------------------------------
// PushSEND and PushGET with their LCX_ codes (link/com232.h), status line
// as before. GetParaFromSensor also gives the set as the sensor sent it,
// before the repairs (asRead, when the read succeeded) and the code of the
// stored AUTO curve's read (*curve: 0 when not read); both may be null.
int SendParaToSensor(unsigned short tgt);
int GetParaFromSensor(unsigned short tgt, ParaSet *asRead, int *curve);
void PushSEND(unsigned short tgt);
void PushGET(unsigned short tgt);
// The bare exchanges: the set into the sensor's RAM or EEPROM, and out of it
// (*out only on LCX_OK; a reply shorter than the set is LCX_SHORT). Nothing
// shown, pset untouched.
int WriteParaToSensor(unsigned short tgt, const ParaSet *p);
int ReadParaFromSensor(unsigned short tgt, ParaSet *out);
int CC_BTNSend(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_BTNGet(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTRam(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTEeprom(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTFile(int panel, int control, int event, void *cbd, int e1, int e2);
// Switches the target radio buttons and target to RAM.
void SelectRamTarget(void);

// ---- parameter file ----------------------------------------------------------------------
void PutIniParaTags(IniText ini);
// The fields as the parameter file names, orders and writes them.
int ParaFieldCount(void);
const char *ParaFieldKey(int i);
long ParaFieldValue(const ParaSet &p, int i);
void GetIniParaTags(IniText ini, ParaSet *record);
// Returns 0, or a negative value when the file could not be written / read.
int WriteParaToIniFile(ParaSet *record, const char *path);
int ReadParaFromIniFile(ParaSet *record, const char *path);
// The same from a file's bytes the caller has read (0, or -2 when they hold
// no parameter key).
int ReadParaFromIniText(ParaSet *record, const std::string &text);

// The values of a parameter file that reading does not take as written, in
// file order: what a tool must tell its user (the window takes them
// silently). Range repairs come later, from RepairParaSet.
enum {
    PARA_NOTE_CUT = 1,          // above 65535: its low 16 bits are taken (`taken`)
    PARA_NOTE_NEGATIVE,         // below 0: taken as the unsigned 16-bit number `taken`
    PARA_NOTE_NOT_A_NUMBER,     // no decimal integer ("12abc", "1e2", "0x10", "\"7\"", "7 ; x"): not taken
    PARA_NOTE_UNKNOWN_KEY,      // no parameter key: not taken
    PARA_NOTE_DUPLICATE,        // the key again: the first one is taken
    PARA_NOTE_OVERRIDDEN,       // an older name of a field the newer name `winner` also gives: not taken
    PARA_NOTE_SECOND_SECTION,   // a later [PARA] section (`value` = its number of keys): not taken
};
struct ParaFileNote {
    int kind;
    std::string key;    // as written ("[PARA]" for a section)
    std::string value;  // as written
    long taken;         // PARA_NOTE_CUT, PARA_NOTE_NEGATIVE
    std::string winner; // PARA_NOTE_OVERRIDDEN
};
std::vector<ParaFileNote> ParaFileNotes(IniText ini);

// ---- acquisition loops and graphs ------------------------------------------------------------
void PushRUN(void);
void PushVIDEO(void);
void PushSTOP(void);
void PlotVIDEOBarGraph(void);
void PlotRAWGraph(void);
// PlotRAWGraph in its two halves: the newest record's sample enters the
// strip chart's history (every cycle), and the chart shows the history.
void TakeStripSample(void);
void ShowStripChart(void);
// Video curve: threshold arrays are 16-bit, signed or unsigned.
void PlotVIDEOCurve(const short *video, const void *threshold, const double *x);
// Fixed threshold line: every element ADCMAX * percent / 100.
void FillFixedThreshold(unsigned short *arr, unsigned short adcMax, unsigned short percent);

// ---- settings file ----------------------------------------------------------------------------------
void WriteIniFile(const char *path);
void ReadIniFile(const char *path);

// ---- hardware information file -------------------------------------------------------------------------
void GenerateHardwareInfoFile(void);
// The same with its LCX_ code: LCX_OK written, LCX_NO_FILE no file chosen,
// LCX_FILE_ERROR not written, or the dump exchange's code (LCX_SHORT: refused,
// as for a wrong service code).
int MakeHardwareInfoFile(void);
