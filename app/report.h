// Commissioning report: what the sensor is, how it is set, what it sees.
// GatherReportData collects it over the open link; WriteReportPdf turns the
// collected data into an A4 PDF file. Both work without the window, so a
// command-line tool can call them after the connect handshake.
#pragma once

#include "datastats.h"
#include "records.h"

enum { REPORT_PARAMS = 29, REPORT_TEXT = 128, REPORT_DEFAULT_SAMPLES = 200, REPORT_CHANGES = 400 };

struct ReportData {
    // Who and where (free fields, remembered between runs).
    char customer[REPORT_TEXT];
    char site[REPORT_TEXT];
    char engineer[REPORT_TEXT];
    // When and by what.
    char date[16];          // MM-DD-YYYY
    char time[16];          // HH:MM:SS
    char program[REPORT_TEXT];
    char link[REPORT_TEXT]; // how the sensor was reached
    // Identity, as the connect handshake read it.
    char firmware[80];      // the sensor's firmware text
    char model[40];         // its first word
    HwInfo hw;
    CalRecord cal;
    // Parameter sets read from the sensor for the report, and the texts the
    // pages show for list values (empty when not known).
    ParaSet ram, eeprom;
    char ramLabel[REPORT_PARAMS][64];
    char eepromLabel[REPORT_PARAMS][64];
    // Video signal and the threshold the sensor works with.
    short video[256];
    unsigned short threshold[256];
    double position[256];   // pixel position of each video sample
    unsigned short adcMax;
    // Measured value over a short run.
    ValueStats pixels;      // M-VALUE [pixel]
    ValueStats mm;          // M-VAL [mm] as the sensor reports it
    double scansPerSecond;  // the sensor's scan rate, mean of 1e6 / scan period
    double seconds;         // time span of the measurements, first request to last reply
    char from[16], to[16];  // its clock times, HH:MM:SS
    // The change journal's entries of this sensor since it was connected,
    // oldest first: time, target, field, old value, new value, outcome.
    int changes;            // entries kept (at most REPORT_CHANGES)
    int changesLeftOut;     // older ones beyond that
    char change[REPORT_CHANGES][6][48];
    char changesNote[160];  // when the journal could not be read
};

// One row of the parameter table.
struct ReportParamInfo {
    int offset;           // byte offset in the parameter set
    int wide;             // 1: the 32-bit field
    const char *key;      // parameter-file key
    const char *page;     // page that shows it
    const char *caption;  // its caption there
};
extern const ReportParamInfo kReportParams[REPORT_PARAMS];

// Value of a field of a parameter set.
unsigned long ReportParamValue(const ParaSet &p, int row);
// "value", with the list text or the unit form the page shows: "1300 (1.3 ms)".
void ReportValueText(int row, unsigned long value, const char *label, char *out, int size);

// Reads everything over the open link: both parameter sets, the video
// signal and its threshold, `samples` measurement records, each of a scan
// of its own: a request waits until a scan period of the sensor has passed
// since the previous reply (identity and
// calibration come from the connect handshake). The free fields are left as
// they are. 1, or -1 with the reason in szStatus. Needs an idle link.
int GatherReportData(ReportData *d, int samples);
// The journal's entries of the connected sensor since its connection.
void ReportJournalChanges(ReportData *d);
// Fills the list texts of both sets from the core's table of the window's
// list texts (left empty for fields without a list and values a list lacks).
void ReportListLabels(ReportData *d);
// Writes the report. 0, or -1 when the file cannot be written.
int WriteReportPdf(const ReportData *d, const char *path);

// The free fields, kept in a file of their own ("REPORT" section) in the
// settings directory.
extern const char kReportFieldsFile[];  // "LCX-Report.ini"
void LoadReportFields(ReportData *d, const char *path);
int SaveReportFields(const ReportData *d, const char *path);
