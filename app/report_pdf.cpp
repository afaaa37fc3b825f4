// The commissioning report as a document: page 1 identity, calibration,
// statistics and the video signal; then the parameter table.
#include <cstdio>
#include <cstring>

#include "hwdefines/hwdefines.h"
#include "pdfdoc.h"
#include "report.h"

namespace {

// Covers null as well as empty text. It returns one of its arguments without copying, so the
// result lives only as long as that text.
const char *Or(const char *text, const char *otherwise)
{
    return text && text[0] ? text : otherwise;
}

void Identity(const ReportData *d)
{
    char serial[16], pixels[16], sensor[16], hw[16];
    snprintf(serial, sizeof serial, "%d", (int)(unsigned short)d->hw.serialNo);
    snprintf(pixels, sizeof pixels, "%d", (int)d->hw.pixelCount);
    snprintf(sensor, sizeof sensor, "%ld", (long)d->hw.sensorType);
    snprintf(hw, sizeof hw, "%ld", (long)d->hw.hwType);
    const char *caps[] = {"Model", "Firmware", "Serial number", "Pixel count", "Sensor type", "Hardware type",
                          "Connection"};
    // The numbers are passed as pointers into the local buffers above, which are valid only until
    // this function returns.
    const char *vals[] = {Or(d->model, "-"), Or(d->firmware, "-"), serial, pixels, sensor, hw, d->link};
    PdfHeading("Sensor");
    PdfFields(7, caps, vals);
}

void Calibration(const ReportData *d)
{
    char hw[48], obj[64], serial[16], size[16], slope[48], dist[32], field[32];
    // Only the code 472917 has a name here; the raw number is printed beside it, so an unknown
    // type can still be identified.
    snprintf(hw, sizeof hw, "%ld (%s)", (long)d->cal.hwType, d->cal.hwType == 472917 ? "LCX_512_CL" : "UNKNOWN");
    snprintf(obj, sizeof obj, "%s (%ld)", ObjectiveName(d->cal.objType), (long)d->cal.objType);
    snprintf(serial, sizeof serial, "%u", (unsigned)d->cal.serNo);
    snprintf(size, sizeof size, "%u words", (unsigned)d->cal.xfSize);
    // The slope is a fixed-point number with 14 fractional bits, so 16384 stands for 1
    // \xB5m/pixel: a stored 24576 prints as "1.5000" with the raw 24576 in brackets. The escape is
    // the single Latin-1 byte of the micro sign and ends at the m, which is no hex digit.
    snprintf(slope, sizeof slope, "%.4f \xB5m/pixel (%lu)", d->cal.umSlope / 16384.0, (unsigned long)d->cal.umSlope);
    // Stored in micrometres: 125000 prints as "125.000 mm". The field size below is converted the
    // same way.
    snprintf(dist, sizeof dist, "%.3f mm", d->cal.umObjectDist / 1000.0);
    snprintf(field, sizeof field, "%.3f mm", d->cal.umFieldSize / 1000.0);
    const char *caps[] = {"Hardware", "Objective", "Serial number", "Table size", "Slope", "Object distance",
                          "Field size"};
    const char *vals[] = {hw, obj, serial, size, slope, dist, field};
    PdfHeading("Calibration header and objective");
    PdfFields(7, caps, vals);
}

void Statistics(const ReportData *d)
{
    char n[80], mean[48], sd[48], mn[48], mx[48], rate[48];
    snprintf(n, sizeof n, "%ld in %.2f s, %s to %s", d->pixels.count, d->seconds, d->from, d->to);
    snprintf(mean, sizeof mean, "%.2f pixel = %.4f mm", d->pixels.mean, d->mm.mean);
    snprintf(sd, sizeof sd, "%.2f pixel = %.4f mm", d->pixels.stddev, d->mm.stddev);
    snprintf(mn, sizeof mn, "%.0f pixel = %.3f mm", d->pixels.min, d->mm.min);
    snprintf(mx, sizeof mx, "%.0f pixel = %.3f mm", d->pixels.max, d->mm.max);
    snprintf(rate, sizeof rate, "%.1f", d->scansPerSecond);
    const char *caps[] = {"Samples", "Scans/s", "Mean", "Standard deviation", "Minimum", "Maximum"};
    const char *vals[] = {n, rate, mean, sd, mn, mx};
    PdfHeading("Measured value");
    PdfFields(6, caps, vals);
    PdfNote("M-VALUE read from the sensor in measurement records of distinct scans; millimetres as the sensor reports "
            "them (M-VAL [mm]); standard deviation with n - 1; scans/s is the sensor's own scan rate.");
}

void VideoPicture(const ReportData *d)
{
    // The curves take double arrays, while the samples are short and the threshold unsigned short,
    // so both are widened into local copies that last until PdfPlot has returned.
    double video[256], thd[256];
    for (int i = 0; i < 256; i++) {
        video[i] = d->video[i];
        thd[i] = d->threshold[i];
    }
    char thdName[64];
    // The legend shows the percentage that belongs to the active mode: VideoThdFix for mode 0,
    // VideoThdAuto for every other value. It is taken from the RAM set, not from the EEPROM set.
    if (d->ram.VideoThdMode == 0)
        snprintf(thdName, sizeof thdName, "Threshold (FIXED, %u %%)", (unsigned)d->ram.VideoThdFix);
    else
        snprintf(thdName, sizeof thdName, "Threshold (AUTO, %u %%)", (unsigned)d->ram.VideoThdAuto);
    const PdfCurve curves[2] = {{d->position, video, 256, "Video signal", 0}, {d->position, thd, 256, thdName, 1}};
    PdfHeading("Video signal and threshold");
    // Without a pixel count the axis falls back to 1024, as a range from 0 to 0 could not be
    // scaled.
    const double xMax = d->hw.pixelCount > 0 ? d->hw.pixelCount : 1024;
    // The factor leaves 5 % of headroom above full scale: an adcMax of 4095 gives an axis up to
    // 4299.75.
    PdfPlot(curves, 2, "Linear image sensor [pixel]", "Intensity [counts]", 0, xMax, 0, d->adcMax * 1.05, 78);
}

void Parameters(const ReportData *d)
{
    // The table takes pointers, so each cell's text needs storage that outlasts its loop pass.
    // Every call overwrites all the cells.
    static char cells[REPORT_PARAMS][6][96];
    const char *ptrs[REPORT_PARAMS * 6];
    unsigned char marks[REPORT_PARAMS];
    int differing = 0;
    for (int i = 0; i < REPORT_PARAMS; i++) {
        const ReportParamInfo &p = kReportParams[i];
        const unsigned long ram = ReportParamValue(d->ram, i), ee = ReportParamValue(d->eeprom, i);
        snprintf(cells[i][0], 96, "%s", p.page);
        snprintf(cells[i][1], 96, "%s", p.caption);
        snprintf(cells[i][2], 96, "%s", p.key);
        ReportValueText(i, ram, d->ramLabel[i], cells[i][3], 96);
        ReportValueText(i, ee, d->eepromLabel[i], cells[i][4], 96);
        // The raw values are compared, not the printed texts, so a difference is marked even where
        // both cells read the same. The mark is 0 or 1 and is also summed up as the count for the
        // note.
        marks[i] = ram != ee;
        snprintf(cells[i][5], 96, "%s", marks[i] ? "DIFF" : "");
        differing += marks[i];
        // The table is a flat array, row by row: row 2, column 3 is at index 2 * 6 + 3 = 15.
        for (int c = 0; c < 6; c++) ptrs[i * 6 + c] = cells[i][c];
    }
    const char *header[6] = {"Page", "Name on the page", "File key", "RAM", "EEPROM", ""};
    // The widths add up to 100, so widening one column has to take from another.
    const double widths[6] = {15, 27, 19, 17, 17, 5};
    PdfHeading("Parameters");
    char note[160];
    // The count steers both endings: 1 gives "1 parameter differs", 3 gives "3 parameters differ".
    if (differing)
        snprintf(note, sizeof note,
                 "RAM is the working set, EEPROM the set the sensor starts with. %d parameter%s differ%s: printed in "
                 "bold and marked DIFF.",
                 differing, differing == 1 ? "" : "s", differing == 1 ? "s" : "");
    else
        snprintf(note, sizeof note, "RAM is the working set, EEPROM the set the sensor starts with. Both are equal.");
    PdfNote(note);
    PdfTable(6, header, widths, REPORT_PARAMS, ptrs, marks);
}

void ChangesMade(const ReportData *d)
{
    PdfHeading("Changes made");
    char note[240];
    // Tested before the count: an unreadable journal may also leave no entries, and the text below
    // would then wrongly say that nothing was written.
    if (d->changesNote[0]) {
        PdfNote(d->changesNote);
        return;
    }
    if (d->changes == 0) {
        PdfNote("No write to this sensor is in the change journal since it was connected.");
        return;
    }
    snprintf(note, sizeof note,
             "Every write to this sensor since it was connected, from the change journal (LCX-Journal.tsv), oldest "
             "first%s. Failed writes are printed in bold.",
             d->changesLeftOut ? "; older entries of the session are left out" : "");
    PdfNote(note);
    // Sized for the most entries the struct can hold, so d->changes must not exceed
    // REPORT_CHANGES.
    static const char *ptrs[REPORT_CHANGES * 6];
    static unsigned char marks[REPORT_CHANGES];
    for (int i = 0; i < d->changes; i++) {
        // The cells point straight into d, so it must stay unchanged until the table is written.
        for (int c = 0; c < 6; c++) ptrs[i * 6 + c] = d->change[i][c];
        // An exact match on the outcome column; any other outcome text prints in normal type.
        marks[i] = strcmp(d->change[i][5], "failed") == 0;
    }
    const char *header[6] = {"Time", "Target", "Field", "Old value", "New value", "Outcome"};
    const double widths[6] = {27, 10, 20, 16, 16, 11};
    PdfTable(6, header, widths, d->changes, ptrs, marks);
}

void Signatures(const ReportData *d)
{
    PdfHeading("Confirmation");
    const char *caps[] = {"Engineer", "Customer", "Signature", "Signature"};
    // The two line breaks leave blank space above the line for signing by hand.
    const char *vals[] = {Or(d->engineer, "-"), Or(d->customer, "-"), "\n\n________________________",
                          "\n\n________________________"};
    PdfFields(4, caps, vals);
}

}  // namespace

int WriteReportPdf(const ReportData *d, const char *path)
{
    char footer[200], subtitle[300];
    snprintf(footer, sizeof footer, "Commissioning report  %s  serial number %d  %s %s", Or(d->model, "sensor"),
             (int)(unsigned short)d->hw.serialNo, d->date, d->time);
    snprintf(subtitle, sizeof subtitle, "%s %s, %s", d->date, d->time, d->program);
    // Must come before all other Pdf calls: they take no document handle and draw into the one
    // opened here. After a failure nothing is drawn or closed.
    if (PdfOpen(path, "Commissioning report", footer) < 0) return -1;
    PdfTitle("Commissioning report", subtitle);
    const char *caps[] = {"Customer", "Site", "Engineer", "Date", "Time", "Program version"};
    const char *vals[] = {Or(d->customer, "-"), Or(d->site, "-"), Or(d->engineer, "-"), d->date, d->time, d->program};
    PdfFields(6, caps, vals);
    // The call order is the order of the sections in the document.
    Identity(d);
    Calibration(d);
    Statistics(d);
    VideoPicture(d);
    Parameters(d);
    ChangesMade(d);
    Signatures(d);
    // The result of closing becomes the result of the report, so an error reported at the end
    // still reaches the caller.
    return PdfClose();
}
