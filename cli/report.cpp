// report: the window program's commissioning report as a PDF file, made by
// its own gathering and document code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QByteArray>
#include <QString>

#include "globals.h"
#include "pilot.h"
#include "report.h"
#include "ui.h"
#include "util.h"

namespace {

// Command-line texts are UTF-8; the report's fields hold the program's
// single-byte texts.
void SetField(char *field, const std::string &utf8)
{
    // Conversion comes before the cut to REPORT_TEXT - 1 bytes: with one byte per character, the
    // cut cannot split a character. Characters outside Latin-1 are lost here.
    const QByteArray latin1 = QString::fromUtf8(utf8.c_str()).toLatin1();
    std::snprintf(field, REPORT_TEXT, "%s", latin1.constData());
}

Json StatsJson(const ValueStats &s)
{
    Json o = Json::object();
    o.set("mean", Json::number(s.mean));
    o.set("stddev", Json::number(s.stddev));
    o.set("min", Json::number(s.min));
    o.set("max", Json::number(s.max));
    return o;
}

// Rounds for the text line only, so Fixed(12.346, 2) gives "12.35"; the JSON fields get the
// numbers themselves.
std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

// The status is set to failed first and to OK only after the PDF is written, so every early return
// in between reports a failure. The output check runs before the link is opened.
void RunReport(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    if (!EarlyOutputCheck(inv, t, out)) return;
    if (!OpenSession(t, out)) return;

    static ReportData d;
    // The static record outlives the call, so it is cleared to keep texts and values of an earlier
    // report out of this one.
    std::memset(&d, 0, sizeof d);
    char fieldsPath[260];
    MakePathname(proj_dir, kReportFieldsFile, fieldsPath);
    LoadReportFields(&d, fieldsPath);
    // The saved fields are loaded first and the command line's texts laid over them. The test is
    // on given, not on the text, so an option given as empty clears the saved field.
    if (inv.customer.given) SetField(d.customer, inv.customer.text);
    if (inv.site.given) SetField(d.site, inv.site.text);
    if (inv.engineer.given) SetField(d.engineer, inv.engineer.text);

    const int samples = inv.samples > 0 ? int(inv.samples) : REPORT_DEFAULT_SAMPLES;
    Progress(t.text + ": reading the report data (" + std::to_string(samples) + " measurements) ...");
    // Must come before the path is expanded, because {serial} takes the serial number read here.
    if (GatherReportData(&d, samples) < 0) {
        out.error = g_interrupted ? "interrupted" : "cannot read the report data: " + StatusText();
        return;
    }

    // The document is put in place whole (made in memory, then a temporary
    // file renamed over the target), so that a failure leaves an existing
    // report as it was.
    const std::string path = ExpandPath(inv.output, t, (unsigned short)d.hw.serialNo);
    // path is the name shown in messages and results, resolved the one PrepareOutput sets for the
    // writing.
    std::string resolved;
    if (!PrepareOutput(path, t, resolved, out.error)) return;
    if (resolved.size() >= 260) {
        out.error = "file name too long: " + path;
        return;
    }
    if (WriteReportPdf(&d, resolved.c_str()) != 0) {
        out.error = "cannot write " + path + " (nothing written)";
        ReleaseOutput(resolved, t);
        return;
    }

    int differing = 0;
    Json diff = Json::array();
    for (int i = 0; i < REPORT_PARAMS; i++) {
        // Compares the two parameter sets value by value and keeps the keys that differ. The JSON
        // array is set even when it is empty; the text line appears only when something differs.
        if (ReportParamValue(d.ram, i) == ReportParamValue(d.eeprom, i)) continue;
        differing++;
        diff.push(Json::string(kReportParams[i].key));
    }

    out.status = RESULT_OK;
    out.lines.push_back("commissioning report of serial number " + std::to_string((unsigned short)d.hw.serialNo) +
                        " saved to " + path);
    out.lines.push_back("measured value over " + std::to_string(d.pixels.count) + " samples, one per scan, in " +
                        Fixed(d.seconds, 2) + " s (" + d.from + " to " + d.to + "): mean " + Fixed(d.pixels.mean, 2) + " pixel = " +
                        Fixed(d.mm.mean, 4) + " mm, standard deviation " + Fixed(d.pixels.stddev, 2) + " pixel, min " +
                        Fixed(d.pixels.min, 0) + ", max " + Fixed(d.pixels.max, 0) + " pixel, " +
                        Fixed(d.scansPerSecond, 1) + " scans/s");
    if (differing)
        out.lines.push_back(std::to_string(differing) + " parameter" + (differing == 1 ? "" : "s") +
                            " differ between RAM and EEPROM");

    out.fields.set("file", Json::string(path));
    out.fields.set("serial_number", Json::integer((unsigned short)d.hw.serialNo));
    // These texts are single-byte in the record and need UTF-8 for JSON. The customer, site and
    // engineer are read back from the record, so they show what the report holds, after any cut by
    // SetField.
    out.fields.set("model", Json::string(Latin1ToUtf8(d.model)));
    out.fields.set("firmware", Json::string(Latin1ToUtf8(d.firmware)));
    out.fields.set("customer", Json::string(Latin1ToUtf8(d.customer)));
    out.fields.set("site", Json::string(Latin1ToUtf8(d.site)));
    out.fields.set("engineer", Json::string(Latin1ToUtf8(d.engineer)));
    // The number of measurements behind the statistics, as counted in the record, not the number
    // asked for.
    out.fields.set("samples", Json::integer(d.pixels.count));
    out.fields.set("seconds", Json::number(d.seconds));
    out.fields.set("from", Json::string(d.from));
    out.fields.set("to", Json::string(d.to));
    out.fields.set("scans_per_second", Json::number(d.scansPerSecond));
    out.fields.set("pixel", StatsJson(d.pixels));
    out.fields.set("mm", StatsJson(d.mm));
    out.fields.set("differing_parameters", diff);
}
