// lcx-pilot publish: its command line, checked before any sensor or broker
// is touched, and the password taken from a file or the environment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "nodesys.h"
#include "pilot.h"
#include "publish.h"

// Turns the publish command line into a NodeOptions and hands it to RunNode, whose exit code
// becomes the command's own. PublishMain walks the arguments once: ParseBroker splits the broker
// URL, ParseTarget checks the targets, and number options are range-checked where they are read.
// Checks that need several options together wait until the loop is over, so options may come in
// any order. The password is read last, from the file or else from the environment. A problem
// found on the way ends through Usage, before RunNode is called.
const char kPublishPasswordEnv[] = "LCX_MQTT_PASSWORD";

const char kPublishSummary[] = "a line's sensors on an MQTT broker (Sparkplug B edge node)";

const char kPublishHelp[] =
    "Usage: lcx-pilot publish TARGET... --broker mqtt://HOST[:PORT] --group G [--node N]\n"
    "           [--interval S] [--deadband PIXELS] [--tls [--cafile F]]\n"
    "           [--username U [--password-file F]] [--allow-writes] [--keep N]\n\n"
    "Runs as a Sparkplug B edge node until Ctrl+C or SIGTERM: every sensor is a\n"
    "device named by its serial number, born (DBIRTH) with its identity, link,\n"
    "calibration header and both parameter sets, then publishing its measured\n"
    "values by exception (DDATA). Topics spBv1.0/G/{NBIRTH,NDEATH,DBIRTH,DDATA,\n"
    "DDEATH}/N[/SERIAL]; the NDEATH is the session's will. A sensor that stops\n"
    "answering gets DDEATH and is reconnected in the background; the broker is\n"
    "reconnected with back-off, and node and devices are born again.\n\n"
    "  --broker URL       mqtt://HOST[:PORT] (port 1883), mqtts://HOST[:PORT] (TLS, 8883)\n"
    "  --group G          Sparkplug group id\n"
    "  --node N           edge node id (default: the host name)\n"
    "  --interval S       every metric at least every S seconds (default 10)\n"
    "  --deadband PIXELS  publish a pixel value when it moved by more (default 0:\n"
    "                     every change)\n"
    "  --tls              TLS to the broker; --cafile F the CA certificate(s) to\n"
    "                     trust (default: the system's)\n"
    "  --username U       broker user; the password comes from --password-file F\n"
    "                     (its first line) or the environment variable\n"
    "                     LCX_MQTT_PASSWORD, never from the command line\n"
    "  --allow-writes     carry out parameter writes from the broker (DCMD metrics\n"
    "                     Parameters/RAM/KEY, Parameters/EEPROM/KEY) as params set\n"
    "                     does; without it they are refused\n"
    "  --keep N           measurements kept per sensor while the broker is away,\n"
    "                     sent again as historical values (default 1000)\n\n"
    "Examples:\n"
    "  lcx-pilot publish tcp:10.0.0.11 tcp:10.0.0.12 --broker mqtt://scada.local --group line1\n"
    "  LCX_MQTT_PASSWORD=... lcx-pilot publish serial:COM3 --broker mqtts://broker:8883 --tls \\\n"
    "      --cafile /etc/ssl/plant-ca.pem --username line1 --group plant --node line1\n";

namespace {

// ---- command line ----------------------------------------------------------------------------------

int Usage(const std::string &what)
{
    // Goes to stderr and gives exit code 2, so that a caller can report and leave in one
    // statement: return Usage(...).
    std::fprintf(stderr, "lcx-pilot: %s\nTry 'lcx-pilot publish --help'.\n", what.c_str());
    return 2;
}

bool ParseBroker(const std::string &url, NodeOptions &o, std::string &error)
{
    std::string rest;
    if (url.compare(0, 7, "mqtt://") == 0) {
        rest = url.substr(7);
        o.port = 1883;
    } else if (url.compare(0, 8, "mqtts://") == 0) {
        rest = url.substr(8);
        o.port = 8883;
        o.tls = true;
    } else {
        error = "--broker takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not '" + url + "'";
        return false;
    }
    // One closing slash is forgiven. A second one stays in the host or the port and is refused by
    // the checks below.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host = rest, port;
    // An IPv6 address has colons of its own, so it must stand in brackets; only a colon right
    // after the ] starts the port. In "[::1]:8883" the ] is at 4, the host is the 3 characters
    // from 1 on, and the port starts at 6.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = "--broker: unclosed [ in '" + url + "'";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                error = "--broker: bad address '" + url + "'";
                return false;
            }
            port = rest.substr(close + 2);
        }
    } else if (rest.find(':') != std::string::npos) {
        host = rest.substr(0, rest.find(':'));
        port = rest.substr(rest.find(':') + 1);
    }
    if (host.empty() || host.find_first_of("/@ ") != std::string::npos) {
        error = "--broker: no host in '" + url + "'";
        return false;
    }
    // "host:" leaves port empty but ends in a colon: that is an error, not the default port. rest
    // cannot be empty here, because host is not.
    if (!port.empty() || rest.back() == ':') {
        char *end = nullptr;
        const long p = std::strtol(port.c_str(), &end, 10);
        // *end refuses trailing text such as "1883x". A number too large for long comes back from
        // strtol as its limit and fails the range check.
        if (port.empty() || *end || p < 1 || p > 65535) {
            error = "--broker: the port must be 1 to 65535 in '" + url + "'";
            return false;
        }
        o.port = int(p);
    }
    o.host = host;
    o.url = url;
    return true;
}

// Only the first line counts, without its line end. An empty file gives an empty password and
// still succeeds; false means only that the file could not be opened.
bool ReadPasswordFile(const std::string &path, std::string &password, std::string &error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read the password file " + path;
        return false;
    }
    std::getline(f, password);
    // The file is read as binary, so a line ended by CR LF still carries its CR here; left in, it
    // would become part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

// The default node id. '/', '+' and '#' may not stand in an id, and dots are replaced as well:
// "press.local" becomes "press_local". Without a host name it is "lcx-node".
std::string HostName(void)
{
    std::string s;
    if (!lcxsys::HostName(s) || s.empty()) return "lcx-node";
    for (char &c : s)
        if (c == '/' || c == '+' || c == '#' || c == '.') c = '_';
    return s;
}

}  // namespace

int PublishMain(int argc, char **argv)
{
    NodeOptions o;
    std::string passwordFile;
    bool haveBroker = false;
    for (int i = 2; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf("%s", kPublishHelp);
            return 0;
        }
        if (a == "--tls") {
            o.tls = true;
            continue;
        }
        if (a == "--allow-writes") {
            o.allowWrites = true;
            continue;
        }
        // Caught before the unknown-option check, so that the user learns where a password may
        // come from. "--password-file" does not match: its eleventh character is '-', not '='.
        if (a == "--password" || a.compare(0, 11, "--password=") == 0)
            return Usage("a password is not taken on the command line (others can read it there); use "
                         "--password-file FILE or the environment variable LCX_MQTT_PASSWORD");
        if (a.empty() || a[0] != '-') {
            // t serves only to check the target. The text itself is kept, because Node::Spawn
            // passes it on to the sensor process.
            Target t;
            std::string error;
            if (!ParseTarget(a, t, error)) return Usage(error);
            for (const std::string &seen : o.targets)
                if (seen == a) return Usage("target " + a + " given twice");
            o.targets.push_back(a);
            continue;
        }
        static const char *const kWithValue[] = {"--broker", "--cafile", "--username", "--password-file", "--group",
                                                 "--node",   "--interval", "--deadband", "--keep"};
        // Looked up before the value is, so a mistyped last option is reported as unknown and not
        // as lacking a value.
        bool known = false;
        for (const char *k : kWithValue) known = known || a == k;
        if (!known) return Usage("unknown option '" + a + "' for publish");
        if (i + 1 >= argc) return Usage("option " + a + " needs a value");
        const std::string v = argv[++i];
        char *end = nullptr;
        if (a == "--broker") {
            std::string error;
            if (!ParseBroker(v, o, error)) return Usage(error);
            haveBroker = true;
        } else if (a == "--cafile") {
            o.cafile = v;
        } else if (a == "--username") {
            o.username = v;
        } else if (a == "--password-file") {
            passwordFile = v;
        } else if (a == "--group") {
            o.group = v;
        } else if (a == "--node") {
            o.node = v;
        } else if (a == "--interval") {
            o.interval = std::strtod(v.c_str(), &end);
            // The range is written as a negated "inside" test because strtod also accepts "nan":
            // each comparison with it is false, so the negation refuses it. The empty text needs
            // its own test, since there *end is already the terminator.
            if (v.empty() || *end || !(o.interval >= 0.1 && o.interval <= 3600))
                return Usage("--interval takes 0.1 to 3600 seconds");
        } else if (a == "--deadband") {
            o.deadband = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(o.deadband >= 0 && o.deadband <= 16384))
                return Usage("--deadband takes 0 to 16384 pixels");
        } else if (a == "--keep") {
            o.keep = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || o.keep < 0 || o.keep > 100000) return Usage("--keep takes 0 to 100000");
        }
    }
    if (o.targets.empty()) return Usage("publish needs a TARGET");
    if (!haveBroker) return Usage("publish needs --broker mqtt://HOST[:PORT]");
    if (o.group.empty()) return Usage("publish needs --group G");
    // Filled in before the id checks below, so the host name has to pass ValidSpId too.
    if (o.node.empty()) o.node = HostName();
    if (!ValidSpId(o.group)) return Usage("--group: an id is UTF-8 text without '/', '+' or '#'");
    if (!ValidSpId(o.node)) return Usage("--node: an id is UTF-8 text without '/', '+' or '#'");
    if (!o.cafile.empty() && !o.tls) return Usage("--cafile needs --tls (or an mqtts:// broker)");
    // Found out here, an unreadable file is a plain usage error before any sensor process has been
    // started.
    if (!o.cafile.empty() && access(o.cafile.c_str(), R_OK) != 0) return Usage("cannot read the CA file " + o.cafile);
    if (!passwordFile.empty() && o.username.empty()) return Usage("--password-file needs --username");
    if (!passwordFile.empty()) {
        std::string error;
        if (!ReadPasswordFile(passwordFile, o.password, error)) return Usage(error);
        // Kept apart from the text, so that an empty password can be told from none at all:
        // without it Node::Setup gives the library a null password.
        o.havePassword = true;
    } else if (const char *env = std::getenv(kPublishPasswordEnv)) {
        // The file wins over the environment. A variable that is set without --username is left
        // unused and is no error, unlike --password-file.
        if (!o.username.empty()) {
            o.password = env;
            o.havePassword = true;
        }
    }
    // Line by line even into a pipe or file, where stdout would otherwise be fully buffered. It
    // has to come before the first output on the stream.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunNode(o);
}
