// Clocks, delays, date and time texts, the program and settings directories,
// and small file and array helpers.
#include "util.h"
#include "nesting.h"
#include "system.h"
#include "testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

namespace lcxnest {
// Provides timing, date texts, directory lookup, file writing and small array operations. Timer()
// counts from one steady-clock start, and DelayWithEventProcessing measures its deadline on it
// while it repeats WaitForEvents. Directory and file names go out through CopyPath, which keeps
// them within the callers' 260-byte buffers. GetSettingsDir starts from GetProjectDir, where a
// directory set by SetProjectDirOverride takes precedence over the executable's own.
int depth = 0;  // here: the file every part of the layer links
}

namespace {

constexpr size_t kPathMax = 260;  // callers' path buffers hold this much

// The steady clock does not jump when the system time is set, so differences between Timer()
// values stay valid.
const std::chrono::steady_clock::time_point g_timerStart = std::chrono::steady_clock::now();
std::string g_projectDirOverride;

// Takes at most 259 bytes plus the terminating zero. A longer path gives an empty string and -1
// instead of a cut one, which could name a different file.
int CopyPath(const std::string &s, char *out)
{
    if (s.size() >= kPathMax) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// The executable's real path, links resolved: a program started through a
// link in bin/ finds the files installed beside it.
std::string ExecutableDir()
{
    // Qt knows the directory only once the application object exists; before that the system layer
    // is asked, and "." is the last resort.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
    const std::string dir = lcxsys::ProgramFileDir();
    return dir.empty() ? "." : dir;
}

// Both variants fill the caller's struct rather than a shared one; they take their arguments in
// opposite order.
void LocalTime(std::time_t t, std::tm &out)
{
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
}

// Blocks in the event loop until an event has been handled or the time is up.
// The precise single-shot timer is the wake-up at the deadline; it lives as
// long as the application object.
void WaitForEvents(double seconds)
{
    // The timer is a child of the application and dies with it. QPointer then turns null, so a
    // later application object gets a new timer.
    static QPointer<QTimer> wake;
    if (!wake) {
        wake = new QTimer(QCoreApplication::instance());
        wake->setSingleShot(true);
        wake->setTimerType(Qt::PreciseTimer);
    }
    // Rounds up to whole milliseconds, at least 1: 0.0004 s becomes 1 ms. The upper bound keeps
    // the conversion to int defined; the caller's loop waits out any remainder.
    wake->start(int(std::clamp(std::ceil(seconds * 1000.0), 1.0, double(INT_MAX))));
    lcxnest::Scope nested;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    lcxsys::AfterEventWait();
}

// Each element is widened to int, so characters come out as numbers: 'A' gives "65".
template <typename T>
std::string AsciiLines(const T *a, int count)
{
    std::string out;
    char buf[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%d\r\n", int(a[i]));
        out += buf;
    }
    return out;
}

std::string AsciiDoubles(const double *a, int count)
{
    // to_chars: "%f" without the process locale's decimal comma.
    std::string out;
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so to_chars has room for any value.
    char buf[400];
    for (int i = 0; i < count; ++i) {
        const auto r = std::to_chars(buf, buf + sizeof buf, a[i], std::chars_format::fixed, 6);
        out.append(buf, r.ptr);
        out += "\r\n";
    }
    return out;
}

}  // namespace

double Timer(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_timerStart).count();
}

void Delay(double seconds)
{
    if (seconds > 0) lcxsys::SleepFor(seconds);
}

void DelayWithEventProcessing(double seconds)
{
    // Without an application there is no event loop to wait in, so this becomes a plain sleep.
    if (!QCoreApplication::instance()) {
        Delay(seconds);
        return;
    }
    // WaitForEvents may return early after any event, so the deadline is fixed once and the rest
    // recomputed: an event handled by 0.3 s of a 1 s delay leaves 0.7 s for the next pass.
    const double end = Timer() + seconds;
    for (double left = seconds; left > 0; left = end - Timer()) WaitForEvents(left);
}

const char *DateStr(void)
{
    // The next call overwrites this text; a caller that wants to keep it must copy it.
    static char buf[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    LocalTime(now, tm);
    // tm_mon counts from 0 and tm_year from 1900: 0 and 125 print as month 01 and year 2025.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

const char *TimeStr(void)
{
    // Separate from DateStr's buffer, so both texts can be used in one expression.
    static char buf[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    LocalTime(now, tm);
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Null or an empty string removes the override. The text is copied, so the caller's buffer need
// not outlive the call.
void SetProjectDirOverride(const char *dir) { g_projectDirOverride = dir ? dir : ""; }

int GetProjectDir(char *dir)
{
    if (!dir) return -1;
    return CopyPath(g_projectDirOverride.empty() ? ExecutableDir() : g_projectDirOverride, dir);
}

// Creating a file is the only reliable test: permission bits know nothing of
// read-only mounts or of the protected program folders on Windows.
static bool DirWritable(const QString &dir)
{
    // Qt replaces the XXXXXX with a unique part and deletes the file when probe goes out of scope.
    QTemporaryFile probe(dir + QStringLiteral("/.lcx-write-probe-XXXXXX"));
    return probe.open();
}

int GetSettingsDir(char *dir)
{
    char program[kPathMax];
    if (!dir || GetProjectDir(program) < 0) return -1;
    if (DirWritable(QFile::decodeName(program))) return CopyPath(program, dir);
    // An installed program's directory belongs to the system: each user keeps
    // his own settings.
    const QString base = lcxsys::UserConfigBase();
    const QString user = QDir(base).filePath(QStringLiteral("Q-VOR-LCX-Pilot"));
    // The empty base is tested first, so no directory is created relative to the current one. If
    // there is no user directory, the caller still gets the program directory, and its own writes
    // then report the failure.
    if (base.isEmpty() || !QDir().mkpath(user)) return CopyPath(program, dir);
    return CopyPath(QFile::encodeName(QDir::toNativeSeparators(user)).toStdString(), dir);
}

int MakePathname(const char *dir, const char *name, char *path)
{
    if (!dir || !name || !path) return -1;
    std::string p = dir;
    // "/a" and "/a/" both give "/a/b" for the name "b".
    if (p.empty() || p.back() != '/') p += '/';
    return CopyPath(p + name, path);
}

int GetFileInfo(const char *path, long *size)
{
    const QFileInfo fi(path ? QFile::decodeName(path) : QString());
    // A directory counts as no file: the result and the size are 0, as for a null path.
    const bool exists = path && fi.exists() && !fi.isDir();
    if (size) *size = exists ? long(fi.size()) : 0;
    return exists ? 1 : 0;
}

int SetFileAttrs(const char *path, int, int, int, int)
{
    // The attribute values are ignored; success only means that the path exists.
    return (path && QFileInfo::exists(QFile::decodeName(path))) ? 0 : -1;
}

int CreateTempFile(const char *prefix, char *path)
{
    if (!prefix || !path) return -1;
    QTemporaryFile f(QDir::tempPath() + QLatin1Char('/') + QFile::decodeName(prefix) + QStringLiteral("XXXXXX"));
    // The file must outlive f, whose destructor would otherwise delete it.
    f.setAutoRemove(false);
    if (!f.open()) return -1;
    return CopyPath(QFile::encodeName(f.fileName()).toStdString(), path);
}

int DeleteFile(const char *path) { return (path && std::remove(path) == 0) ? 0 : -1; }

int ArrayToFile(const char *path, const void *array, int dataType, int count, int append, int fileType)
{
    // A count of 0 is valid, even with a null array: the file is created, or emptied unless
    // appending.
    if (!path || count < 0 || (!array && count > 0)) return -1;
    if (fileType != VAL_ASCII && fileType != VAL_BINARY) return -1;
    size_t elemSize;
    switch (dataType) {
    case VAL_CHAR: elemSize = sizeof(char); break;
    case VAL_SHORT: elemSize = sizeof(short); break;
    case VAL_INT: elemSize = sizeof(int); break;
    case VAL_DBL: elemSize = sizeof(double); break;
    default: return -1;
    }
    // The whole output is built before the file is opened, so an unknown type or format returns
    // without touching an existing file.
    std::string out;
    if (fileType == VAL_BINARY) {
        out.assign(static_cast<const char *>(array), elemSize * size_t(count));
    } else if (dataType == VAL_CHAR) {
        // Plain char is signed on some platforms and unsigned on others; the cast makes byte 0xFF
        // print as -1 on both.
        out = AsciiLines(static_cast<const signed char *>(array), count);
    } else if (dataType == VAL_SHORT) {
        out = AsciiLines(static_cast<const short *>(array), count);
    } else if (dataType == VAL_INT) {
        out = AsciiLines(static_cast<const int *>(array), count);
    } else {
        out = AsciiDoubles(static_cast<const double *>(array), count);
    }
    // Binary mode also for text: the lines already end in CR LF, and Windows' text mode would add
    // another CR.
    FILE *f = std::fopen(path, append ? "ab" : "wb");
    if (!f) return -1;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose flushes what is still buffered, so a full disk may show only here. It runs on its own
    // line so that the file is closed after a failed write too.
    const bool closed = std::fclose(f) == 0;
    return (written && closed) ? 0 : -1;
}

int SaveWholeFile(const char *path, const char *bytes, long long n, char *error, int errorSize)
{
    // Returns -1 itself, so each check can leave with "return fail(...)". A reason too long for
    // the buffer is cut but still terminated.
    auto fail = [&](const QString &why) {
        if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "%s", why.toLocal8Bit().constData());
        return -1;
    };
    if (!path || !*path || n < 0 || (!bytes && n > 0)) return fail(QStringLiteral("invalid arguments"));
    QSaveFile f(QFile::decodeName(path));
    // Buffered, the failing flush at commit would go unnoticed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(f.errorString());
    const qint64 written = f.write(bytes, qint64(n));
    if (written != qint64(n)) {
        // A short write leaves no error of its own.
        const QString why = written >= 0 ? QStringLiteral("only %1 of %2 bytes could be written (disk full?)")
                                               .arg(written).arg(n)
                                         : f.errorString();
        // Drops the temporary file, leaving the old file untouched. The reason was taken
        // beforehand, while f still held the error of the write.
        f.cancelWriting();
        return fail(why);
    }
    if (!f.commit()) return fail(f.errorString());
    return 0;
}

int AppendWhole(const char *path, const char *bytes, int n)
{
    if (!path || !*path || n < 0 || (!bytes && n > 0)) return -1;
    return lcxsys::AppendWholeFile(QFile::decodeName(path), bytes, n);
}

int MaxMin1D(const double *array, int count, double *max, int *maxIndex, double *min, int *minIndex)
{
    if (!array || count <= 0) return -1;
    int hi = 0, lo = 0;
    // Strict comparisons keep the first of equal elements: {3, 7, 7, 1, 1} gives index 1 for the
    // maximum and 3 for the minimum.
    for (int i = 1; i < count; ++i) {
        if (array[i] > array[hi]) hi = i;
        if (array[i] < array[lo]) lo = i;
    }
    if (max) *max = array[hi];
    if (maxIndex) *maxIndex = hi;
    if (min) *min = array[lo];
    if (minIndex) *minIndex = lo;
    return 0;
}

int Shift(const double *input, int count, int n, double *output)
{
    if (!input || !output || count < 0) return -1;
    // Widened because -n would overflow an int for INT_MIN.
    const long long shift = n;
    // Nothing survives such a shift, so the output is all zeros; a count of 0 ends here too.
    if (shift >= count || -shift >= count) {
        std::fill(output, output + count, 0.0);
        return 0;
    }
    const int keep = count - int(shift < 0 ? -shift : shift);
    if (shift >= 0) {
        // memmove copes with input == output, and the zeros come only after the move, since they
        // would overwrite values not yet moved. {1, 2, 3, 4} with n = 1 keeps 3 and gives {0, 1,
        // 2, 3}.
        std::memmove(output + shift, input, sizeof(double) * size_t(keep));
        std::fill(output, output + shift, 0.0);
    } else {
        // shift is negative, so input - shift points forward: n = -1 reads from the second element
        // and gives {2, 3, 4, 0}.
        std::memmove(output, input - shift, sizeof(double) * size_t(keep));
        std::fill(output + keep, output + count, 0.0);
    }
    return 0;
}

int RoundRealToNearestInteger(double x)
{
    // Converting NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the
    // bounds below clamp the rest. 2.5 gives 3 and -2.5 gives -3.
    if (std::isnan(x)) return 0;
    const double r = std::round(x);  // halves away from zero
    if (r >= double(INT_MAX)) return INT_MAX;
    if (r <= double(INT_MIN)) return INT_MIN;
    return int(r);
}
