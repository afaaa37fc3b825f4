// record: the window program's recorder file, its header and sample lines,
// with the measurement record read by the program's own command. Each
// sample is appended as it is taken, as the recorder page does, so that an
// interrupted run keeps every sample already taken.
#include <cstdio>
#include <cstring>
#include <string>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "link/com232.h"
#include "pilot.h"
#include "recorder_file.h"
#include "ui.h"
#include "util.h"

namespace {

// The sensor's RS-232-Mode decides how the recorder takes samples.
const char *const kModeNames[5] = {"STATIC(REC)", "EXT-IN0-L/H", "EXT-IN0-L/H(3-BYTE)", "CONTINUOUS", "4"};

// A line goes into the file whole or not at all (the window's append).
bool Append(const std::string &path, const char *bytes, int n)
{
    if (path == "-") {
        WriteOutFile(std::string(bytes, (size_t)n));
        return true;
    }
    return AppendWhole(path.c_str(), bytes, n) == 0;
}

}  // namespace

void RunRecord(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string path;
    if (!EarlyOutputCheck(inv, t, out)) return;
    if (!OpenSession(t, out)) return;
    if (!ReadParameterSet(MEM_RAM, out.error)) return;
    const unsigned short mode = pset.RS232Mode;
    if (mode != 0) {
        out.error = "the sensor's RS-232-Mode is " + std::to_string(mode) + " (" + kModeNames[mode < 5 ? mode : 4] +
                    "); lcx-pilot records in RS-232-Mode 0 (STATIC(REC)) only";
        return;
    }
    const std::string named = ExpandPath(inv.output, t, (unsigned short)hwinfo.serialNo);
    if (named.size() >= 260) {
        out.error = "file name too long: " + named;
        return;
    }
    if (!PrepareOutput(named, t, path, out.error)) return;
    const unsigned short samples = (unsigned short)inv.samples;
    const double interval = inv.interval;

    // A new recording replaces an old file of that name, as after the
    // recorder page's "overwrite?": the header goes in as a whole new file
    // (a regular file: PrepareOutput refused anything else; a link keeps
    // pointing at the new recording), so that a recording that cannot start
    // leaves the old one as it was.
    char header[1024];
    const int hn = RecHeaderText(header, sizeof header, DateStr(), TimeStr(), mode, interval, samples, cal);
    char why[256] = "";
    const bool started = hn > 0 && (path == "-" ? Append(path, header, hn)
                                                : SaveWholeFile(path.c_str(), header, hn, why, sizeof why) == 0);
    if (!started) {
        out.error = "cannot write " + named + (why[0] ? std::string(": ") + why : std::string()) + " (nothing written)";
        ReleaseOutput(path, t);
        return;
    }

    const double start = Timer();
    double last = start - interval;  // the first sample at once
    long count = 0, notWritten = 0;
    stop_flag = 0;
    while (stop_flag == 0) {
        if (g_interrupted) {
            stop_flag = 1;
            break;
        }
        // The recorder page's schedule.
        const double due = last + interval;
        if (Timer() < due) {
            RecWaitForSampleTime(due);
            continue;
        }
        last = RecSampleTime(last, interval, Timer());
        if (GetRAW() != 1) {
            stop_flag = g_interrupted ? 1 : -1;  // an interrupted wait is a stop, not a time-out
            break;
        }
        char line[128];
        const int n = RecSampleLine(line, sizeof line, TimeStr(), raw);
        if (n <= 0 || !Append(path, line, n)) notWritten++;
        count++;
        Progress(t.text + ": sample " + std::to_string(count) + " of " + std::to_string(samples));
        if (count >= samples || count >= REC_MAX_SAMPLES) stop_flag = 2;
        ProcessSystemEvents();
    }
    const std::string failure = StatusText();
    // A link that went away (device unplugged, server closed) ends the loop
    // as a stop does; for the tool it is a failure, not a stop.
    const bool lost = stop_flag != 2 && !g_interrupted && rs232con <= 0 && tcpcon <= 0;

    char recText[96], mainText[96];
    RecEndTexts(stop_flag, notWritten, recText, sizeof recText, mainText, sizeof mainText);
    const int end = stop_flag;
    stop_flag = 1;

    out.fields.set("file", Json::string(named));
    out.fields.set("samples", Json::integer(count));
    out.fields.set("planned", Json::integer(samples));
    out.fields.set("interval", Json::number(interval));
    out.fields.set("not_written", Json::integer(notWritten));
    out.fields.set("end", Json::string(end == 2 ? "completed" : lost ? "link lost" : end == -1 ? "timeout" : "stopped"));
    out.fields.set("seconds", Json::number(Timer() - start));
    const std::string counted = std::to_string(count) + " of " + std::to_string(samples) + " samples";
    if (lost) {
        // What the link said, not the time-out text of the exchange it cut
        // short (on Windows the device's end is seen by a read that fails).
        out.error = std::string("the link went away (") + LostLinkText() + ") after " + counted + "; " +
                    (path == "-" ? std::string("the output") : named) + " holds the samples taken";
        return;
    }
    if (end == -1) {
        out.error = std::string(mainText) + " (" + failure + ") after " + counted + "; " +
                    (path == "-" ? std::string("the output") : named) + " holds the samples taken";
        return;
    }
    if (notWritten > 0) {
        out.error = std::string(mainText);
        return;
    }
    out.status = RESULT_OK;
    if (path != "-") out.lines.push_back(std::string(mainText) + " " + counted + " in " + named);
}
