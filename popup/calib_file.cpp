// Calibration file: a text file made at the factory with the sensor's
// calibration header (eight lines) and, optionally, its lookup table.
//
//   [HEADER]
//   HARDWARE<tab>LCX_512_CL
//   OBJECTIVE<tab>OBK_12_6
//   SERIAL-NO<tab>1234
//   XF-SIZE<tab>2048
//   UM-SLOPE<tab>125.0
//   MM-OBJECTDIST<tab>500
//   MM-FIELDSIZE<tab>128
//   [LOOKUP]
//   12 37 62 ...
//
// Labels are read and ignored. Blank lines are skipped. The table is every
// word after the line that begins with "[LOOKUP]": unsigned 16-bit decimal
// numbers, any number of them per line, stored little-endian into linArray
// from byte 0; at most as many words as the flash write sends.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "popup/calib.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"
#include "uir.h"

int LookupWordsForSize(unsigned short xfSize)
{
    return xfSize == 2048 ? 2048 : 1024;
}

namespace {

const int kHardwareCode = 472917;  // "LCX_512_CL"

struct ObjectiveWord {
    const char *word;
    int code;
};

// Tested in this order, every match assigns: the last match wins.
const ObjectiveWord kObjectiveWords[] = {
    {"OBK_12_6", 473120},  {"OBK_14_12", 473141}, {"OBK_14_16", 473142}, {"OBK_14_25", 473158},
    {"OBK_14_35", 473167}, {"OBK_18_50", 473143}, {"OBK_18_75", 473144}, {"UNKNOWN", 0},
};

struct Word {
    const char *b;
    size_t n;
};

struct Line {
    const char *b, *e;
    int number;
};

struct Reader {
    const char *p, *end;
    int line;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

bool NextLine(Reader &r, Line *l)
{
    if (r.p >= r.end) return false;
    l->b = r.p;
    while (r.p < r.end && *r.p != '\n') r.p++;
    l->e = r.p;
    l->number = ++r.line;
    if (r.p < r.end) r.p++;
    return true;
}

bool NextWord(const char *&p, const char *e, Word *w)
{
    while (p < e && IsBlank(*p)) p++;
    if (p >= e) return false;
    w->b = p;
    while (p < e && !IsBlank(*p)) p++;
    w->n = (size_t)(p - w->b);
    return true;
}

// The next line that holds a word; up to two of its words.
bool NextTextLine(Reader &r, Word words[2], int *count, int *number)
{
    Line l;
    while (NextLine(r, &l)) {
        const char *p = l.b;
        *count = 0;
        while (*count < 2 && NextWord(p, l.e, &words[*count])) ++*count;
        if (*count > 0) {
            *number = l.number;
            return true;
        }
    }
    return false;
}

bool StartsWith(const Word &w, const char *prefix)
{
    const size_t n = strlen(prefix);
    return w.n >= n && memcmp(w.b, prefix, n) == 0;
}

bool Contains(const Word &w, const char *text)
{
    const size_t n = strlen(text);
    for (size_t i = 0; i + n <= w.n; i++)
        if (memcmp(w.b + i, text, n) == 0) return true;
    return false;
}

bool ParseU16(const Word &w, unsigned short *out)
{
    unsigned long v = 0;
    const auto r = std::from_chars(w.b, w.b + w.n, v, 10);
    if (r.ec != std::errc() || r.ptr != w.b + w.n || v > 65535) return false;
    *out = (unsigned short)v;
    return true;
}

// A decimal number from 0 up to (not including) limit.
bool ParseReal(const Word &w, double limit, double *out)
{
    double v = 0;
    const auto r = std::from_chars(w.b, w.b + w.n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != w.b + w.n || !std::isfinite(v) || v < 0.0 || v >= limit) return false;
    *out = v;
    return true;
}

// Whole millimetres in micrometres: the file's lengths lose their fraction.
uint32_t WholeMmToUm(double mm)
{
    return (uint32_t)std::floor(mm) * 1000u;
}

const double kSlopeLimit = 262144.0;     // the Q14 form holds slopes below this
const double kLengthLimit = 4294968.0;   // whole mm whose micrometres fit 32 bits

int ParseTable(Reader &r, CalibFileContent *c)
{
    const int capacity = LookupWordsForSize(c->record.xfSize);
    int count = 0;
    Line l;
    while (NextLine(r, &l)) {
        const char *p = l.b;
        Word w;
        while (NextWord(p, l.e, &w)) {
            unsigned short v;
            if (count >= capacity || !ParseU16(w, &v)) {
                c->badLine = l.number;
                return CALFILE_BAD_TABLE;
            }
            c->table[2 * count] = (unsigned char)(v & 0xFF);
            c->table[2 * count + 1] = (unsigned char)(v >> 8);
            count++;
        }
    }
    c->tableWords = count;
    return CALFILE_OK;
}

}  // namespace

int ParseCalibrationText(const char *text, size_t length, CalibFileContent *c)
{
    Reader r{text, text + length, 0};
    Word w[2];
    int count = 0, number = 0;
    c->badLine = 0;
    c->tableWords = -1;
    memset(c->table, 0, sizeof c->table);

    if (!NextTextLine(r, w, &count, &number) || !StartsWith(w[0], "[HEADER]")) {
        c->badLine = 1;
        return CALFILE_NO_HEADER;
    }

    // All seven value lines are checked before anything is stored.
    CalRecord rec = c->record;
    unsigned short serNo = 0, xfSize = 0;
    double slope = 0, objectDist = 0, fieldSize = 0;
    for (int i = 0; i < 7; i++) {
        const int previous = number;
        if (!NextTextLine(r, w, &count, &number)) {
            c->badLine = previous + 1;  // where the missing line would have been
            return CALFILE_BAD_LINE;
        }
        if (count < 2) {
            c->badLine = number;
            return CALFILE_BAD_LINE;
        }
        const Word &v = w[1];
        bool ok = true;
        switch (i) {
        case 0:
            rec.hwType = Contains(v, "LCX_512_CL") ? kHardwareCode : 0;
            break;
        case 1:
            for (const ObjectiveWord &o : kObjectiveWords)
                if (Contains(v, o.word)) rec.objType = o.code;
            break;
        case 2: ok = ParseU16(v, &serNo); break;
        case 3: ok = ParseU16(v, &xfSize); break;
        case 4: ok = ParseReal(v, kSlopeLimit, &slope); break;
        case 5: ok = ParseReal(v, kLengthLimit, &objectDist); break;
        case 6: ok = ParseReal(v, kLengthLimit, &fieldSize); break;
        }
        if (!ok) {
            c->badLine = number;
            return CALFILE_BAD_LINE;
        }
    }
    rec.serNo = serNo;
    rec.xfSize = xfSize;
    rec.umSlope = SlopeToQ14(slope);
    rec.umObjectDist = WholeMmToUm(objectDist);
    rec.umFieldSize = WholeMmToUm(fieldSize);
    c->record = rec;

    // Whatever stands between the header and "[LOOKUP]" is not read.
    while (NextTextLine(r, w, &count, &number))
        if (StartsWith(w[0], "[LOOKUP]")) {
            // The rest of the "[LOOKUP]" line is not part of the table.
            return ParseTable(r, c);
        }
    return CALFILE_OK;
}

// ---- reader and picker ------------------------------------------------------------------------

namespace {

// A calibration file is a few kilobytes; anything far larger is not one.
char g_fileText[256 * 1024];
CalibFileContent g_content;

void ShowFileStatus(const char *text)
{
    SetStatus(text);
    ShowStatusText();
}

// Without a table the flash table write has nothing to write.
int g_fileHasTable;
unsigned short g_fileSerial;

}  // namespace

int CalibrationFileHasTable(void) { return g_fileHasTable; }
unsigned short CalibrationFileSerial(void) { return g_fileSerial; }

int ReadCalibrationDataFromFile(char *path, unsigned char *lookup)
{
    g_fileHasTable = 0;
    const int chosen = FileSelectPopup(proj_dir, "Q-VOR-LCX.DAT", "*.dat", "Q-VOR-LCX Calibration-File",
                                       VAL_LOAD_BUTTON, 0, 1, 1, 1, path);
    if (chosen <= 0) return 0;

    FILE *f = fopen(path, "rb");
    if (!f) {
        ShowFileStatus("Calib.-file error: file cannot be opened!");
        return 0;
    }
    const size_t n = fread(g_fileText, 1, sizeof g_fileText, f);
    const bool tooLarge = n == sizeof g_fileText && fgetc(f) != EOF;
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed || tooLarge) {
        ShowFileStatus(failed ? "Calib.-file error: file cannot be read!" : "Calib.-file error: file too large!");
        return 0;
    }

    g_content.record = cal;
    char text[72];
    switch (ParseCalibrationText(g_fileText, n, &g_content)) {
    case CALFILE_OK:
        break;
    case CALFILE_NO_HEADER:
        ShowFileStatus("Calib.-file error: no [HEADER] in line 1!");
        return 0;
    case CALFILE_BAD_LINE:
        snprintf(text, sizeof text, "Calib.-file error: line %d missing or not a number!", g_content.badLine);
        ShowFileStatus(text);
        return 0;
    default:
        snprintf(text, sizeof text, "Calib.-file error: lookup table, line %d!", g_content.badLine);
        ShowFileStatus(text);
        return 0;
    }

    cal = g_content.record;
    g_fileHasTable = g_content.tableWords >= 0;
    g_fileSerial = cal.serNo;
    memcpy(lookup, g_content.table, sizeof g_content.table);
    if (g_content.tableWords < 0) {
        ShowFileStatus("Calib.-file read: no lookup table - table set to 0!");
    } else {
        snprintf(text, sizeof text, "Calib.-file read: lookup table %d words", g_content.tableWords);
        ShowFileStatus(text);
    }
    return 1;
}

int CC_PICBTNcalibfile(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (ReadCalibrationDataFromFile(calib_fname, linArray) == 1) {
        cal_file_flag = 1;
        SetCtrlVal(pCal2, CAL2_STR_CALFILE, calib_fname);
        ShowCalHeaderFields(Q14ToSlope(cal.umSlope));
    } else {
        SetCtrlVal(pCal2, CAL2_STR_CALFILE, "No valid calib.-file selected!");
        cal_file_flag = 0;
    }
    return 0;
}
