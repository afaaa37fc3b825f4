/*
 * Translates faults between their text form and the Fault struct, and decides which fault hits a
 * request. Text such as "order=1,kind=late,delay=500" goes through parseFault(), and faultText()
 * writes the same notation back. Both rely on the kKinds table for the names and for which value
 * key belongs to which kind. FaultTable::match() keeps a counter per fault, so its result depends
 * on the requests seen before.
 */
#include "faults.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lcxsim {

namespace {

// A new kind needs a row here to be accepted by parseFault() and printed under its own name, and a
// default in faultDefault() if it takes a value.
struct KindInfo {
    FaultKind kind;
    const char *name;
    const char *valueKey; // key of the kind's value, nullptr if it has none
};

const KindInfo kKinds[] = {
    {FaultKind::NoReply, "noreply", nullptr},   {FaultKind::Late, "late", "delay"},
    {FaultKind::HeaderCrc, "hdrcrc", nullptr},  {FaultKind::DataCrc, "datacrc", nullptr},
    {FaultKind::Short, "short", "keep"},        {FaultKind::Error, "error", "word"},
    {FaultKind::Garbage, "garbage", "count"},   {FaultKind::Close, "close", "keep"},
    {FaultKind::Flood, "flood", "count"},       {FaultKind::Unasked, "unasked", "count"},
    {FaultKind::Alter, "alter", "field"},
};

const KindInfo &info(FaultKind k)
{
    for (const KindInfo &i : kKinds)
        if (i.kind == k)
            return i;
    // Only reached for a kind without a row; the reference returned has to refer to something.
    return kKinds[0];
}

// Leaves out untouched on failure. Base 0 also takes hexadecimal and octal, so "0x10" is 16 and
// "010" is 8.
bool parseNumber(const std::string &s, long lo, long hi, long &out)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 0);
    // A character left over after the number, as in "12a", is an error too.
    if (errno || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

// Used when a fault carries no value of its own. len is the reply's data length without the 8
// header bytes: for 28 bytes, Short keeps 14 data bytes and Close sends 18 of the frame's 36.
int faultDefault(FaultKind k, uint16_t len)
{
    switch (k) {
    case FaultKind::Late: return 2500;
    case FaultKind::Error: return 2;
    case FaultKind::Garbage: return 5;
    case FaultKind::Flood: return 2000;
    case FaultKind::Unasked: return 1;
    case FaultKind::Alter: return 20;
    case FaultKind::Short: return len / 2;
    case FaultKind::Close: return (8 + len) / 2;
    default: return 0;
    }
}

// Items may come in any order, and a repeated key overrides the earlier one. out is written only
// on success.
bool parseFault(const std::string &text, Fault &out, std::string &error)
{
    Fault f;
    bool haveKind = false;
    std::string valueKey;
    long value = -1;
    size_t pos = 0;
    // The "<=" lets an empty last item through to the check below, so empty text and a trailing
    // comma are reported as errors.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(pos, comma - pos);
        pos = comma + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "fault item '" + item + "' is not key=value";
            return false;
        }
        const std::string key = item.substr(0, eq), val = item.substr(eq + 1);
        long n = 0;
        if (key == "order") {
            if (val == "any" || val == "*")
                f.order = -1;
            else if (parseNumber(val, 0, 255, n))
                f.order = int(n);
            else {
                error = "fault order '" + val + "' is not 0..255 or any";
                return false;
            }
        } else if (key == "kind") {
            bool found = false;
            for (const KindInfo &i : kKinds)
                if (val == i.name) {
                    f.kind = i.kind;
                    found = true;
                }
            if (!found) {
                error = "unknown fault kind '" + val +
                        "' (noreply, late, hdrcrc, datacrc, short, error, garbage, close, flood, unasked, alter)";
                return false;
            }
            haveKind = true;
        } else if (key == "mode") {
            if (val == "once")
                f.mode = FaultMode::Once;
            else if (val == "always")
                f.mode = FaultMode::Always;
            else if (val.rfind("every:", 0) == 0 && parseNumber(val.substr(6), 1, 1000000, n)) {
                // The lower bound of 1 matters: match() divides by this number.
                f.mode = FaultMode::Every;
                f.every = unsigned(n);
            } else {
                error = "fault mode '" + val + "' is not once, always or every:N (N >= 1)";
                return false;
            }
        } else if (key == "delay" || key == "keep" || key == "word" || key == "count" || key == "field") {
            // A field has to be an even number from 0 to 54; the other keys take the full 16-bit
            // range.
            if (!parseNumber(val, 0, 65535, n) || (key == "field" && (n > 54 || n % 2))) {
                error = "fault " + key + " '" + val + "' is not 0..65535";
                return false;
            }
            // Only remembered here, since the kind it must fit may follow later, as in
            // "delay=500,kind=late".
            valueKey = key;
            value = n;
        } else {
            error = "unknown fault key '" + key + "' (order, kind, mode, delay, keep, word, count, field)";
            return false;
        }
        if (comma == text.size())
            break;
    }
    if (!haveKind) {
        error = "fault '" + text + "' names no kind";
        return false;
    }
    if (!valueKey.empty()) {
        const char *k = info(f.kind).valueKey;
        // The null test has to come first, because a std::string must not be compared with a null
        // pointer.
        if (!k || valueKey != k) {
            error = "fault kind " + std::string(info(f.kind).name) + " takes " +
                    (k ? std::string(k) + "=N" : std::string("no value")) + ", not " + valueKey;
            return false;
        }
        f.value = int(value);
    }
    out = f;
    return true;
}

std::string faultText(const Fault &f)
{
    const KindInfo &i = info(f.kind);
    std::string s = "order=" + (f.order < 0 ? std::string("any") : std::to_string(f.order)) + ",kind=" + i.name;
    s += f.mode == FaultMode::Once ? ",mode=once"
         : f.mode == FaultMode::Every ? ",mode=every:" + std::to_string(f.every)
                                      : ",mode=always";
    // A negative value means the default applies, so it is left out and the text parses back to
    // the same meaning.
    if (i.valueKey && f.value >= 0)
        s += std::string(",") + i.valueKey + "=" + std::to_string(f.value);
    return s;
}

// The result points into entries_ and is valid only until the table is changed; the engine keeps
// its mutex locked while using it.
const Fault *FaultTable::match(uint8_t order)
{
    const Fault *fired = nullptr;
    for (Entry &e : entries_) {
        if (e.fault.order >= 0 && e.fault.order != order)
            continue;
        // Counted even if an earlier entry has already fired. A "once" fault listed behind an
        // "always" fault for the same order therefore uses up its one chance without taking
        // effect, while "every:3" stays in step and is due on requests 3, 6 and 9.
        ++e.seen;
        const bool fires = e.fault.mode == FaultMode::Always || (e.fault.mode == FaultMode::Once && e.seen == 1) ||
                           (e.fault.mode == FaultMode::Every && e.seen % e.fault.every == 0);
        if (fires && !fired)
            fired = &e.fault;
    }
    return fired;
}

} // namespace lcxsim
