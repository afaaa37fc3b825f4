// lcx-pilot: the command-line service tool. One command against one target
// runs in this process over the program's own link, parameter, file,
// recorder and hardware-information code; several targets run side by side
// as child processes of the same program (fleet.cpp).
#pragma once

#include <string>
#include <vector>

#include "json.h"

// ---- targets ---------------------------------------------------------------------
struct Target {
    std::string text;    // as given: "tcp:10.0.0.7:5000", "serial:COM3@9600"
    bool tcp = false;
    std::string host;    // tcp
    int port = 5000;     // tcp
    int comPort = 0;     // serial: COMn, 0 for a device path
    std::string device;  // serial: device path ("" for COMn)
    int baudIndex = 4;   // serial: 0..4 = 9600 .. 115200
};
// false with a one-line reason when the text is no target.
bool ParseTarget(const std::string &text, Target &t, std::string &error);
// The target as a file-name part, distinct for distinct targets:
// "tcp:10.0.0.7" -> "tcp-10.0.0.7-5000", "tcp:[fe80::1]:5000" -> "tcp-fe80__1-5000",
// "serial:/dev/ttyUSB0@9600" -> "serial-_dev_ttyUSB0@9600", "serial:COM3" -> "serial-COM3".
std::string TargetFileName(const std::string &text);

// ---- one invocation ----------------------------------------------------------------------
enum { MEM_RAM = 1, MEM_EEPROM = 2 };  // the program's RAM and EEPROM targets

// A text option that may be given empty ("--site ''" blanks a remembered field).
struct TextOption {
    bool given = false;
    std::string text;
};

struct Invocation {
    const struct CommandSpec *command = nullptr;
    std::vector<std::string> targets;
    std::vector<int> targetArgIndex;  // their positions in argv (for the fleet)
    std::string file;                 // params set / diff: the parameter file
    std::string output;               // -o
    int memory = MEM_RAM;             // --from / --to
    bool json = false;
    bool dryRun = false;
    long samples = -1;
    double interval = -1;
    int serviceCode = -1;
    int jobs = 0;
    TextOption customer, site, engineer;  // report
};

// What one command did against one target.
enum { RESULT_OK = 0, RESULT_NO = 1, RESULT_FAILED = 3 };
struct Outcome {
    int status = RESULT_OK;      // RESULT_NO: the check said no (params diff)
    std::string error;           // one line, UTF-8, without the target
    Json fields = Json::object();  // command-specific results for --json
    std::vector<std::string> lines;  // the same for people, UTF-8
};

typedef void (*RunFn)(const Invocation &inv, const Target &target, Outcome &out);

// One row per command: adding a command is adding a row and its run function.
struct CommandSpec {
    const char *name;     // "identify", "params get", ...
    const char *options;  // accepted options, blank-separated ("--from -o")
    int files;            // positional parameter files after the targets (0 or 1)
    bool needsOutput;     // -o is required
    bool stdoutData;      // -o - puts the data on standard output
    const char *summary;
    const char *help;     // full help with examples
    RunFn run;
};
const CommandSpec *FindCommand(const std::string &name);
const std::vector<CommandSpec> &Commands();

// ---- commands (commands.cpp, record.cpp, report.cpp) ---------------------------------------------------------
void RunIdentify(const Invocation &, const Target &, Outcome &);
void RunParamsGet(const Invocation &, const Target &, Outcome &);
void RunParamsSet(const Invocation &, const Target &, Outcome &);
void RunParamsDiff(const Invocation &, const Target &, Outcome &);
void RunRecord(const Invocation &, const Target &, Outcome &);
void RunHwinfo(const Invocation &, const Target &, Outcome &);
void RunVideo(const Invocation &, const Target &, Outcome &);
void RunReport(const Invocation &, const Target &, Outcome &);  // report.cpp

// ---- session (session.cpp): the link and the connect handshake --------------------------------
// Opens the target's transport and runs the program's connect handshake. On
// false out.error says why; the link is closed again.
bool OpenSession(const Target &t, Outcome &out);
void CloseSession(void);
// The path the next file dialog of the program's code is answered with.
void SetAnswerPath(const char *path);
// Set by Ctrl+C / SIGTERM (see InstallInterruptHandler).
extern volatile int g_interrupted;
void InstallInterruptHandler(void);
// Reads the parameter set of a memory into pset (the window program's GET),
// deciding from GetParaFromSensor's code: true when read; then asRead (when
// given) holds the set as the sensor sent it, before the repairs, and *curve
// the LCX_ code of the stored AUTO curve's read (0 not read). false with
// error saying why.
bool ReadParameterSet(int memory, std::string &error, struct ParaSet *asRead = nullptr, int *curve = nullptr);
// Opens the session's transport again (after the sensor closed it), without
// the handshake; false with a reason.
bool ReopenLink(std::string &error);
// The path for -o / FILE with {target} and {serial} replaced.
std::string ExpandPath(const std::string &pattern, const Target &t, int serial);

// ---- output (output.cpp) ---------------------------------------------------------------------
// Single-byte texts of the program (status texts, firmware) as UTF-8.
std::string Latin1ToUtf8(const std::string &s);
std::string StatusText(void);  // szStatus without line breaks, UTF-8
// Standard output; in a fleet child every line carries the target label.
void SetOutputLabel(const std::string &label);
void WriteOut(const std::string &text);
// A result file's bytes (-o -), as they are: their CR LF line ends stay CR LF.
void WriteOutFile(const std::string &bytes);
bool StderrIsTerminal(void);
// Keeps Qt's notes about the session (no runtime directory) off standard error.
void QuietPlatformNotes(void);
// Progress on standard error, only when it is a terminal ("\r" line).
void Progress(const std::string &text);
void ProgressDone(void);
void PrintOutcome(const Invocation &inv, const Target &t, const Outcome &out);
// Writes bytes as a whole file (temporary file, then renamed) or to standard
// output for "-". false with a reason.
bool WriteWholeFile(const std::string &path, const std::string &bytes, std::string &error);

// ---- result files (outfile.cpp) ----------------------------------------------------------------
// Checks a result path before anything is written to it: "-" is standard
// output; an existing path must be a regular file (a symbolic link is
// followed to the file it names, which every writer then gets as resolved);
// in a run of several targets the file is claimed for this target, and a
// file another target of the run has claimed fails ("... already holds the
// result of tcp:..."). false with a one-line reason.
bool PrepareOutput(const std::string &path, const Target &t, std::string &resolved, std::string &error);
// The same check before the sensor is reached, without the claim, when the
// path does not depend on the sensor's serial number: a file that cannot
// take the result touches no sensor.
bool EarlyOutputCheck(const Invocation &inv, const Target &t, Outcome &out);
// Gives the claim back after a failed write (the file holds no result of t).
void ReleaseOutput(const std::string &resolved, const Target &t);
// The environment variable that names the run's claims directory.
const char *ClaimsEnvironmentName(void);

// ---- journal (journal.cpp) ------------------------------------------------------------------
// lcx-pilot journal [--serial N] [--json]: needs no target; the exit code.
int RunJournalCommand(int argc, char **argv);
// Entries name lcx-pilot; a journal that cannot be written is a warning on standard error.
void InstallJournalWarnings(void);
// The entries of a parameter write with a read-back (params set, publish's
// writes): verified, failed (refused, or read back otherwise) or sent (no read-back).
struct ParaSet;
void JournalSetEntries(const char *mem, const ParaSet &before, const ParaSet &want, const ParaSet &now, bool sent,
                       bool readBack);

// ---- fleet (fleet.cpp) ---------------------------------------------------------------------------
// Runs one child process per target, relays their labelled output, prints
// the summary line; returns the exit code.
int RunFleet(int argc, char **argv, const Invocation &inv);
bool IsFleetChild(void);

std::string FormatNumber(double v);  // shortest decimal form, decimal point
