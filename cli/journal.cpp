// lcx-pilot journal: the change journal the window program and this tool
// append to, newest first, as text or JSON.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Q-VOR-LCX-PilotV40.h"
#include "append.h"
#include "globals.h"
#include "gui/gui.h"
#include "journal.h"
#include "pilot.h"
#include "ui.h"

namespace {

// Printed through a "%s" format, so a percent sign added to this text needs no doubling.
const char kJournalHelp[] =
    "Usage: lcx-pilot journal [--serial N] [--json]\n\n"
    "Prints the change journal LCX-Journal.tsv beside the settings file, newest\n"
    "entry first: every write to a sensor by the window program or this tool, one\n"
    "line per changed field with time, serial number, target (RAM, EEPROM, FLASH),\n"
    "field, old and new value and outcome (verified, sent, failed). --serial shows\n"
    "only the entries of one sensor. Needs no sensor. Exit 1 when the journal\n"
    "cannot be read.\n\n"
    "Examples:\n"
    "  lcx-pilot journal --serial 2103\n"
    "  lcx-pilot journal --json\n";

// Prints the message to standard error and gives back 2, so that the argument loop can return its
// result directly. Status 2 keeps a wrong command line apart from status 1, a failed start or an
// unreadable journal.
int JournalUsage(const std::string &what)
{
    std::fprintf(stderr, "lcx-pilot: %s\nTry 'lcx-pilot journal --help'.\n", what.c_str());
    return 2;
}

Json EntryJson(const JournalEntry &e)
{
    Json o = Json::object();
    o.set("time", Json::string(e.time));
    o.set("program", Json::string(e.program));
    o.set("version", Json::string(e.version));
    char *end = nullptr;
    const long serial = std::strtol(e.serial.c_str(), &end, 10);
    // The serial number becomes a JSON number only when strtol used up the whole text: "2103"
    // gives 2103, while "21a3" stops at the a and stays a string. Empty text needs its own test,
    // because there too end points at the terminating zero.
    o.set("serial_number", !e.serial.empty() && *end == 0 ? Json::integer(serial) : Json::string(e.serial));
    o.set("firmware", Json::string(e.firmware));
    o.set("target", Json::string(e.target));
    o.set("field", Json::string(e.field));
    o.set("old", Json::string(e.oldValue));
    o.set("new", Json::string(e.newValue));
    o.set("outcome", Json::string(e.outcome));
    return o;
}

}  // namespace

// The arguments are checked in full before the runtime is started, so help and usage errors touch
// neither the settings nor the journal. Results go to standard output and notes to standard error,
// which keeps the JSON form readable by a program.
int RunJournalCommand(int argc, char **argv)
{
    bool json = false;
    std::string serial;
    // Starts at 2, after the program name and the command word.
    for (int i = 2; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf("%s", kJournalHelp);
            return 0;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--serial") {
            if (i + 1 >= argc) return JournalUsage("option --serial needs a value");
            const char *v = argv[++i];
            char *end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // Refuses an empty value, trailing characters and numbers outside the range. A number
            // too large for long is clamped by strtol to the largest long, so it fails the upper
            // limit as well.
            if (!*v || *end || n < 0 || n > 65535) return JournalUsage("--serial takes 0 to 65535");
            // Written anew from the number, so "0042" and "+42" both reach JournalSelect as "42".
            // Without the option the text stays empty.
            serial = std::to_string(n);
        } else {
            return JournalUsage("unknown argument '" + a + "' for journal");
        }
    }
    if (InitHeadlessRTE(argc, argv) < 0) {
        std::fprintf(stderr, "lcx-pilot: cannot start\n");
        return 1;
    }
    InitVars();  // the settings directory, where the journal is
    const std::string path = JournalPath();
    std::string bytes;
    const int r = ReadFileBytes(path.c_str(), bytes);
    // Only a negative result is an error; zero goes on and still ends with status 0.
    if (r < 0) {
        std::fprintf(stderr, "lcx-pilot journal: cannot read %s\n", path.c_str());
        return 1;
    }
    int skipped = 0;
    const auto entries = JournalSelect(JournalParse(bytes, &skipped), serial);
    if (skipped > 0)
        std::fprintf(stderr, "lcx-pilot journal: %s: %d lines are no journal entries and were skipped\n",
                     path.c_str(), skipped);
    if (json) {
        Json j = Json::object();
        j.set("command", Json::string("journal"));
        j.set("ok", Json::boolean(true));
        j.set("file", Json::string(path));
        j.set("entries", Json::array());
        Json list = Json::array();
        for (const JournalEntry &e : entries) list.push(EntryJson(e));
        // Replaces the empty array set above. An object stores a copy of what it is given, so the
        // list has to be filled before this call.
        j.set("entries", list);
        WriteOut(j.dump() + "\n");
        return 0;
    }
    if (r == 0) std::fprintf(stderr, "lcx-pilot journal: no change journal yet (%s)\n", path.c_str());
    std::string text;
    for (const JournalEntry &e : entries) {
        char line[1024];
        // The padding fits the widest usual values, five digits for 65535 and six letters for
        // EEPROM, so the columns line up. An empty old value shows as a question mark.
        std::snprintf(line, sizeof line, "%s  serial %-5s  %-6s  %-18s %s -> %s  %s  (%s %s)\n", e.time.c_str(),
                      e.serial.c_str(), e.target.c_str(), e.field.c_str(),
                      e.oldValue.empty() ? "?" : e.oldValue.c_str(), e.newValue.c_str(), e.outcome.c_str(),
                      e.program.c_str(), e.version.c_str());
        text += line;
    }
    WriteOut(text);
    return 0;
}

// One entry per changed field: verified when the read-back holds it, failed
// when the write failed or the read-back holds something else, sent when
// there was no read-back.
void JournalSetEntries(const char *mem, const ParaSet &before, const ParaSet &want, const ParaSet &now, bool sent,
                       bool readBack)
{
    std::vector<JournalEntry> entries;
    for (int i = 0; i < ParaFieldCount(); i++) {
        const long b = ParaFieldValue(before, i), w = ParaFieldValue(want, i);
        // Compares what was there with what was wanted; a field that was not to change gets no
        // entry, even if the read-back differs.
        if (b == w) continue;
        // The order of the tests matters: the read-back values are looked at only after a
        // successful write with a read-back, so they need not be meaningful otherwise. With 10
        // before and 20 wanted, reading 20 gives verified and reading 10 gives failed.
        const int outcome = !sent       ? JOURNAL_FAILED
                            : !readBack ? JOURNAL_SENT
                            : ParaFieldValue(now, i) == w ? JOURNAL_VERIFIED
                                                          : JOURNAL_FAILED;
        entries.push_back(JournalMake(mem, ParaFieldKey(i), std::to_string(b), std::to_string(w), outcome));
    }
    JournalWrite(entries);
}

// Both settings are global, so call this before the first journal write. The hook only prints: a
// journal that cannot be written does not turn the sensor write into a failure.
void InstallJournalWarnings(void)
{
    journal_program = "lcx-pilot";
    journal_failed_hook = [](const char *text) {
        std::fprintf(stderr, "lcx-pilot: warning: %s; the sensor has been written all the same\n", text);
    };
}
