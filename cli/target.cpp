// Target syntax: tcp:HOST[:PORT] and serial:PORT[@BAUD].
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "pilot.h"

namespace {

// Nine digits at most keep strtol within a 32-bit long. Blanks and signs, which strtol would
// accept, are refused, as is an empty text.
bool AllDigits(const std::string &s)
{
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

bool StartsWithNoCase(const std::string &s, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

// Starts from a fresh Target, so parts not named in the text, such as port or baud rate, keep that
// type's defaults. After a false return t may be partly filled; only error is meant for use.
bool ParseTarget(const std::string &text, Target &t, std::string &error)
{
    t = Target();
    t.text = text;
    if (StartsWithNoCase(text, "tcp:")) {
        std::string rest = text.substr(4);
        t.tcp = true;
        // A URL's form would make "//host" the host name.
        if (rest.compare(0, 2, "//") == 0) {
            error = "target " + text + ": write tcp:HOST[:PORT], without //";
            return false;
        }
        std::string portText;
        // tcp:[::1]:5000 gives host ::1 and port 5000. Without brackets the last colon separates
        // the port, so an IPv6 address needs them.
        if (!rest.empty() && rest[0] == '[') {  // [IPv6]:port
            const size_t close = rest.find(']');
            if (close == std::string::npos) {
                error = "target " + text + ": missing ']' after the IPv6 address";
                return false;
            }
            t.host = rest.substr(1, close - 1);
            if (close + 1 < rest.size()) {
                if (rest[close + 1] != ':') {
                    error = "target " + text + ": expected ':PORT' after ']'";
                    return false;
                }
                portText = rest.substr(close + 2);
                // A colon with nothing after it must not pass as "no port given"; the x is no
                // digit, so the range check below refuses it.
                if (portText.empty()) portText = "x";
            }
        } else {
            const size_t colon = rest.rfind(':');
            if (colon != std::string::npos) {
                t.host = rest.substr(0, colon);
                portText = rest.substr(colon + 1);
                if (portText.empty()) portText = "x";
            } else {
                t.host = rest;
            }
        }
        if (t.host.empty()) {
            error = "target " + text + ": no host after tcp:";
            return false;
        }
        for (char c : t.host)
            if (std::isspace((unsigned char)c)) {
                error = "target " + text + ": blank in the host name";
                return false;
            }
        if (!portText.empty()) {
            const long p = AllDigits(portText) ? std::strtol(portText.c_str(), nullptr, 10) : -1;
            if (p < 1 || p > 65535) {
                error = "target " + text + ": the port must be a number from 1 to 65535";
                return false;
            }
            t.port = int(p);
        }
        return true;
    }
    if (StartsWithNoCase(text, "serial:")) {
        std::string rest = text.substr(7);
        // The last '@' counts, since a device path may hold one itself: /dev/a@b@9600 is device
        // /dev/a@b at 9600. Such a path needs its rate written out, or b would be taken for the
        // rate.
        const size_t at = rest.rfind('@');
        if (at != std::string::npos) {
            static const long kRates[5] = {9600, 19200, 38400, 57600, 115200};
            const std::string baud = rest.substr(at + 1);
            const long b = AllDigits(baud) ? std::strtol(baud.c_str(), nullptr, 10) : -1;
            t.baudIndex = -1;
            // The index, not the rate, is stored: 57600 gives 3. TargetFileName turns it back with
            // its own table, so both must keep the same order.
            for (int i = 0; i < 5; i++)
                if (kRates[i] == b) t.baudIndex = i;
            if (t.baudIndex < 0) {
                error = "target " + text + ": the baud rate must be 9600, 19200, 38400, 57600 or 115200";
                return false;
            }
            rest = rest.substr(0, at);
        }
        if (rest.empty()) {
            error = "target " + text + ": no port after serial:";
            return false;
        }
        // A name with a slash is a device path even if it starts with COM. comPort stays above 0
        // for a COM port, which is how OpenLink and TargetFileName tell it from a device.
        if (StartsWithNoCase(rest, "COM") && rest.find('/') == std::string::npos) {
            const std::string n = rest.substr(3);
            const long port = AllDigits(n) ? std::strtol(n.c_str(), nullptr, 10) : -1;
            if (port < 1 || port > 256) {
                error = "target " + text + ": COM ports are COM1 to COM256";
                return false;
            }
            t.comPort = int(port);
            return true;
        }
        if (rest.find('/') == std::string::npos) {
            error = "target " + text + ": the port must be COMn or a device path such as /dev/ttyUSB0";
            return false;
        }
        if (rest.size() >= 260) {
            error = "target " + text + ": device path too long";
            return false;
        }
        t.device = rest;
        return true;
    }
    error = "unknown target '" + text + "' (expected tcp:HOST[:PORT] or serial:PORT[@BAUD])";
    return false;
}

namespace {

// One part of a file name: letters, digits, '.' and '-' as they are, the
// separator most common in the part (':' of an IPv6 address, '/' of a device
// path) as '_', every other byte as %XX. Distinct parts give distinct names.
std::string NamePart(const std::string &s, char common)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '.' || c == '-') {
            out += char(c);
        } else if (c == (unsigned char)common) {
            // An underscore in the part itself becomes %5F and a percent sign %25, so neither can
            // be mistaken for a replaced separator or an escape.
            out += '_';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Builds the name from the parsed parts, so serial:com3 and serial:COM3 share one: serial-COM3.
// tcp:[::1]:5000 becomes tcp-__1-5000. A text that does not parse is encoded whole.
std::string TargetFileName(const std::string &text)
{
    Target t;
    std::string error;
    if (!ParseTarget(text, t, error)) return NamePart(text, ':');
    if (t.tcp) return "tcp-" + NamePart(t.host, ':') + "-" + std::to_string(t.port);  // the port always ends it
    std::string out = "serial-" + (t.comPort > 0 ? "COM" + std::to_string(t.comPort) : NamePart(t.device, '/'));
    static const long kRates[5] = {9600, 19200, 38400, 57600, 115200};
    // The rate is added only if the text names one, so COM3 and COM3@9600 get different names
    // whatever the default rate is. A serial target that parsed with an '@' always ends in a rate.
    if (text.rfind('@') != std::string::npos && t.baudIndex >= 0 && t.baudIndex < 5)
        out += "@" + std::to_string(kRates[t.baudIndex]);  // a device's own '@' is %40
    return out;
}
