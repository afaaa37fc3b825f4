// Recorder file texts: header and sample lines as bytes, the recording-time
// split, the planned time and the texts that end a run.
#include "recorder_file.h"


#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Bounded text assembly; any overflow makes the whole text invalid.
struct TextOut {
    char *p;
    int size;
    // Bytes written so far, without the terminating zero.
    int n;
    bool overflow;
};

// Appends a piece whole or not at all. Once overflow is set, later pieces are refused too, even
// short ones that would fit, so no text ends up with a gap in its middle.
void Add(TextOut &t, const char *s, int len)
{
    // Using >= reserves a byte for the zero: with size 10 and n 6, three more bytes fit but four
    // do not.
    if (t.overflow || t.n + len >= t.size) {
        t.overflow = true;
        return;
    }
    memcpy(t.p + t.n, s, (size_t)len);
    t.n += len;
    t.p[t.n] = 0;
}

void Add(TextOut &t, const char *s)
{
    Add(t, s, (int)strlen(s));
}

// "%f" with a decimal point whatever locale the process runs in.
void AddFixed(TextOut &t, double v)
{
    // The longest double in this format needs 317 characters (sign, 309 digits, point, 6
    // decimals), so the conversion cannot run out of room.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    Add(t, buf, (int)(r.ptr - buf));
}

void AddInt(TextOut &t, long v)
{
    char buf[24];
    Add(t, buf, snprintf(buf, sizeof buf, "%ld", v));
}

// After an overflow the buffer still holds the pieces that fitted, so callers must go by the -1
// and not by the text.
int Result(const TextOut &t)
{
    return t.overflow ? -1 : t.n;
}

}  // namespace

int RecHeaderText(char *out, int size, const char *date, const char *time, unsigned short mode, double interval,
                  unsigned short samples, const CalRecord &calRecord)
{
    if (!out || size <= 0) return -1;
    TextOut t{out, size, 0, false};
    out[0] = 0;
    Add(t, "DATE:\t");
    Add(t, date);
    Add(t, "\r\n");
    Add(t, "TIME:\t");
    Add(t, time);
    Add(t, "\r\n");
    Add(t, "TIME-INCREMENT[s]:\t");
    AddFixed(t, mode == 1 ? 0.0 : interval);
    Add(t, "\r\n");
    Add(t, "NUMBER OF SAMPLES:\t");
    AddInt(t, samples);
    Add(t, "\r\n");
    // \xB5 is the Latin-1 micro sign. The escape ends at "m" because that is no hex digit; a
    // letter from a to f in its place would be read as part of it.
    Add(t, "SLOPE-VALUE [\xB5m/pixel]:\t");
    // The slope is fixed point with 14 fractional bits: a stored 8192 is written as 0.500000.
    AddFixed(t, calRecord.umSlope / 16384.0);
    Add(t, "\r\n");
    Add(t, "OBJECT-DISTANCE [mm]:\t");
    AddFixed(t, calRecord.umObjectDist / 1000.0);
    Add(t, "\r\n");
    Add(t, "FIELD-SIZE [mm]:\t");
    AddFixed(t, calRecord.umFieldSize / 1000.0);
    Add(t, "\r\n");
    // Two tabs after TIME: the names then stand above the 8-character time stamps.
    Add(t, "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r\n");
    return Result(t);
}

// The order of the fields must match the column names in the last header line, as nothing else in
// the file identifies them.
int RecSampleLine(char *out, int size, const char *time, const RawRecord &record)
{
    if (!out || size <= 0) return -1;
    TextOut t{out, size, 0, false};
    out[0] = 0;
    Add(t, time);
    Add(t, "\t");
    const long fields[4] = {record.mValue, record.leftEdge, record.rightEdge, record.edgeCount};
    for (long v : fields) {
        AddInt(t, v);
        Add(t, "\t");
    }
    AddFixed(t, record.mValueUm / 1000.0);
    Add(t, "\r\n");
    return Result(t);
}

RecTime SplitRecTime(long seconds)
{
    // Without this, division and remainder would give negative parts. As an example of the split,
    // 93784 gives 1 day, 2 hours, 3 minutes and 4 seconds.
    if (seconds < 0) seconds = 0;
    RecTime r;
    r.days = (int)(seconds / 86400);
    seconds %= 86400;
    r.hours = (int)(seconds / 3600);
    seconds %= 3600;
    r.minutes = (int)(seconds / 60);
    r.seconds = (int)(seconds % 60);
    return r;
}

int PlannedRecSeconds(unsigned short samples, double interval)
{
    const double s = samples * interval;
    // Written as a negated test so that NaN also ends up as 0.
    if (!(s > 0)) return 0;
    // Converting a double beyond the int range is undefined, so the limit is applied before the
    // cast.
    if (s >= (double)INT_MAX) return INT_MAX;
    return (int)s;
}

void RecEndTexts(int stopFlag, long notWritten, char *recText, int recSize, char *mainText, int mainSize)
{
    struct EndText {
        int stopFlag;
        const char *rec;
        const char *main;
        const char *mainWithLosses;  // "successfully" would hide the lost samples
    };
    static const EndText kEnds[] = {
        {2, "DATA-RECORDER COMPLETED!", "Data-Recorder completed successfully!", "Data-Recorder completed!"},
        {-1, "DATA-REC. ERROR - TIMEOUT!", "Data-Recorder error - rs232 timeout!", "Data-Recorder error - rs232 timeout!"},
        {1, "DATA-RECORDER STOPPED!", "Data-Recorder stopped!", "Data-Recorder stopped!"},
    };
    // A stopFlag without a row in the table falls back to the "stopped" texts.
    const EndText *e = &kEnds[2];
    for (const EndText &k : kEnds)
        if (k.stopFlag == stopFlag) e = &k;
    if (notWritten > 0) {
        const bool one = notWritten == 1;
        // A completed run with one lost sample reads "DATA-RECORDER COMPLETED! 1 SAMPLE NOT
        // WRITTEN!".
        snprintf(recText, (size_t)recSize, "%s %ld %s NOT WRITTEN!", e->rec, notWritten, one ? "SAMPLE" : "SAMPLES");
        snprintf(mainText, (size_t)mainSize, "%s %ld %s not written to file!", e->mainWithLosses, notWritten,
                 one ? "sample" : "samples");
    } else {
        snprintf(recText, (size_t)recSize, "%s", e->rec);
        snprintf(mainText, (size_t)mainSize, "%s", e->main);
    }
}

double RecSampleTime(double last, double interval, double now)
{
    const double due = last + interval;
    // With last 10.0 and interval 0.5, a sample taken at 10.7 counts as 10.5, so the next is due
    // at 11.0. Taken at 11.2 it is 0.7 late, more than an interval, and counts as 11.2; otherwise
    // the missed samples would be taken in a quick burst.
    return now - due < interval ? due : now;
}
