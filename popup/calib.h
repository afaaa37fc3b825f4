// Calibration: the plain value-in/value-out parts (slope forms, one-point
// calibration, calibration file parser) and the helpers the calibration
// page's source files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

// ---- slope forms ---------------------------------------------------------------------
// Millimetres per pixel (the display factor) from a Q14 slope.
double Q14ToMmPerPixel(uint32_t q14);
// One-point calibration: reference length in mm over the measured value in
// pixels, in um per pixel. 0 (slope untouched) for a length <= 0 or a
// measured value of 0, else 1.
int OnePointSlope(double referenceMm, unsigned short mValue, double *slopeUm);

// ---- calibration file ---------------------------------------------------------------------
// Largest lookup table a file may carry, in 16-bit words: the eight flash
// pages written when xfSize is 2048 (four pages, 1024 words, otherwise).
enum { kLookupWordsMax = 2048 };
// Words of linArray the flash write sends for a table size.
int LookupWordsForSize(unsigned short xfSize);

enum CalibFileError {
    CALFILE_OK = 0,
    CALFILE_NO_HEADER,      // first word does not begin with "[HEADER]"
    CALFILE_BAD_LINE,       // a value line is missing or its value is not a number of its range
    CALFILE_BAD_TABLE,      // a table word is not a 16-bit decimal number, or too many words
};

struct CalibFileContent {
    CalRecord record;      // in: the record before reading; out: with the header values
    unsigned char table[4096];
    int tableWords;        // -1: the file has no lookup table
    int badLine;           // line number (1-based) of the first fault, 0 if none
};

// Parses the text of a calibration file. content->record must hold the
// current record: fields the file does not set (reserved words, an
// objective word that names no objective) keep it. On CALFILE_OK the record
// and the table (zero beyond the file's words) are complete; otherwise the
// content is not to be used.
int ParseCalibrationText(const char *text, size_t length, CalibFileContent *content);

// What the calibration file chosen last carried: 1 when it had a "[LOOKUP]"
// table; the serial number its header names.
int CalibrationFileHasTable(void);
unsigned short CalibrationFileSerial(void);

// ---- page helpers ---------------------------------------------------------------------------
// The flash header page's fields from cal, with the given slope in its slope field.
void ShowCalHeaderFields(double slopeUm);
// 1 (after showing the reason) when an acquisition loop owns the link.
int RefuseWhileAcquiring(void);
