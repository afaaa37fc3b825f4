// The change journal: its line format and the one append routine that the
// window program and lcx-pilot share.
#include "journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "append.h"
#include "globals.h"
#include "gui/gui.h"
#include "util.h"

const char kJournalFile[] = "LCX-Journal.tsv";
// The column order is fixed here, in JournalLine and in JournalParseLine; a change in one needs
// the same change in the others.
const char kJournalHeader[] =
    "Time\tProgram\tVersion\tSerial number\tFirmware\tTarget\tField\tOld value\tNew value\tOutcome";

const char *journal_program = "Q-VOR-LCX-Pilot";
int journal_by_caller = 0;
// Called with a message when an append fails; while it is null, the failure shows only in
// JournalWrite's return value.
void (*journal_failed_hook)(const char *text) = nullptr;
KnownSet known_ram, known_ee;
long long journal_connected_at = 0;

static const char kVersion[] = "4.0.0";
// Indexed by the outcome number, so the order must match the outcome constants.
static const char *const kOutcomes[] = {"verified", "sent", "failed"};
enum { kColumns = 10 };

// ---- format ------------------------------------------------------------------------------

std::string JournalEscape(const std::string &value)
{
    // Keeps each entry on one line with a fixed number of tabs: a tab inside a value becomes a
    // backslash and the letter t. The backslash itself is doubled, so that JournalUnescape can
    // restore the value exactly.
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string JournalUnescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char n = text[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian) and back.
static long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so that the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. For 1970-01-01 the year is 1969, era 4, year of era 369
    // and day of year 306, which gives 584388 + 135080 - 719468 = 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

static void CivilFromDays(long long z, long long *y, unsigned *m, unsigned *d)
{
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative day numbers, where C++
    // would round toward zero.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (long long)yoe + era * 400 + (*m <= 2);
}

std::string JournalTimeText(long long epochSeconds, int utcOffsetSeconds)
{
    const long long local = epochSeconds + utcOffsetSeconds;
    long long days = local / 86400, rest = local % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest: -1 becomes day -1
    // with 86399 seconds, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    long long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    // The sign is printed separately, because an offset of -1800 has zero whole hours and would
    // lose it. It appears as -00:30.
    const int off = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    char text[64];
    snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d", y, m, d, rest / 3600,
             rest / 60 % 60, rest % 60, utcOffsetSeconds < 0 ? '-' : '+', off / 3600, off / 60 % 60);
    return text;
}

bool JournalTimeParse(const std::string &text, long long *epochSeconds)
{
    int y, mo, d, h, mi, s, oh, om;
    char sign;
    int used = 0;
    // %n does not count toward the nine fields. It stores how many characters were read, and
    // comparing that with the length rejects trailing text. Second 60 is let through for leap
    // seconds.
    if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &sign, &oh, &om,
               &used) != 9 ||
        (size_t)used != text.size() || (sign != '+' && sign != '-') || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        h > 23 || mi > 59 || s > 60)
        return false;
    // The text holds local time, so the offset is subtracted: 12:00:00+02:00 is 10:00:00 UTC.
    const long long offset = (sign == '-' ? -1 : 1) * (oh * 3600LL + om * 60LL);
    *epochSeconds = DaysFromCivil(y, (unsigned)mo, (unsigned)d) * 86400 + h * 3600LL + mi * 60LL + s - offset;
    return true;
}

std::string JournalLine(const JournalEntry &e)
{
    const std::string *cols[kColumns] = {&e.time,   &e.program, &e.version,  &e.serial,   &e.firmware,
                                         &e.target, &e.field,   &e.oldValue, &e.newValue, &e.outcome};
    std::string line;
    for (int i = 0; i < kColumns; i++) {
        if (i) line += '\t';
        line += JournalEscape(*cols[i]);
    }
    return line + "\n";
}

bool JournalParseLine(const std::string &raw, JournalEntry &e)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == kJournalHeader) return false;
    std::vector<std::string> cols;
    size_t start = 0;
    // Splits at real tabs first and unescapes each column afterwards; the other way round, a tab
    // inside a value would start a new column. Empty columns are kept.
    for (;;) {
        const size_t tab = line.find('\t', start);
        cols.push_back(JournalUnescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (cols.size() != kColumns) return false;
    long long t;
    // The parsed time serves only as a check; the entry keeps the text.
    if (!JournalTimeParse(cols[0], &t)) return false;
    e = {cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6], cols[7], cols[8], cols[9]};
    return true;
}

std::vector<JournalEntry> JournalParse(const std::string &text, int *skipped)
{
    std::vector<JournalEntry> out;
    int bad = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // A last line without a line feed is still read.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        JournalEntry e;
        // The header and empty lines also give false, but they are not counted as skipped.
        if (JournalParseLine(line, e))
            out.push_back(e);
        else if (!line.empty() && line != kJournalHeader)
            bad++;
        start = nl + 1;
    }
    if (skipped) *skipped = bad;
    return out;
}

std::vector<JournalEntry> JournalSelect(const std::vector<JournalEntry> &all, const std::string &serial)
{
    std::vector<JournalEntry> out;
    // Entries are appended as they happen, so walking backwards puts the latest first. An empty
    // serial selects all of them.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (serial.empty() || it->serial == serial) out.push_back(*it);
    return out;
}

// ---- routines --------------------------------------------------------------------------------

std::string JournalPath(void)
{
    if (!proj_dir[0]) return "";
    char path[260];
    if (MakePathname(proj_dir, kJournalFile, path) < 0) return "";
    return path;
}

// The firmware text is single-byte; the journal is UTF-8.
static std::string Latin1ToUtf8Text(const char *s)
{
    std::string out;
    for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
        if (*p < 0x80) {
            out += (char)*p;
        } else {
            // A character from 0x80 up becomes two bytes: 0xE9 turns into 0xC3 0xA9.
            out += (char)(0xC0 | (*p >> 6));
            out += (char)(0x80 | (*p & 0x3F));
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
}

JournalEntry JournalMake(const char *target, const char *field, const std::string &oldValue,
                         const std::string &newValue, int outcome)
{
    int offset = 0;
    const long long now = WallClock(&offset);
    JournalEntry e;
    e.time = JournalTimeText(now, offset);
    e.program = journal_program;
    e.version = kVersion;
    e.serial = std::to_string((unsigned short)hwinfo.serialNo);
    e.firmware = Latin1ToUtf8Text(szFirmwareVersion);
    e.target = target;
    e.field = field;
    e.oldValue = oldValue;
    e.newValue = newValue;
    // An outcome outside 0 to 2 is recorded as failed instead of reading past the table.
    e.outcome = kOutcomes[outcome >= 0 && outcome <= 2 ? outcome : JOURNAL_FAILED];
    return e;
}

// Returns 1 when written, 0 when there is nothing to write or no directory is set, and -1 when the
// append failed.
int JournalWrite(const std::vector<JournalEntry> &entries)
{
    if (entries.empty()) return 0;
    const std::string path = JournalPath();
    if (path.empty()) return 0;
    std::string bytes;
    long size = 0;
    // A new or empty file gets the column header first, in the same append as the entries.
    if (GetFileInfo(path.c_str(), &size) != 1 || size == 0) bytes = std::string(kJournalHeader) + "\n";
    for (const JournalEntry &e : entries) bytes += JournalLine(e);
    std::string error;
    if (AppendWholeToFile(path.c_str(), bytes.data(), (long)bytes.size(), error) == 0) return 1;
    if (journal_failed_hook) {
        const std::string text = "CHANGE JOURNAL NOT WRITTEN (" + path + ": " + error + ")";
        journal_failed_hook(text.c_str());
    }
    return -1;
}

// With a previous set, only fields whose value changed are recorded. A null before means the old
// values are unknown, so all fields are recorded with an empty old value.
void JournalParaEntries(const char *target, const ParaSet *before, const ParaSet &after, int outcome,
                        std::vector<JournalEntry> &out)
{
    for (int i = 0; i < ParaFieldCount(); i++) {
        const long n = ParaFieldValue(after, i);
        if (before && ParaFieldValue(*before, i) == n) continue;
        out.push_back(JournalMake(target, ParaFieldKey(i), before ? std::to_string(ParaFieldValue(*before, i)) : "",
                                  std::to_string(n), outcome));
    }
}

// Targets other than EEPROM, DATFILE included, share the RAM set. The reference lets callers
// update the set in place.
KnownSet &KnownFor(unsigned short tgt) { return tgt == EEPROM ? known_ee : known_ram; }

// Marks both sets as invalid without clearing their contents, so check valid before using them. It
// also restarts the connection time.
void ForgetKnownSets(void)
{
    known_ram.valid = known_ee.valid = 0;
    int offset;
    journal_connected_at = WallClock(&offset);
}
