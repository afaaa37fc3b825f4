// lcx-pilot: command table, help texts, command-line parsing and dispatch.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "pilot.h"
#include "publish.h"
#include "ui.h"

namespace {

// Printed in the main help and in each command's help. The defaults it names are those of Target:
// port 5000 and baudIndex 4, which stands for 115200; a change there needs a change here.
const char kTargetHelp[] =
    "TARGET is tcp:HOST[:PORT] (port 5000 by default) or serial:PORT[@BAUD], where\n"
    "PORT is COMn (mapped to a device as the window program maps it, its\n"
    "serial-ports.ini included) or a device path, and BAUD one of 9600, 19200,\n"
    "38400, 57600, 115200 (default 115200). Several targets run side by side.\n";

const char kCommonOptions[] =
    "  --json            one JSON object per target on standard output\n"
    "  --jobs N          at most N targets at a time (default: all)\n"
    "  -h, --help        this help\n";

// This table drives the help, the lookup by name and the checks in Parse. An option listed in a
// row is taken by Parse together with a value, but it has an effect only if Parse also has a
// branch for it; without one, the option and its value are dropped without a message. An option
// without a value needs its own test before that point, as --dry-run has. The 0 or 1 after the
// options says whether the last positional argument is a file.
const std::vector<CommandSpec> kCommands = {
    {"identify", "", 0, false, false, "model, firmware, serial number, pixels, calibration",
     "Usage: lcx-pilot identify TARGET... [--json]\n\n"
     "Connects as the window program does and shows what the sensor is: model,\n"
     "firmware text and version number, serial number, pixel count, sensor and\n"
     "hardware type, and the calibration header (slope, object distance, field\n"
     "size, objective). Foreign models and unsupported firmware are refused with\n"
     "the window program's texts (exit 1).\n\n"
     "Examples:\n"
     "  lcx-pilot identify tcp:192.168.0.40\n"
     "  lcx-pilot identify serial:COM3@38400 serial:/dev/ttyUSB1 --json\n",
     RunIdentify},
    {"params get", "--from -o", 0, true, true, "save the parameter set to a parameter file",
     "Usage: lcx-pilot params get TARGET... [--from ram|eeprom] -o FILE\n\n"
     "Reads the parameter set from the sensor's RAM (default) or EEPROM and writes\n"
     "it as a parameter file, byte for byte the file the window program's SEND to\n"
     "FILE writes for the same set. The file is written whole or not at all.\n"
     "FILE - writes to standard output. In FILE, {target} stands for the target\n"
     "and {serial} for the sensor's serial number (needed with several targets).\n\n"
     "Examples:\n"
     "  lcx-pilot params get tcp:10.0.0.11 --from eeprom -o line1-s11.ini\n"
     "  lcx-pilot params get tcp:10.0.0.11 tcp:10.0.0.12 --from eeprom -o 'backup/{target}.ini'\n",
     RunParamsGet},
    {"params set", "--to --dry-run", 1, false, false, "write a parameter file into the sensor",
     "Usage: lcx-pilot params set TARGET... [--to ram|eeprom] [--dry-run] FILE\n\n"
     "Loads the parameter file as the window program's GET from FILE does (keys the\n"
     "file lacks keep the sensor's values; out-of-range values are repaired the\n"
     "same way), writes the set into the sensor's RAM (default) or EEPROM, reads it\n"
     "back and fails unless the read-back equals what was written. On a failure it\n"
     "says what the sensor now holds. --dry-run prints the fields that would change\n"
     "and writes nothing.\n\n"
     "Examples:\n"
     "  lcx-pilot params set tcp:10.0.0.19 --to eeprom --dry-run line1-s11.ini\n"
     "  lcx-pilot params set tcp:10.0.0.19 --to eeprom line1-s11.ini\n",
     RunParamsSet},
    {"params diff", "--from", 1, false, false, "compare a parameter file with the sensor",
     "Usage: lcx-pilot params diff TARGET... FILE [--from ram|eeprom]\n\n"
     "Compares the parameter file with the sensor's RAM (default) or EEPROM set,\n"
     "field by field, and lists the fields that differ with the file's value and\n"
     "the sensor's. Exit 0 when they are equal, 1 when not (or on a failure).\n\n"
     "Examples:\n"
     "  lcx-pilot params diff tcp:10.0.0.11 line1-s11.ini --from eeprom\n"
     "  lcx-pilot params diff tcp:10.0.0.11 tcp:10.0.0.12 'backup/{target}.ini'\n",
     RunParamsDiff},
    {"record", "--samples --interval -o", 0, true, true, "record measured values into a recorder file",
     "Usage: lcx-pilot record TARGET... --samples N --interval SECONDS -o FILE\n\n"
     "Records N samples (1 to 32000) of the measurement, one every SECONDS (0 to\n"
     "3600), into the window program's recorder file: the same eight header lines\n"
     "and one tab-separated line per sample, each appended as it is taken. FILE -\n"
     "writes to standard output. Ctrl+C ends the recording cleanly after the sample\n"
     "in progress; every sample taken is in the file. The sensor must be in\n"
     "RS-232-Mode 0 (STATIC(REC)).\n\n"
     "Examples:\n"
     "  lcx-pilot record tcp:10.0.0.11 --samples 3600 --interval 1 -o shift.dat\n"
     "  lcx-pilot record serial:/dev/ttyUSB0 --samples 10 --interval 0.5 -o -\n",
     RunRecord},
    {"hwinfo", "--service-code -o", 0, true, true, "write the hardware information file",
     "Usage: lcx-pilot hwinfo TARGET... -o FILE [--service-code N]\n\n"
     "Writes the hardware information file of the window program (versions, the\n"
     "sensor's data block, parameter set, calibration header). The service code\n"
     "comes from the setting HW-INFO CODE of the window program's settings file\n"
     "(default 19523) unless --service-code gives it (0 to 65535).\n\n"
     "Example:\n"
     "  lcx-pilot hwinfo tcp:10.0.0.11 -o 'hwinfo-{serial}.ini'\n",
     RunHwinfo},
    {"video", "-o", 0, true, true, "one video signal with its threshold curve as CSV",
     "Usage: lcx-pilot video TARGET... -o FILE\n\n"
     "Reads one video signal (256 samples) and writes it with the threshold curve\n"
     "the window program draws for it (the FIXED line or the sensor's stored AUTO\n"
     "curve) as CSV: a header line \"pixel,video,threshold\", then one line per\n"
     "sample. FILE - writes to standard output.\n\n"
     "Example:\n"
     "  lcx-pilot video tcp:10.0.0.11 -o video.csv\n",
     RunVideo},
    {"report", "--samples --customer --site --engineer -o", 0, true, false, "commissioning report as a PDF file",
     "Usage: lcx-pilot report TARGET... -o FILE.pdf [--samples N] [--customer TEXT]\n"
     "                        [--site TEXT] [--engineer TEXT]\n\n"
     "Writes the window program's commissioning report (A4 PDF): the sensor's\n"
     "identity, calibration header and objective, both parameter sets (RAM and\n"
     "EEPROM, differences marked), the video signal with its threshold, and the\n"
     "statistics of the measured value over N measurements (1 to 32000, default\n"
     "200). Customer, site and engineer are the ones the window program remembers\n"
     "(LCX-Report.ini beside its settings file) unless the options give them;\n"
     "the tool does not change the remembered ones. The file is written whole or\n"
     "not at all. No display is needed. In FILE, {target} stands for the target\n"
     "and {serial} for the sensor's serial number (needed with several targets).\n\n"
     "Examples:\n"
     "  lcx-pilot report tcp:10.0.0.11 -o report-s11.pdf --customer 'Acme Steel' --site 'Line 1'\n"
     "  lcx-pilot report tcp:10.0.0.11 tcp:10.0.0.12 --samples 1000 -o 'reports/{serial}.pdf' --json\n",
     RunReport},
    // Runs on its own (PublishMain); the row lists it and its help.
    {"publish", "", 0, false, false, kPublishSummary, kPublishHelp, nullptr},
};

// The stream is the caller's choice: help that was asked for goes to standard output, while a call
// without a command gets it on standard error, so that a script never takes it for data.
void PrintMainHelp(FILE *f)
{
    std::fprintf(f, "Usage: lcx-pilot COMMAND TARGET... [OPTIONS]\n\n"
                    "Service tool for Q-VOR-LCX sensors, for scripts: the window program's link,\n"
                    "parameter, file and recorder code without a window.\n\nCommands:\n");
    for (const CommandSpec &c : kCommands) std::fprintf(f, "  %-13s %s\n", c.name, c.summary);
    // journal has no row in kCommands because it takes no target and Parse hands it over before
    // any lookup, so its line is added by hand.
    std::fprintf(f, "  %-13s %s\n", "journal", "the change journal of every write to a sensor (no TARGET)");
    std::fprintf(f, "\n%s\nOptions of every command:\n%s\n", kTargetHelp, kCommonOptions);
    std::fprintf(f, "Exit status: 0 every target succeeded, 1 some failed (or params diff found\n"
                    "differences), 2 the command line was wrong.\n\n"
                    "Examples:\n"
                    "  lcx-pilot identify tcp:10.0.0.11 tcp:10.0.0.12\n"
                    "  lcx-pilot params get tcp:10.0.0.11 --from eeprom -o s11.ini\n"
                    "  lcx-pilot params set tcp:10.0.0.19 --to eeprom s11.ini\n"
                    "  lcx-pilot report tcp:10.0.0.11 -o 'report-{serial}.pdf' --customer 'Acme Steel'\n"
                    "  lcx-pilot COMMAND --help\n");
}

void PrintCommandHelp(const CommandSpec &c)
{
    // A row without a run function parses its own command line, so the common options, which only
    // Parse implements, are not promised for it.
    if (!c.run) {
        std::printf("%s\n%s", c.help, kTargetHelp);
        return;
    }
    std::printf("%s\n%s\nOptions of every command:\n%s", c.help, kTargetHelp, kCommonOptions);
}

// The three params subcommands, each with its examples, then what they share.
void PrintParamsHelp(void)
{
    for (const CommandSpec &c : kCommands)
        if (std::strncmp(c.name, "params ", 7) == 0) std::printf("%s\n", c.help);
    std::printf("%s\nOptions of every command:\n%s", kTargetHelp, kCommonOptions);
}

// Returns the exit code for a wrong command line, so that Parse can end with "return Usage(...)".
// Pass a null c as long as no command is known; the hint then points to the main help.
int Usage(const std::string &what, const CommandSpec *c)
{
    std::fprintf(stderr, "lcx-pilot: %s\n", what.c_str());
    if (c)
        std::fprintf(stderr, "Try 'lcx-pilot %s --help'.\n", c->name);
    else
        std::fprintf(stderr, "Try 'lcx-pilot --help'.\n");
    return 2;
}

bool Accepts(const CommandSpec &c, const std::string &opt)
{
    // Blanks around both the list and the option keep a part of a name from matching: in "
    // --samples --interval -o " the text " -o " is found, but " --sam " is not. This relies on the
    // rows separating their options with single blanks.
    const std::string list = std::string(" ") + c.options + " ";
    return list.find(" " + opt + " ") != std::string::npos;
}

// Accepts a number only when the whole text is used up, so "5s" fails at the "s". On failure out
// keeps its old value.
bool ParseNumber(const char *s, double lo, double hi, double &out)
{
    if (!s || !*s) return false;
    char *end = nullptr;
    const double v = std::strtod(s, &end);
    // The range test is written as a negation because strtod also reads "nan": every comparison
    // with NaN is false, so this form refuses it, while "v < lo || v > hi" would let it through.
    if (*end || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// Whole decimal numbers only: "010" is 10, and "0x10" stops at the "x" and fails. strtol clamps a
// number too large for long to the largest long, which lies above the upper limits used here, so
// overflow is refused without a look at errno.
bool ParseInt(const char *s, long lo, long hi, long &out)
{
    if (!s || !*s) return false;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (*end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The report's free fields hold 127 single-byte characters.
const size_t kReportTextMax = 127;

size_t Utf8Length(const std::string &s)
{
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so each character counts
    // once, at its first byte: "ü" is C3 BC in UTF-8 and adds 1, not 2.
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
}

// The report's document is drawn with a painter and fonts, which need the
// full application. It runs on Qt's offscreen platform, which draws the same
// document: a DISPLAY that names no reachable server (an SSH login without
// its X forwarding, a cron job) would make Qt abort the process. A platform
// the user names is kept. Qt gets no arguments of ours, so that none is
// taken for its own.
int InitDocumentRTE(void)
{
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa || !*qpa) qputenv("QT_QPA_PLATFORM", "offscreen");  // setenv is not on Windows
    // The filter has to be in place before the application starts, since the note it drops can
    // come up during that start.
    QuietPlatformNotes();
    // Static, and an array rather than a literal: Qt's application object refers to its arguments
    // for as long as it lives, and argv's type asks for writable text.
    static char name[] = "lcx-pilot";
    static char *args[] = {name, nullptr};
    // The locale is set only after this call, because on Unix Qt's application object takes over
    // the locale of the environment and would undo an earlier setting.
    if (InitCVIRTE(1, args) < 0) return -1;
    // The report's numbers use a decimal point, as the window program's do.
    setlocale(LC_NUMERIC, "C");
    return 0;
}

// Tells only whether the name can differ between targets. Two targets that still end up with the
// same file are caught later, by the claim in PrepareOutput.
bool HasPlaceholder(const std::string &path)
{
    return path.find("{target}") != std::string::npos || path.find("{serial}") != std::string::npos;
}

// 0 when inv is complete, else the exit code (help printed: 0 via *done).
int Parse(int argc, char **argv, Invocation &inv, bool &done)
{
    done = false;
    // done stays false here, but the code 2 alone is enough to make main stop.
    if (argc < 2) {
        PrintMainHelp(stderr);
        return 2;
    }
    std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        if (first == "help" && argc > 2) {
            std::string name = argv[2];
            // Joins the two words into the name used in the table, so "help params get" looks up
            // "params get". Plain "help params" has no row and gets the combined help below.
            if (name == "params" && argc > 3) name += std::string(" ") + argv[3];
            if (name == "params") {
                PrintParamsHelp();
                done = true;
                return 0;
            }
            if (name == "journal") {
                // Asks the journal command for its own help by building the call "lcx-pilot
                // journal --help". The text is a local array because the arguments are passed as
                // char *, and the call is over before the array goes out of scope.
                char help[] = "--help";
                char *args[] = {argv[0], argv[2], help, nullptr};
                done = true;
                return RunJournalCommand(3, args);
            }
            if (const CommandSpec *c = FindCommand(name)) {
                PrintCommandHelp(*c);
                done = true;
                return 0;
            }
        }
        // Reached by plain help and also by help for a name that is not known; both end with exit
        // code 0.
        PrintMainHelp(stdout);
        done = true;
        return 0;
    }
    if (first == "journal") {
        // done must be set even though a code is returned: a journal run that succeeds returns 0,
        // and main would otherwise go on with inv.command still null.
        done = true;
        return RunJournalCommand(argc, argv);
    }
    if (first == "--version") {
        std::printf("lcx-pilot 4.0.0 (Q-VOR-LCX-Pilot)\n");
        done = true;
        return 0;
    }
    int i = 2;
    std::string name = first;
    if (first == "params") {
        // The test of argc comes first because argv[2] is a null pointer when nothing follows
        // "params".
        if (argc < 3 || argv[2][0] == '-') {
            if (argc >= 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
                PrintParamsHelp();
                done = true;
                return 0;
            }
            return Usage("params needs a subcommand: get, set or diff", nullptr);
        }
        name += std::string(" ") + argv[2];
        i = 3;
    }
    // The row for publish has no run function, but main takes that command away before it calls
    // Parse, so a command found here can be run.
    inv.command = FindCommand(name);
    if (!inv.command) return Usage("unknown command '" + name + "'", nullptr);
    const CommandSpec &c = *inv.command;

    // Each argument keeps its position in argv, which goes into inv.targetArgIndex for the fleet.
    std::vector<std::pair<std::string, int>> positional;
    for (; i < argc; i++) {
        const std::string a = argv[i];
        // Help wins only over what follows it: a wrong option before it has already ended the
        // parse. Directly after an option that takes a value, "-h" is that value, so "-o -h" names
        // a file.
        if (a == "-h" || a == "--help") {
            PrintCommandHelp(c);
            done = true;
            return 0;
        }
        if (a == "--json") {
            inv.json = true;
            continue;
        }
        // Handled ahead of the options with values, since it must not swallow the next argument.
        // For a command that does not list it, it falls through and is reported as unknown.
        if (a == "--dry-run" && Accepts(c, a)) {
            inv.dryRun = true;
            continue;
        }
        // A lone "-" is not an option, and an empty argument is kept too, so that the checks on
        // targets see it instead of it vanishing.
        if (a == "-" || a.empty() || a[0] != '-') {
            positional.emplace_back(a, i);
            continue;
        }
        const bool known = a == "--jobs" || Accepts(c, a);
        if (!known) return Usage("unknown option '" + a + "' for " + c.name, &c);
        if (i + 1 >= argc) return Usage("option " + a + " needs a value", &c);
        // The next argument is the value whatever it starts with. This lets "-o -" work and brings
        // "--interval -1" to the range check with its own message. When an option is repeated, the
        // last value stands.
        const char *v = argv[++i];
        // Both options fill the same field. That works because no row accepts both: params get and
        // params diff take --from, params set takes --to.
        if (a == "--from" || a == "--to") {
            const std::string m = v;
            if (m == "ram" || m == "RAM")
                inv.memory = MEM_RAM;
            else if (m == "eeprom" || m == "EEPROM")
                inv.memory = MEM_EEPROM;
            else
                return Usage(a + " takes ram or eeprom, not '" + m + "'", &c);
        } else if (a == "-o") {
            inv.output = v;
            if (inv.output.empty()) return Usage("-o needs a file name", &c);
        } else if (a == "--samples") {
            if (!ParseInt(v, 1, 32000, inv.samples)) return Usage("--samples takes 1 to 32000", &c);
        } else if (a == "--interval") {
            if (!ParseNumber(v, 0, 3600, inv.interval)) return Usage("--interval takes 0 to 3600 seconds", &c);
        } else if (a == "--service-code") {
            // Parsed as long and narrowed afterwards; the range check has already made sure that
            // the value fits an int.
            long n;
            if (!ParseInt(v, 0, 65535, n)) return Usage("--service-code takes 0 to 65535", &c);
            inv.serviceCode = int(n);
        } else if (a == "--customer" || a == "--site" || a == "--engineer") {
            TextOption &o = a == "--customer" ? inv.customer : a == "--site" ? inv.site : inv.engineer;
            // Recorded apart from the text, so that "--site ''" can be told from no --site at all.
            o.given = true;
            o.text = v;
            // The limit counts characters, not bytes: 127 times "ü" takes 254 bytes and is still
            // accepted.
            if (Utf8Length(o.text) > kReportTextMax)
                return Usage(a + " takes at most " + std::to_string(kReportTextMax) + " characters", &c);
        } else if (a == "--jobs") {
            long n;
            if (!ParseInt(v, 1, 1000, n)) return Usage("--jobs takes 1 to 1000", &c);
            inv.jobs = int(n);
        }
    }
    if ((int)positional.size() < 1 + c.files)
        return Usage(std::string(c.name) + (c.files ? " needs a TARGET and a FILE" : " needs a TARGET"), &c);
    if (c.files) {
        // The file is the last positional argument wherever the options stand, so in "params diff
        // A B FILE --from ram" A and B remain as targets.
        inv.file = positional.back().first;
        positional.pop_back();
    }
    for (const auto &p : positional) {
        // Parsed only to refuse a bad target before any sensor is reached; the result is dropped,
        // and main parses the same text again for the run.
        Target t;
        std::string error;
        if (!ParseTarget(p.first, t, error)) return Usage(error, &c);
        // Targets are compared as they were typed, not by the host or port they lead to.
        for (const std::string &seen : inv.targets)
            if (seen == p.first) return Usage("target " + p.first + " given twice", &c);
        inv.targets.push_back(p.first);
        // targets and targetArgIndex run in parallel, so an entry must be added to both or to
        // neither.
        inv.targetArgIndex.push_back(p.second);
    }
    if (c.needsOutput && inv.output.empty()) return Usage(std::string(c.name) + " needs -o FILE", &c);
    if (inv.output == "-" && !c.stdoutData)
        return Usage(std::string(c.name) + " writes a file: -o needs a file name, not -", &c);
    // Both would go to the same stream, and a reader could not separate the file's bytes from the
    // JSON object.
    if (inv.output == "-" && inv.json)
        return Usage("-o - puts the data on standard output; it cannot be combined with --json", &c);
    // "-" is exempt because a fleet child puts its target label before each line it writes to
    // standard output.
    if (inv.targets.size() > 1 && !inv.output.empty() && inv.output != "-" && !HasPlaceholder(inv.output))
        return Usage("with several targets, -o needs {target} or {serial} in the file name", &c);
    // -1 marks a value that was not given. The test is for below zero, since an interval of 0 is
    // allowed. Only record insists on --samples; report accepts it too but may go without.
    if (c.name == std::string("record") && (inv.samples < 0 || inv.interval < 0))
        return Usage("record needs --samples N and --interval SECONDS", &c);
    return 0;
}

}  // namespace

const std::vector<CommandSpec> &Commands() { return kCommands; }

// Needs the exact name, with one blank in "params get". The pointer leads into the constant table
// and stays valid while the program runs; null means that there is no such command.
const CommandSpec *FindCommand(const std::string &name)
{
    for (const CommandSpec &c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int main(int argc, char **argv)
{
    // The edge node has options of its own and runs without the core's
    // application; its sensor processes run the core.
    if (argc >= 2 && !std::strcmp(argv[1], "publish")) return PublishMain(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "publish-sensor")) return PublishSensorMain(argc, argv);
    Invocation inv;
    bool done = false;
    const int code = Parse(argc, argv, inv, done);
    // Both are needed: help and --version succeed with code 0 and must still end here, while usage
    // errors return 2 and leave done false.
    if (done || code != 0) return code;

    // Every other command, and the parent of several targets, runs on the
    // core application.
    const bool document = inv.command->run == RunReport && inv.targets.size() == 1;
    // Only a process that draws a report itself needs the full application. With several targets
    // the parent merely starts children, each of which comes through here with its own single
    // target.
    if ((document ? InitDocumentRTE() : InitHeadlessRTE(argc, argv)) < 0) {
        std::fprintf(stderr, "lcx-pilot: cannot start\n");
        return 1;
    }
    // Leaves before the settings, the journal warnings and the interrupt handler below are set up;
    // the children do that for themselves.
    if (inv.targets.size() > 1) return RunFleet(argc, argv, inv);

    // The window program's start values and settings (service code, serial
    // port map); the panels stay unloaded, so every control operation does
    // nothing.
    InitVars();
    InstallJournalWarnings();
    // Has to follow InitVars, which brings in the code from the settings and would overwrite the
    // option's value. -1 means that the option was not given, so 0 is a usable code.
    if (inv.serviceCode >= 0) service_code_hwinfo = inv.serviceCode;
    InstallInterruptHandler();

    Target t;
    std::string error;
    // The result can be ignored because Parse has already accepted this same text.
    ParseTarget(inv.targets[0], t, error);
    // Set before the command runs, because a command with "-o -" writes its data while running,
    // and those lines need the label as well.
    if (IsFleetChild()) SetOutputLabel(t.text);
    Outcome out;
    inv.command->run(inv, t, out);
    // Called whatever the outcome, and before the result is printed, so the link is not held open
    // while output is written.
    CloseSession();
    PrintOutcome(inv, t, out);
    // A direct run turns both RESULT_NO (1) and RESULT_FAILED (3) into 1, as the help promises; a
    // fleet child hands the bare status to its parent.
    if (out.status == RESULT_OK) return 0;
    if (IsFleetChild()) return out.status;  // the fleet tells "differ" from "failed"
    return 1;
}
