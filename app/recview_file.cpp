// Recorder file reader: header lines 1 to 8, then one sample line each.
#include "recview_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Points into the caller's text and copies nothing, so it stays valid only as long as that text
// does. There is no terminating zero after the line, which is why its readers go by len.
struct Line {
    const char *p;
    int len;      // without the line end
    bool ended;   // a line end followed
};

// The next line of text at *pos (LF or CR LF); false at the end of the text.
bool NextLine(const char *text, long length, long *pos, Line *out)
{
    if (*pos >= length) return false;
    const char *start = text + *pos;
    const char *nl = (const char *)memchr(start, '\n', (size_t)(length - *pos));
    long len = nl ? (long)(nl - start) : length - *pos;
    out->ended = nl != nullptr;
    *pos += len + (nl ? 1 : 0);
    // *pos has already moved past the whole line, so dropping the CR shortens only what the caller
    // sees: "12\r\n" advances four bytes and gives len 2.
    if (len > 0 && start[len - 1] == '\r') len--;
    out->p = start;
    // Keeps len within an int. What lies beyond 100000 bytes is cut from the view, but *pos has
    // passed it, so the next call still starts at the next line.
    out->len = (int)(len > 100000 ? 100000 : len);
    return true;
}

bool StartsWith(const Line &l, const char *prefix)
{
    const size_t n = strlen(prefix);
    return (size_t)l.len >= n && memcmp(l.p, prefix, n) == 0;
}

// Skips leading spaces, which from_chars would refuse, and succeeds only if the number reaches
// exactly to end: "1.5" passes, "1.5x" and a blank field fail. from_chars reads a decimal point
// whatever the locale is.
bool ParseDouble(const char *p, const char *end, double *v)
{
    while (p < end && *p == ' ') p++;
    if (p == end) return false;
    const auto r = std::from_chars(p, end, *v);
    return r.ec == std::errc() && r.ptr == end;
}

// Like ParseDouble the number must fill the field, but spaces are refused. A minus sign is
// accepted, so callers check the range themselves; a number too large for long fails.
bool ParseLong(const char *p, const char *end, long *v)
{
    if (p == end) return false;
    const auto r = std::from_chars(p, end, *v);
    return r.ec == std::errc() && r.ptr == end;
}

// "HH:MM:SS" -> seconds of the day.
bool ParseClock(const char *p, int len, long *seconds)
{
    // The length has to be tested first, because p[2] and p[5] are read without any other bound.
    if (len != 8 || p[2] != ':' || p[5] != ':') return false;
    long h, m, s;
    if (!ParseLong(p, p + 2, &h) || !ParseLong(p + 3, p + 5, &m) || !ParseLong(p + 6, p + 8, &s)) return false;
    // "-1" also fits into two characters, hence the tests against 0. 01:02:03 passes and gives
    // 3600 + 120 + 3 = 3723.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    *seconds = h * 3600 + m * 60 + s;
    return true;
}

struct HeaderLine {
    const char *label;
    const char *name;  // for messages
};

// In file order: entry i is line i + 1, and the switch in ReadHeader uses the same index, so
// entries and cases must be changed together. The label includes the tab before the value; \xB5 is
// the micro sign as a single Latin-1 byte.
const HeaderLine kHeader[7] = {
    {"DATE:\t", "DATE:"},
    {"TIME:\t", "TIME:"},
    {"TIME-INCREMENT[s]:\t", "TIME-INCREMENT[s]:"},
    {"NUMBER OF SAMPLES:\t", "NUMBER OF SAMPLES:"},
    {"SLOPE-VALUE [\xB5m/pixel]:\t", "SLOPE-VALUE [\xB5m/pixel]:"},
    {"OBJECT-DISTANCE [mm]:\t", "OBJECT-DISTANCE [mm]:"},
    {"FIELD-SIZE [mm]:\t", "FIELD-SIZE [mm]:"},
};
const char kColumns[] = "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]";
const char *const kFieldNames[6] = {"TIME", "M-VALUE", "E-LEFT", "E-RIGHT", "EDGES", "M-VAL[mm]"};

// Records where and why reading ended and hands result back, so that a caller can leave in one
// statement: -1 for a damaged header, 0 when the samples read so far remain usable.
int Stop(RecFileData *d, int line, int result, const char *why)
{
    d->stopLine = line;
    snprintf(d->message, sizeof d->message, "Reading stopped at line %d: %s", line, why);
    return result;
}

// Returns 1 with *pos at the first sample line, or -1 through Stop. Values accepted before a
// failure stay in d->h.
int ReadHeader(const char *text, long length, long *pos, RecFileData *d)
{
    char why[160];
    Line l;
    for (int i = 0; i < 7; i++) {
        const int no = i + 1;
        if (!NextLine(text, length, pos, &l)) {
            if (i == 0) return Stop(d, 1, -1, "the file is empty, not a recorder file.");
            return Stop(d, no, -1, "the file ends inside the header (cut off).");
        }
        if (!StartsWith(l, kHeader[i].label)) {
            snprintf(why, sizeof why, "not a recorder file (\"%s\" expected).", kHeader[i].name);
            return Stop(d, no, -1, why);
        }
        const char *v = l.p + strlen(kHeader[i].label);
        const char *end = l.p + l.len;
        const int vlen = (int)(end - v);
        // A value without a line end may have lost its last digits (12 could be the start of
        // 1200), so it is refused even if it parses.
        bool ok = l.ended;
        switch (i) {
        case 0:
            ok = ok && vlen > 0 && vlen < (int)sizeof d->h.date;
            if (ok) snprintf(d->h.date, sizeof d->h.date, "%.*s", vlen, v);
            break;
        case 1: {
            long s;
            ok = ok && ParseClock(v, vlen, &s);
            if (ok) snprintf(d->h.time, sizeof d->h.time, "%.*s", vlen, v);
            break;
        }
        case 2: ok = ok && ParseDouble(v, end, &d->h.increment) && d->h.increment >= 0; break;
        case 3: ok = ok && ParseLong(v, end, &d->h.samples) && d->h.samples >= 0; break;
        case 4: ok = ok && ParseDouble(v, end, &d->h.slope); break;
        case 5: ok = ok && ParseDouble(v, end, &d->h.objectDist); break;
        case 6: ok = ok && ParseDouble(v, end, &d->h.fieldSize); break;
        }
        if (!ok) {
            if (!l.ended) return Stop(d, no, -1, "the file ends inside the header (cut off).");
            snprintf(why, sizeof why, "the value of \"%s\" is not valid.", kHeader[i].name);
            return Stop(d, no, -1, why);
        }
    }
    if (!NextLine(text, length, pos, &l)) return Stop(d, 8, -1, "the file ends inside the header (cut off).");
    // Compared as a whole, not split into fields: two tabs follow TIME here, while a sample line
    // has exactly six fields.
    if (l.len != (int)strlen(kColumns) || memcmp(l.p, kColumns, strlen(kColumns)) != 0 || !l.ended)
        return Stop(d, 8, -1, "the column names of a recorder file are missing.");
    return 1;
}

}  // namespace

int ParseRecorderText(const char *text, long length, RecFileData *d)
{
    // Only the header is cleared. The sample arrays keep old values, so entries from count on must
    // not be used.
    memset(&d->h, 0, sizeof d->h);
    d->count = 0;
    d->stopLine = 0;
    d->message[0] = 0;
    if (!text || length < 0) return Stop(d, 1, -1, "the file could not be read.");

    long pos = 0;
    if (ReadHeader(text, length, &pos, d) < 0) return -1;

    char why[160];
    Line l;
    int no = 8;
    long firstClock = 0, prevClock = 0, days = 0;
    while (NextLine(text, length, &pos, &l)) {
        no++;
        // Blank lines are skipped but have been counted in no, so a message still names the true
        // line of the file.
        if (l.len == 0) continue;
        if (!l.ended) return Stop(d, no, 0, "the line is cut off (no line end).");
        const char *f[6];
        int flen[6];
        int nf = 0;
        const char *p = l.p, *end = l.p + l.len;
        while (nf < 6) {
            const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
            f[nf] = p;
            flen[nf] = (int)((tab ? tab : end) - p);
            nf++;
            if (!tab) break;
            p = tab + 1;
        }
        // The split ends after six fields. If the sixth does not reach the line end, a further tab
        // followed it and the line has too many fields; f[5] is looked at only when it was set.
        if (nf < 6 || f[5] + flen[5] != end) {
            snprintf(why, sizeof why, "%s fields instead of 6, not a sample line.", nf < 6 ? "fewer" : "more");
            return Stop(d, no, 0, why);
        }
        long clock;
        if (!ParseClock(f[0], flen[0], &clock)) return Stop(d, no, 0, "field 1 (TIME) is not a time HH:MM:SS.");
        long ints[4];
        for (int k = 0; k < 4; k++) {
            if (!ParseLong(f[k + 1], f[k + 1] + flen[k + 1], &ints[k]) || ints[k] < 0 || ints[k] > 65535) {
                snprintf(why, sizeof why, "field %d (%s) is not a whole number 0-65535.", k + 2, kFieldNames[k + 1]);
                return Stop(d, no, 0, why);
            }
        }
        double mm;
        if (!ParseDouble(f[5], f[5] + flen[5], &mm))
            return Stop(d, no, 0, "field 6 (M-VAL[mm]) is not a number.");
        // Tested before the sample is stored, since count is also the index of the next free array
        // entry.
        if (d->count >= REC_MAX_SAMPLES) {
            snprintf(why, sizeof why, "more than %d samples, more than a recording holds.", (int)REC_MAX_SAMPLES);
            return Stop(d, no, 0, why);
        }
        // Setting both clocks at the first sample keeps it from being taken for a day change.
        if (d->count == 0) firstClock = prevClock = clock;
        if (clock < prevClock) days++;  // past midnight
        prevClock = clock;
        const int i = d->count++;
        // Example for a triggered recording: 23:59:58 is 86398 and the next stamp 00:00:01 is 1,
        // so days becomes 1 and the time is 1 + 86400 - 86398 = 3 seconds.
        d->t[i] = d->h.increment > 0 ? i * d->h.increment : (double)(clock + days * 86400 - firstClock);
        d->pixels[i] = (double)ints[0];
        d->mm[i] = mm;
    }
    return 1;
}

// Shows the number stated in the header beside the number actually read, so a recording that was
// cut short can be recognised.
void RecHeaderDisplayText(const RecFileData *d, char *out, int size)
{
    snprintf(out, (size_t)size,
             "DATE\t%s\nTIME\t%s\nTIME-INCREMENT [s]\t%g%s\nNUMBER OF SAMPLES\t%ld\nSAMPLES IN FILE\t%d\n"
             "SLOPE-VALUE [\xB5m/pixel]\t%g\nOBJECT-DISTANCE [mm]\t%g\nFIELD-SIZE [mm]\t%g\n",
             d->h.date, d->h.time, d->h.increment, d->h.increment > 0 ? "" : " (triggered)", d->h.samples,
             d->count, d->h.slope, d->h.objectDist, d->h.fieldSize);
}

// first counts from 0 and the text from 1: first 99 with 50 samples is shown as 100-149. A count
// of 0 gives a plain sentence instead of figures.
void FormatRangeStats(const ValueStats &s, int first, int unitMm, char *out, int size)
{
    if (s.count <= 0) {
        snprintf(out, (size_t)size, "no samples in the shown range");
        return;
    }
    if (unitMm)
        snprintf(out, (size_t)size,
                 "SAMPLES %ld (%d-%ld)   MEAN %.4f   STD-DEV %.4f   MIN %.3f   MAX %.3f   [mm]", s.count, first + 1,
                 first + s.count, s.mean, s.stddev, s.min, s.max);
    else
        snprintf(out, (size_t)size,
                 "SAMPLES %ld (%d-%ld)   MEAN %.2f   STD-DEV %.2f   MIN %.0f   MAX %.0f   [pixel]", s.count, first + 1,
                 first + s.count, s.mean, s.stddev, s.min, s.max);
}
