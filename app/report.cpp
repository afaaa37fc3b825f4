// Commissioning report: the parameter table, the value texts, gathering the
// data over the link, the remembered free fields.
#include "report.h"

#include <cstdio>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "journal.h"
#include "append.h"
#include "gui/gui.h"
#include "gui/pset_rules.h"
#include "ini.h"
#include "link/com232.h"
#include "ui.h"
#include "util.h"

// One row for each ParaSet field, in record order: byte offset, 1 for a 32-bit value,
// parameter-file key, then the panel and caption texts. The row number is the index used by the
// functions below and for the label arrays, so a change to ParaSet has to be followed here.
const ReportParamInfo kReportParams[REPORT_PARAMS] = {
    {0, 0, "Power", "PARAMETER 2", "POWER"},
    {2, 0, "Power-Mode", "PARAMETER 2", "POWER-MODE"},
    {4, 0, "Background-Mode", "PARAMETER 2", "BACKGROUND-COMP-MODE"},
    {6, 0, "Polarity", "PARAMETER 1", "POLARITY"},
    {8, 0, "Eval-Mode", "PARAMETER 1", "EVALUATION-MODE"},
    {10, 0, "Eval-Begin", "MAIN", "E-BEG"},
    {12, 0, "Eval-End", "MAIN", "E-END"},
    {14, 0, "Teach-Value", "PARAMETER 1", "TEACH-VALUE [Pixel]"},
    {16, 0, "Upper-Tolerance", "PARAMETER 1", "TOLERANCE-HIGH"},
    {18, 0, "Lower-Tolerance", "PARAMETER 1", "TOLERANCE-LOW"},
    {20, 0, "Average", "PARAMETER 1", "AVERAGE"},
    {22, 0, "Ext-Trigger-Mode", "PARAMETER 3", "EXT-IN0-TRIG-MODE"},
    {24, 0, "Analog-Mode", "PARAMETER 1", "ANALOG-OUT"},
    {26, 0, "CCD-OP-Mode", "PARAMETER 3", "CCD-OPERATION-MODE"},
    {28, 0, "Hardware-Mode", "PARAMETER 3", "HARDWARE OPERATION-MODE"},
    {30, 0, "Video-Thd-Mode", "PARAMETER 2", "VIDEO-THD-MODE"},
    {32, 0, "Video-Thd-Fix", "PARAMETER 2", "V-THD (FIXED)"},
    {34, 0, "Video-Thd-Auto", "PARAMETER 2", "V-THD (AUTO)"},
    {36, 0, "RS-232-Mode", "RECORDER", "RS-232-MODE"},
    {38, 0, "RS-232-Baudrate", "CONNECTION", "BAUDRATE"},
    {40, 0, "Filter-Type", "PARAMETER 2", "SMOOTH-VIDEO-SIGNAL"},
    {42, 0, "Analog-Zoom-Mode", "PARAMETER 1", "ZOOM-MODE"},
    {44, 0, "Int-Trigger-Mode", "PARAMETER 3", "INTERNAL-TRIGGGER-MODE"},
    {46, 0, "Trigger-Pixel", "PARAMETER 3", "MIN-TRIGGER-PIXEL"},
    {48, 0, "Output-Mode", "PARAMETER 1", "ANALOG-OUT-MODE"},
    {50, 0, "Exposure-Time", "PARAMETER 2", "EXPOSURE-TIME [ms]"},
    {52, 0, "Tolerance-Mode", "PARAMETER 1", "TOLERANCE-MODE"},
    {54, 0, "LED-Source", "PARAMETER 2", "LED LIGHT-SOURCE"},
    {56, 1, "um-Slope", "CALIBRATION", "SLOPE [um/pixel]"},
};

// Puts the value together from its bytes, low byte first, so one routine serves both widths: bytes
// 00 40 00 00 at offset 56 give 16384, a slope of 1.0. row must lie within the table, it is not
// checked.
unsigned long ReportParamValue(const ParaSet &p, int row)
{
    const ReportParamInfo &r = kReportParams[row];
    const unsigned char *b = (const unsigned char *)&p + r.offset;
    unsigned long v = (unsigned long)b[0] | ((unsigned long)b[1] << 8);
    if (r.wide) v |= ((unsigned long)b[2] << 16) | ((unsigned long)b[3] << 24);
    return v;
}

// Chooses the form by key first, then by label. Exposure-Time 1500 becomes "1500 (1.5 ms)" and
// um-Slope 24576 becomes "24576 (1.5000 \xB5m/pixel)". A null or empty label leaves the bare
// number.
void ReportValueText(int row, unsigned long value, const char *label, char *out, int size)
{
    const char *key = kReportParams[row].key;
    char lead[24];
    // The colon is part of the comparison so that value 1 does not match a label starting with
    // "12:". A label that starts with its own value is printed alone, which avoids showing the
    // number twice.
    const int n = snprintf(lead, sizeof lead, "%lu:", value);
    if (strcmp(key, "Exposure-Time") == 0)
        snprintf(out, (size_t)size, "%lu (%.1f ms)", value, value / 1000.0);
    else if (strcmp(key, "um-Slope") == 0)
        snprintf(out, (size_t)size, "%lu (%.4f \xB5m/pixel)", value, value / 16384.0);
    else if (strcmp(key, "Video-Thd-Fix") == 0 || strcmp(key, "Video-Thd-Auto") == 0)
        snprintf(out, (size_t)size, "%lu %%", value);
    else if (label && label[0] && strncmp(label, lead, (size_t)n) == 0)
        snprintf(out, (size_t)size, "%s", label);  // the list text begins with the value
    else if (label && label[0])
        snprintf(out, (size_t)size, "%lu (%s)", value, label);
    else
        snprintf(out, (size_t)size, "%lu", value);
}

// ---- gathering -------------------------------------------------------------------------------

namespace {

// Sends one request without payload and waits for the reply, which is left in szReadBuf behind the
// 8-byte frame header. The caller must copy it before the next Exchange. Returns 1, or -1 with the
// reason in the status line.
int Exchange(unsigned char order, unsigned short word, const char *what)
{
    if (LinkBusy()) {
        SetStatus(kLinkBusyText);
        return -1;
    }
    FillTxBuf(order, word, nullptr, 0);
    // exit_flag also ends the report when the exchange itself succeeded.
    if (DataExchange(8) != 1 || exit_flag == 1) {
        char text[72];
        snprintf(text, sizeof text, "Report: %s - %s", what, LinkText("Timeout RS232-Line!", "Timeout TCP-Server-error!"));
        SetStatus(text);
        return -1;
    }
    return 1;
}

// The text the field's list shows for the value, from the core's table of
// list texts (the same with or without the panels).
void ListLabel(int row, unsigned long value, char *out, int size)
{
    const char *text = ParaListText(kReportParams[row].key, value);
    snprintf(out, (size_t)size, "%s", text ? text : "");
}

// Stops at the first space or when out is full; text that begins with a space gives an empty word.
void FirstWord(const char *text, char *out, int size)
{
    int n = 0;
    while (text[n] && text[n] != ' ' && n < size - 1) n++;
    snprintf(out, (size_t)size, "%.*s", n, text);
}

}  // namespace

// Needs ram and eeprom to be filled already, since it looks the labels up by their values.
void ReportListLabels(ReportData *d)
{
    for (int i = 0; i < REPORT_PARAMS; i++) {
        ListLabel(i, ReportParamValue(d->ram, i), d->ramLabel[i], sizeof d->ramLabel[i]);
        ListLabel(i, ReportParamValue(d->eeprom, i), d->eepromLabel[i], sizeof d->eepromLabel[i]);
    }
}

// Copies what the program already knows, then reads parameters, video, threshold and measurements
// one after the other. The first failed exchange returns -1 and leaves d partly filled, so d is
// complete only when 1 is returned.
int GatherReportData(ReportData *d, int samples)
{
    if (samples < 1) samples = 1;
    snprintf(d->date, sizeof d->date, "%s", DateStr());
    snprintf(d->time, sizeof d->time, "%s", TimeStr());
    snprintf(d->program, sizeof d->program, "%s, %s", szSoftName, szSoftBuildDate);
    Link().describe(d->link, (int)sizeof d->link);
    snprintf(d->firmware, sizeof d->firmware, "%s", szFirmwareVersion);
    FirstWord(szFirmwareVersion, d->model, sizeof d->model);
    d->hw = hwinfo;
    d->cal = cal;
    d->adcMax = ADCMAX;

    if (Exchange(ORD_READ_PARA_RAM, 0, "RAM parameters") < 0) return -1;
    memcpy(&d->ram, szReadBuf + 8, sizeof d->ram);
    if (Exchange(ORD_READ_PARA_EE, 0, "EEPROM parameters") < 0) return -1;
    memcpy(&d->eeprom, szReadBuf + 8, sizeof d->eeprom);
    ReportListLabels(d);

    if (Exchange(ORD_VIDEO, 0, "video signal") < 0) return -1;
    memcpy(d->video, szReadBuf + 8, sizeof d->video);
    // In mode 0 the curve is computed from the RAM parameters just read, so these must come first.
    // In the other modes the sensor is asked for it, with word 1 instead of 0.
    if (d->ram.VideoThdMode == 0) {
        FillFixedThreshold(d->threshold, ADCMAX, d->ram.VideoThdFix);
    } else {
        if (Exchange(ORD_VIDEO, 1, "threshold curve") < 0) return -1;
        memcpy(d->threshold, szReadBuf + 8, sizeof d->threshold);
    }
    // Pixels between two of the 256 curve points. If the pixel count gives no step, 4 is used and
    // the last point lies at 255 x 4 = 1020.
    const int step = PixelStepForCount(hwinfo.pixelCount) > 0 ? PixelStepForCount(hwinfo.pixelCount) : 4;
    for (int i = 0; i < 256; i++) d->position[i] = (double)i * step;

    StatsAccu px, mm, rate;
    StatsReset(&px);
    StatsReset(&mm);
    StatsReset(&rate);
    // Back-to-back requests would read the same few scans many times over
    // (a sensor scans about 700 times a second, an exchange takes far less),
    // and a moving object would show no spread at all.
    const double start = Timer();
    snprintf(d->from, sizeof d->from, "%s", TimeStr());
    double next = start;
    for (int i = 0; i < samples; i++) {
        // Slept, not waited in the event loop: a click must not start a
        // loop of its own between two of the report's exchanges.
        const double rest = next - Timer();
        // On the first pass next equals start, so nothing is left to wait for.
        if (rest > 0) Delay(rest);
        if (Exchange(ORD_RAW, 0, "measurement") < 0) return -1;
        RawRecord r;
        memcpy(&r, szReadBuf + 8, sizeof r);
        StatsAdd(&px, r.mValue);
        StatsAdd(&mm, r.mValueUm / 1000.0);
        // The period is in microseconds: 1250 gives 800 scans per second. A period of 0 is left
        // out of the rate, which also avoids dividing by zero, while its measurement still counts.
        if (r.scanPeriod > 0) StatsAdd(&rate, 1000000.0 / r.scanPeriod);
        // Counted from the moment the reply has been handled, so the next request waits at least
        // one scan period.
        next = Timer() + r.scanPeriod / 1e6;
    }
    d->seconds = Timer() - start;
    snprintf(d->to, sizeof d->to, "%s", TimeStr());
    d->pixels = StatsResult(&px);
    d->mm = StatsResult(&mm);
    d->scansPerSecond = StatsResult(&rate).mean;
    // Has no result to check: an unreadable journal leaves a note in the report and does not make
    // it fail.
    ReportJournalChanges(d);
    SetStatus("Report data read - Line Ok!");
    return 1;
}

// The document's texts are single-byte: what the journal holds in UTF-8
// beyond that becomes '?'.
static void Utf8ToLatin1(const std::string &in, char *out, int size)
{
    int n = 0;
    for (size_t i = 0; i < in.size() && n < size - 1; i++) {
        const unsigned char c = (unsigned char)in[i];
        if (c < 0x80) {
            out[n++] = (char)c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
            // Joins five bits of the first byte and six of the second: C2 B5 gives 0xB5, the micro
            // sign. Results from 0x100 on have no Latin-1 character.
            const unsigned v = (unsigned)(c & 0x1F) << 6 | ((unsigned char)in[++i] & 0x3F);
            // Continuation bytes of longer sequences match no branch and are dropped, so a
            // three-byte character such as E2 82 AC becomes a single '?'.
            out[n++] = v < 0x100 ? (char)v : '?';
        } else if ((c & 0xC0) != 0x80) {
            out[n++] = '?';
        }
    }
    out[n] = 0;
}

// Selects the journal entries of the connected sensor since journal_connected_at and keeps the
// last REPORT_CHANGES of them. Uses the global hwinfo, not d->hw.
void ReportJournalChanges(ReportData *d)
{
    d->changes = d->changesLeftOut = 0;
    d->changesNote[0] = 0;
    std::string bytes;
    const std::string path = JournalPath();
    if (path.empty() || ReadFileBytes(path.c_str(), bytes) < 0) {
        snprintf(d->changesNote, sizeof d->changesNote, "The change journal could not be read.");
        return;
    }
    // serialNo is a signed 16-bit field; without the cast, number 40000 would read -25536 and
    // match no entry written as 40000.
    const std::string serial = std::to_string((unsigned short)hwinfo.serialNo);
    std::vector<JournalEntry> mine;
    for (const JournalEntry &e : JournalParse(bytes)) {
        long long t = 0;
        if (e.serial == serial && JournalTimeParse(e.time, &t) && t >= journal_connected_at) mine.push_back(e);
    }
    // Skips the earliest entries in journal order when there are too many; their number is
    // reported in changesLeftOut.
    const size_t first = mine.size() > REPORT_CHANGES ? mine.size() - REPORT_CHANGES : 0;
    d->changesLeftOut = (int)first;
    for (size_t i = first; i < mine.size(); i++) {
        const JournalEntry &e = mine[i];
        const std::string *cols[6] = {&e.time, &e.target, &e.field, &e.oldValue, &e.newValue, &e.outcome};
        // Each cell takes 47 characters and the terminating zero, longer texts are cut. changes is
        // the row being filled and is raised only after its six cells.
        for (int c = 0; c < 6; c++) Utf8ToLatin1(*cols[c], d->change[d->changes][c], 48);
        d->changes++;
    }
}

// ---- free fields ---------------------------------------------------------------------------------

const char kReportFieldsFile[] = "LCX-Report.ini";

// Shared by loading and saving, so both use the same keys. Each offset must lead to a char array
// of REPORT_TEXT bytes inside ReportData, because the text is read and written there directly.
static const struct {
    const char *tag;
    size_t offset;
} kFields[3] = {
    {"CUSTOMER", offsetof(ReportData, customer)},
    {"SITE", offsetof(ReportData, site)},
    {"ENGINEER", offsetof(ReportData, engineer)},
};

// A missing file, an unreadable one or an absent key gives an empty field, never an error, so
// earlier contents of the three fields do not survive the call.
void LoadReportFields(ReportData *d, const char *path)
{
    IniText ini = Ini_New(0);
    long size = 0;
    const bool present = GetFileInfo(path, &size) == 1 && Ini_ReadFromFile(ini, path) == 0;
    for (const auto &f : kFields) {
        char *field = (char *)d + f.offset;
        if (!present || Ini_GetStringIntoBuffer(ini, "REPORT", f.tag, field, REPORT_TEXT) < 1) field[0] = 0;
    }
    Ini_Dispose(ini);
}

// Builds a new text from the three fields without reading the existing file first. The result is
// kept in r so that the text is disposed of on failure too.
int SaveReportFields(const ReportData *d, const char *path)
{
    IniText ini = Ini_New(0);
    for (const auto &f : kFields) Ini_PutString(ini, "REPORT", f.tag, (const char *)d + f.offset);
    const int r = Ini_WriteToFile(ini, path);
    Ini_Dispose(ini);
    return r < 0 ? -1 : 0;
}
