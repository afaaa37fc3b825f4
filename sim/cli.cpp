/*
 * Turns the command line into an Options record and supplies the help text. parseCommandLine()
 * walks the arguments once: it splits off an attached value, handles the switches, checks that the
 * name is known, fetches the value and then either range-checks it as a number or treats it as
 * text. Options are stored as they are read, so a repeated one overrides the earlier one, except
 * --fault, which adds up. The first mistake ends the walk with a message in error, and the check
 * that some transport is left comes after the last argument.
 */
#include "cli.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lcxsim {

// The text is a string literal, so the caller must not free it. Its limits and defaults are typed
// by hand: a change to the table of numeric options, or to the defaults in Options, has to be
// repeated here.
const char *helpText()
{
    return R"(Usage: lcx-sensor-sim [options]

Simulates a Q-VOR-LCX line-scan sensor as seen from its RS-232 and TCP/IP
interfaces: the binary request/reply frames with CRC-8, every order number
of the command catalogue, a moving object on an illuminated line, the
parameter set in RAM and EEPROM, the calibration flash, and triggered frames.
Runs until SIGINT or SIGTERM.

Transports:
  --tcp PORT          TCP server port (default 5000; 0 = any free port, the
                      chosen one is printed). One client at a time; later ones
                      wait until it leaves.
  --no-tcp            no TCP server
  --bind ADDR         address to listen on (default 127.0.0.1)
  --pty PATH          create a pseudo-terminal and a symlink PATH to it (the
                      serial line); the symlink is removed on exit
  --baud-pacing       the pty sends no faster than the baud rate allows
                      (10 bit times per byte)
  --baud INDEX        starting baud rate: 0=9600 1=19200 2=38400 3=57600
                      4=115200 (default 4); order 190 changes it after its reply

Identity (to play other models, firmware, line sensors):
  --firmware TEXT     firmware text of order 7, at most 72 bytes
                      (default "Q-VOR-LCX V4.0.3 17.03.2016")
  --fw-version N      firmware version number in the hardware info (default 403)
  --firmware-length N data length of the firmware reply, 0..512 (default 72;
                      plays firmware that answers short or long)
  --param-length N    data length of the parameter read replies, 0..60
                      (default 60; plays a sensor that answers short)
  --sensor-type N     sensor type code (default 361206)
  --hw-type N         hardware variant code (default 472917)
  --pixels N          pixels of the line sensor, 16..16384 (default 1024)
  --adc N             video full scale in counts, 2..32767 (default 1024)
  --serial N          serial number, 0..65535 (default 1234)
  --service-code N    word that unlocks the dump of order 194 (default 19523)

Behaviour:
  --motion MODE       static: the object stands still; sweep: it moves slowly
                      back and forth across the line (default sweep)
  --still             time stands still for the measurement: no light drift,
                      no new noise, IN0 steady; the same requests always get
                      the same answers (for pictures that must not change)
  --trigger-ms N      interval of the order-18 frames sent unasked while the
                      RAM parameter set has RS-232-Mode 1 (default 500)
  --state-dir DIR     keep EEPROM (eeprom.bin) and flash (flash.bin) here
                      across runs; without it every run starts from factory
                      values. eeprom.bin holds the 60-byte parameter set (as
                      on the wire), then the 512-byte threshold curve; the
                      RAM starts as a copy of it
  --seed N            seed of the video noise (default 1)
  --log FILE          log every frame received and sent: time in
                      microseconds since start, link, RX/TX, what, hex bytes

Faults (repeatable; for trying a client's error paths):
  --fault order=N|any,kind=KIND[,mode=MODE][,VALUE]
      KIND     what happens to the reply of a matching request:
        noreply            nothing is sent (the request is carried out)
        late[,delay=MS]    sent after MS milliseconds (default 2500)
        hdrcrc             header CRC wrong
        datacrc            data CRC wrong (the header CRC matches it)
        short[,keep=N]     only N data bytes (default half); the header
                           announces all of them
        error[,word=W]     error reply, order 0 with word W (default 2),
                           instead; the request is not carried out
        garbage[,count=N]  N bytes (default 5) before the reply
        close[,keep=N]     first N bytes of the reply (default half), then TCP
                           closes the connection (a pty falls silent)
        flood[,count=N]    N garbage bytes (default 2000) instead of the reply
        unasked[,count=N]  N triggered frames (order 18, default 1) before the
                           reply, as a sensor in triggered output mode may send
        alter[,field=N]    a parameter write (order 1 or 3) is carried out,
                           then the 16-bit field at byte offset N (default 20,
                           Average) of that memory changes by +1: the read-back
                           differs from what was written
      MODE     once (the first match), every:N (every N-th match) or
               always (default)
      Garbage bytes never contain the sync byte 0x55. Order 18 selects the
      triggered frames.
      Example: --fault order=8,kind=datacrc,mode=every:3

Error replies (order 0): word 1 for an unknown order number (and order 194
with a wrong service code), word 2 for a header or data CRC error, word 3
for an invalid address, length or mode.

Flash: 16 pages of 256 16-bit words at word addresses 0x1000 + n * 0x100;
page 1 holds the calibration header, pages 2..9 the lookup table. Erased
flash reads 0xFF; a write overwrites. Order 184 takes the number of words in
its first data byte (0 = a whole page). Order 194 dumps the hardware info,
the EEPROM parameter set, the calibration header and the firmware text.

Measurement: pixels are numbered from 1; an edge is the first pixel after a
change between bright and dark against the active threshold (FIXED line or
AUTO curve) inside Eval-Begin..Eval-End. Eval-Mode 0 = left edge, 1 = right
edge, 2 = width (right - left), 3 = centre (left + right) / 2, 4 = number of
dark pixels. In calibration mode (order 12 word 1) the width is measured.
Tolerance-Mode N > 0 gives a tolerance of N % of the Teach-Value.

  -h, --help          this text

Exit status: 0 after SIGINT/SIGTERM, 1 when a transport or file cannot be
opened, 2 for bad command-line input.
)";
}

namespace {

// Converts the whole string as a decimal number within lo..hi, both included. Leading blanks and a
// sign pass, as strtoll allows them; "12x", "0x10" and "1e3" fail because the conversion stops
// before the end. On failure out keeps its old value.
bool toLong(const char *s, long long lo, long long hi, long long &out)
{
    if (!s || !*s)
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // make a good number fail.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // On overflow v is just the nearest limit of the type, so errno is what tells it from a number
    // really typed.
    if (errno || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// One row per numeric option. A new one also needs its name in withValue and a branch in the
// assignment chain; without the branch its value would be checked and then dropped.
struct NumOpt {
    const char *name;
    long long lo, hi; // 64 bits also where long has 32 (Windows)
};

} // namespace

// On Error, o may already hold the options read before the mistake, so it should not be used. Help
// returns at once and leaves later arguments unchecked: "--help --bogus" gives Help, while
// "--bogus --help" gives Error.
CliResult parseCommandLine(int argc, const char *const *argv, Options &o, std::string &error)
{
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            // The first '=' splits, so values may contain more of them:
            // "--fault=order=8,kind=datacrc" becomes "--fault" and "order=8,kind=datacrc".
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                // Kept apart from value because an attached value may be empty: "--firmware=" sets
                // an empty text and must not swallow the next argument.
                hasValue = true;
            }
        }
        if (arg == "-h" || arg == "--help")
            return CliResult::Help;
        // -1 stands for no server, as 0 already means any free port. A later --tcp turns the
        // server on again.
        if (arg == "--no-tcp") { o.tcpPort = -1; continue; }
        if (arg == "--baud-pacing") { o.baudPacing = true; continue; }
        if (arg == "--still") { o.still = true; continue; }

        // Names both numeric and text options. It is searched before a value is fetched, so a
        // mistyped name is reported as unknown and not as lacking a value.
        static const char *const withValue[] = {"--tcp", "--bind", "--pty", "--baud", "--firmware", "--fw-version", "--firmware-length", "--param-length",
                                                "--sensor-type", "--hw-type", "--pixels", "--adc", "--serial",
                                                "--service-code", "--motion", "--trigger-ms", "--state-dir",
                                                "--seed", "--log", "--fault"};
        bool known = false;
        for (const char *w : withValue)
            known |= arg == w;
        if (!known) {
            error = "unknown option '" + arg + "'";
            return CliResult::Error;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return CliResult::Error;
            }
            // Takes the next argument whatever it looks like, which lets "--sensor-type -5" work;
            // it also means that "--log --still" logs to a file named "--still".
            value = argv[++i];
        }

        // The bounds also protect the narrowing casts below: a field stored as uint16_t has an
        // upper bound of at most 65535, so no value is cut. A seed of up to 4294967295 is why n
        // and the bounds have 64 bits.
        static const NumOpt numeric[] = {
            {"--tcp", 0, 65535},          {"--baud", 0, 4},           {"--fw-version", 0, 65535}, {"--firmware-length", 0, 512}, {"--param-length", 0, 60},
            {"--sensor-type", INT32_MIN, INT32_MAX}, {"--hw-type", INT32_MIN, INT32_MAX},
            {"--pixels", 16, 16384},      {"--adc", 2, 32767},        {"--serial", 0, 65535},
            {"--service-code", 0, 65535}, {"--trigger-ms", 1, 3600000}, {"--seed", 0, UINT32_MAX},
        };
        long long n = 0;
        bool isNumeric = false;
        for (const NumOpt &no : numeric) {
            if (arg != no.name)
                continue;
            isNumeric = true;
            // For example, "--baud 7" gives "option --baud: '7' is not a whole number from 0 to
            // 4".
            if (!toLong(value.c_str(), no.lo, no.hi, n)) {
                error = "option " + arg + ": '" + value + "' is not a whole number from " + std::to_string(no.lo) +
                        " to " + std::to_string(no.hi);
                return CliResult::Error;
            }
        }
        if (isNumeric) {
            if (arg == "--tcp") o.tcpPort = int(n);
            else if (arg == "--baud") o.baudIndex = int(n);
            else if (arg == "--fw-version") o.identity.fwVersion = uint16_t(n);
            else if (arg == "--firmware-length") o.identity.firmwareLength = uint16_t(n);
            else if (arg == "--param-length") o.identity.paramLength = uint16_t(n);
            else if (arg == "--sensor-type") o.identity.sensorType = int32_t(n);
            else if (arg == "--hw-type") o.identity.hwType = int32_t(n);
            else if (arg == "--pixels") o.identity.pixels = uint16_t(n);
            else if (arg == "--adc") o.identity.adc = uint16_t(n);
            else if (arg == "--serial") o.identity.serial = uint16_t(n);
            else if (arg == "--service-code") o.serviceCode = uint16_t(n);
            else if (arg == "--trigger-ms") o.triggerMs = unsigned(n);
            else if (arg == "--seed") o.seed = uint32_t(n);
            // Numeric options are finished here; the chain below sees text options only.
            continue;
        }
        if (arg == "--bind") {
            if (value.empty()) { error = "option --bind needs an address"; return CliResult::Error; }
            o.bindAddress = value;
        } else if (arg == "--pty") {
            // An empty path has to be refused, since an empty ptyPath means "no pty" in the check
            // at the end.
            if (value.empty()) { error = "option --pty needs a path"; return CliResult::Error; }
            o.ptyPath = value;
        } else if (arg == "--firmware") {
            // Counts bytes, not characters, so a UTF-8 letter outside ASCII takes two or more of
            // the 72. An empty text is accepted. The limit equals kFirmwareTextSize, beyond which
            // the device would cut the text.
            if (value.size() > 72) {
                error = "option --firmware: the text has " + std::to_string(value.size()) + " bytes, at most 72 fit";
                return CliResult::Error;
            }
            o.identity.firmware = value;
        } else if (arg == "--motion") {
            // The words must match exactly, in lower case.
            if (value == "static") o.motion = Motion::Static;
            else if (value == "sweep") o.motion = Motion::Sweep;
            else { error = "option --motion: '" + value + "' is not static or sweep"; return CliResult::Error; }
        } else if (arg == "--state-dir") {
            if (value.empty()) { error = "option --state-dir needs a directory"; return CliResult::Error; }
            o.stateDir = value;
        } else if (arg == "--log") {
            if (value.empty()) { error = "option --log needs a file name"; return CliResult::Error; }
            o.logFile = value;
        } else if (arg == "--fault") {
            Fault f;
            std::string why;
            // parseFault explains the mistake in why; the option name is put in front, so the
            // message reads like the others.
            if (!parseFault(value, f, why)) {
                error = "option --fault: " + why;
                return CliResult::Error;
            }
            // Reached after a successful parse only, so the list holds complete faults, in the
            // order of the command line.
            o.faults.push_back(f);
        }
    }
    // Can be decided only after the loop, because --pty may follow --no-tcp. Port 0 passes, as it
    // still opens a server.
    if (o.tcpPort < 0 && o.ptyPath.empty()) {
        error = "--no-tcp without --pty leaves no way to reach the sensor";
        return CliResult::Error;
    }
    return CliResult::Run;
}

} // namespace lcxsim
