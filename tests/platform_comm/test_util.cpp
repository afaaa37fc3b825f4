// Clocks and delays (precision and CPU use), date and time texts, the program
// directory, files and the small array helpers.
#include "testing.h"
#include "tries.h"
#include "util.h"

#include <QtTest>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// User plus system time of the whole process, all threads included. Only the difference of two
// calls is of use: over a 0.2 s wait, a busy loop would add about 0.2 and an idle wait close to
// nothing.
double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A file that cannot be opened gives a marker text, not an empty array. Otherwise the "zero
// elements" row of arrayToFile, which expects an empty file, would pass with no file at all.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

class UtilTest : public QObject {
    Q_OBJECT
private slots:
    void delayIsPrecise();
    void delayWithEventsIsPreciseAndIdle();
    void delayWithEventsNested();
    void delayWithEventsUnderBusyEvents();
    void dateAndTime();
    void projectDir();
    void makePathname();
    void fileInfoAttrsDelete();
    void tempFilesInTheSystemsFolder();
    void arrayToFile_data();
    void arrayToFile();
    void arrayToFileAppendsAndRejects();
    void shift_data();
    void shift();
    void maxMin1D();
    void roundReal_data();
    void roundReal();
};

// Each wait never ends before its time, in every try; that it ends within
// 20 ms of it, and idle, holds in one of five tries (tries.h).
void UtilTest::delayIsPrecise()
{
    // These flags collect over the tries what may not happen even once, while the return value of
    // the lambda covers only what a busy machine may spoil. They are checked after the loop
    // because QVERIFY cannot return from a lambda with a bool result.
    bool early = false, offClock = false;
    QString seen;
    const bool ok = tries::OneOf(5, [&](QString &what) {
        QElapsedTimer wall;
        wall.start();
        const double t0 = Timer();
        Delay(0.2);
        const double dt = Timer() - t0;
        early = early || dt < 0.2;
        // wall starts before t0 is taken and is read after dt, so it includes a little more than
        // the wait; 2 ms leaves room for that.
        offClock = offClock || qAbs(dt - wall.nsecsElapsed() / 1e9) >= 0.002;  // Timer runs at wall-clock speed
        what = QString::number(dt);
        return dt <= 0.22;
    }, &seen);
    QVERIFY(!early);
    QVERIFY(!offClock);
    QVERIFY2(ok, qPrintable(seen));

    // Below a millisecond too: the recorder sleeps its last 2 ms before a
    // sample, and a wait that returns at once would make its loop spin.
    for (int i = 0; i < 20; i++) {
        const double t0 = Timer();
        Delay(0.0004);
        const double dt = Timer() - t0;
        QVERIFY2(dt >= 0.0004, qPrintable(QString("%1 ms").arg(dt * 1000)));
    }
}

void UtilTest::delayWithEventsIsPreciseAndIdle()
{
    bool early = false, missed = false;
    QString seen;
    const bool ok = tries::OneOf(5, [&](QString &what) {
        bool fired = false;
        // Falls due at 50 ms, well inside the 200 ms wait, so it can only have fired if the wait
        // processes events.
        QTimer::singleShot(50, [&] { fired = true; });
        const double cpu0 = CpuSeconds(), t0 = Timer();
        DelayWithEventProcessing(0.2);
        const double dt = Timer() - t0, cpu = CpuSeconds() - cpu0;
        early = early || dt < 0.2;
        missed = missed || !fired;
        what = QString("%1 s, cpu %2 s").arg(dt).arg(cpu);
        return dt <= 0.22 && cpu < 0.02;  // CPU below 10 % of the wait: no busy loop
    }, &seen);
    QVERIFY(!early);
    QVERIFY(!missed);
    QVERIFY2(ok, qPrintable(seen));

    // Nothing to wait for: returns at once (far below any wait it could do).
    const double t1 = Timer();
    // Zero and negative times are valid input and must not block or be taken for a very long wait.
    DelayWithEventProcessing(0);
    DelayWithEventProcessing(-1);
    QVERIFY2(Timer() - t1 < 0.1, qPrintable(QString::number(Timer() - t1)));
}

void UtilTest::delayWithEventsNested()
{
    // A callback that waits inside the outer wait must not cut the outer one
    // short or stretch it beyond its deadline when it ends first.
    bool early = false;
    QString seen;
    const bool ok = tries::OneOf(5, [&](QString &what) {
        // -1 means that the callback has not finished its wait. Such a try does not count as good,
        // but it is not taken for an early return either.
        double inner = -1;
        // Starts at about 30 ms and waits until about 80 ms, while the outer wait runs to 200 ms.
        // If the end of the inner wait also ended the outer one, dt would be near 0.08.
        QTimer::singleShot(30, [&] {
            const double t = Timer();
            DelayWithEventProcessing(0.05);
            inner = Timer() - t;
        });
        const double t0 = Timer();
        DelayWithEventProcessing(0.2);
        const double dt = Timer() - t0;
        early = early || dt < 0.2 || (inner >= 0 && inner < 0.05);
        what = QString("inner %1 s, outer %2 s").arg(inner).arg(dt);
        return inner >= 0.05 && inner <= 0.07 && dt <= 0.22;
    }, &seen);
    QVERIFY(!early);
    QVERIFY2(ok, qPrintable(seen));
}

void UtilTest::delayWithEventsUnderBusyEvents()
{
    bool early = false;
    QString seen;
    const bool ok = tries::OneOf(5, [&](QString &what) {
        // Declared before the timer, so it is destroyed after it and a tick cannot reach a counter
        // that has gone.
        int ticks = 0;
        QTimer busy;
        busy.setTimerType(Qt::PreciseTimer);
        QObject::connect(&busy, &QTimer::timeout, [&] { ++ticks; });
        busy.start(2);
        const double t0 = Timer();
        DelayWithEventProcessing(0.2);
        const double dt = Timer() - t0;
        early = early || dt < 0.2;
        what = QString("%1 s, %2 ticks").arg(dt).arg(ticks);
        // A 2 ms timer could tick about 100 times in 200 ms; 10 are enough to show that events
        // kept coming. Each tick wakes the event loop, and neither the early nor the late limit
        // may suffer from it.
        return dt <= 0.22 && ticks >= 10;
    }, &seen);
    QVERIFY(!early);
    QVERIFY2(ok, qPrintable(seen));
}

void UtilTest::dateAndTime()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString date = DateStr(), time = TimeStr();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d\\d\\d$").match(date).hasMatch());
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch());
    const QDateTime got(QDate::fromString(date, "MM-dd-yyyy"), QTime::fromString(time, "HH:mm:ss"));
    QVERIFY(got.isValid());
    // The texts hold whole seconds: a call at 12:00:05.7 gives 12:00:05, which lies before the
    // start time. The second of slack on either side allows for that.
    QVERIFY2(got >= before.addSecs(-1) && got <= after.addSecs(1), qPrintable(date + " " + time));
}

void UtilTest::projectDir()
{
    char dir[300];
    QCOMPARE(GetProjectDir(dir), 0);
    QCOMPARE(QString(dir), QCoreApplication::applicationDirPath());
    SetProjectDirOverride("/tmp/lcx-somewhere");
    QCOMPARE(GetProjectDir(dir), 0);
    QCOMPARE(QByteArray(dir), QByteArray("/tmp/lcx-somewhere"));
    // 300 characters need 301 bytes with the terminating zero, one more than dir holds, so the
    // call must refuse and not write.
    SetProjectDirOverride(std::string(300, 'd').c_str());
    QVERIFY(GetProjectDir(dir) < 0);  // would not fit a caller's buffer
    // A null override restores the default, the folder of the executable. It also keeps the
    // override from reaching the tests that follow.
    SetProjectDirOverride(nullptr);
    QCOMPARE(GetProjectDir(dir), 0);
    QCOMPARE(QString(dir), QCoreApplication::applicationDirPath());
}

void UtilTest::makePathname()
{
    char path[300];
    QCOMPARE(MakePathname("/opt/lcx", "LCX-Pilot.ini", path), 0);
    QCOMPARE(QByteArray(path), QByteArray("/opt/lcx/LCX-Pilot.ini"));
    // The root already ends in a slash, and a second one must not be added.
    QCOMPARE(MakePathname("/", "x.dat", path), 0);
    QCOMPARE(QByteArray(path), QByteArray("/x.dat"));
    // 250 + 1 + 14 = 265 characters would fit this array of 300. The function cannot see the
    // array's size, so the refusal comes from a limit of its own.
    QVERIFY(MakePathname(std::string(250, 'd').c_str(), "0123456789.ini", path) < 0);
}

void UtilTest::fileInfoAttrsDelete()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("f.dat").toLocal8Bit();
    long size = -1;
    // A missing file is reported as 0, not as an error, and size is overwritten: it was set to -1
    // to make that visible.
    QCOMPARE(GetFileInfo(path, &size), 0);
    QCOMPARE(size, 0L);
    QVERIFY(SetFileAttrs(path, 0, 0, 1, -1) < 0);
    QVERIFY(DeleteFile(path) < 0);
    {
        // The inner block closes the file, so its five bytes are written out before GetFileInfo
        // asks for the size.
        QFile f(QString::fromLocal8Bit(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    QCOMPARE(GetFileInfo(path, &size), 1);
    QCOMPARE(size, 5L);
    QCOMPARE(SetFileAttrs(path, 0, 0, 1, -1), 0);
    QCOMPARE(FileBytes(QString::fromLocal8Bit(path)), QByteArray("12345"));
    QCOMPARE(GetFileInfo(dir.path().toLocal8Bit(), &size), 0);  // a directory is no file
    QCOMPARE(DeleteFile(path), 0);
    QCOMPARE(GetFileInfo(path, &size), 0);
}

// The folder the system names for temporary files ($TMPDIR here), a new
// empty file each time, left for the caller to delete.
void UtilTest::tempFilesInTheSystemsFolder()
{
    QTemporaryDir dir;
    // A null array means that the variable was not set, as opposed to set but empty; the two need
    // different ways of restoring it.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    char a[260], b[260];
    // Both files are created before the first check, and TMPDIR is restored in between. A failing
    // check therefore cannot leave the variable pointing to a folder that is deleted when dir
    // goes.
    const int ra = CreateTempFile("lcx-test-", a), rb = CreateTempFile("lcx-test-", b);
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    QCOMPARE(ra, 0);
    QCOMPARE(rb, 0);
    // The first file still exists when the second is made, so the same prefix has to give a
    // different name.
    QVERIFY(std::strcmp(a, b) != 0);
    for (const char *p : {a, b}) {
        const QFileInfo fi(QString::fromLocal8Bit(p));
        QCOMPARE(fi.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        QVERIFY2(fi.fileName().startsWith(QLatin1String("lcx-test-")), p);
        long size = -1;
        QCOMPARE(GetFileInfo(p, &size), 1);
        QCOMPARE(size, 0L);
    }
    QCOMPARE(CreateTempFile(nullptr, a), -1);
}

void UtilTest::arrayToFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QByteArray>("data");  // the array's bytes
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    // A line feed, a byte above 127 and a zero: binary output may neither turn the line feed into
    // CR LF nor stop at the zero.
    const char chars[] = {'A', '\n', char(0xB5), 0};
    const short shorts[] = {1, -2, 32767};
    // The smallest int is written as a difference because 2147483648 by itself does not fit an
    // int.
    const int ints[] = {0, -2147483647 - 1, 42};
    const double dbls[] = {1.5, -0.25, 1e10, 2.0 / 3};
    // Copies the bytes, so the rows stay valid after the local arrays have gone.
    auto bytes = [](const void *p, size_t n) { return QByteArray(static_cast<const char *>(p), int(n)); };
    QTest::newRow("char binary: bytes as they are") << int(VAL_CHAR) << int(VAL_BINARY) << bytes(chars, 4) << 4
                                                    << bytes(chars, 4);
    // In ASCII form a char is written as a signed number: 0xB5 is 181, and 181 - 256 = -75. The
    // count of 3 leaves out the final zero.
    QTest::newRow("char ascii") << int(VAL_CHAR) << int(VAL_ASCII) << bytes(chars, 3) << 3
                                << QByteArray("65\r\n10\r\n-75\r\n");
    // Low byte first: -2 is 0xFFFE and gives fe ff, 32767 is 0x7FFF and gives ff 7f. The length is
    // passed because the text contains a zero byte.
    QTest::newRow("short binary") << int(VAL_SHORT) << int(VAL_BINARY) << bytes(shorts, 6) << 3
                                  << QByteArray("\x01\x00\xfe\xff\xff\x7f", 6);
    QTest::newRow("short ascii") << int(VAL_SHORT) << int(VAL_ASCII) << bytes(shorts, 6) << 3
                                 << QByteArray("1\r\n-2\r\n32767\r\n");
    QTest::newRow("int ascii") << int(VAL_INT) << int(VAL_ASCII) << bytes(ints, 12) << 3
                               << QByteArray("0\r\n-2147483648\r\n42\r\n");
    // Six decimals and no exponent, whatever the size: 2/3 is rounded to 0.666667 and 1e10 is
    // written out in full.
    QTest::newRow("double ascii") << int(VAL_DBL) << int(VAL_ASCII) << bytes(dbls, 32) << 4
                                  << QByteArray("1.500000\r\n-0.250000\r\n10000000000.000000\r\n0.666667\r\n");
    QTest::newRow("double binary") << int(VAL_DBL) << int(VAL_BINARY) << bytes(dbls, 16) << 2 << bytes(dbls, 16);
    QTest::newRow("zero elements") << int(VAL_INT) << int(VAL_ASCII) << QByteArray() << 0 << QByteArray();
}

void UtilTest::arrayToFile()
{
    QFETCH(int, type);
    QFETCH(int, fileType);
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dat");
    QCOMPARE(ArrayToFile(path.toLocal8Bit(), data.constData(), type, count, 0, fileType), 0);
    QCOMPARE(FileBytes(path), expected);
}

void UtilTest::arrayToFileAppendsAndRejects()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.dat");
    const int a[] = {1, 2}, b[] = {3};
    QCOMPARE(ArrayToFile(path.toLocal8Bit(), a, VAL_INT, 2, 1, VAL_ASCII), 0);  // append creates
    QCOMPARE(ArrayToFile(path.toLocal8Bit(), b, VAL_INT, 1, 1, VAL_ASCII), 0);
    QCOMPARE(FileBytes(path), QByteArray("1\r\n2\r\n3\r\n"));
    QCOMPARE(ArrayToFile(path.toLocal8Bit(), b, VAL_INT, 1, 0, VAL_ASCII), 0);  // write replaces
    QCOMPARE(FileBytes(path), QByteArray("3\r\n"));
    // Four bad calls in turn: an unknown element type, an unknown file type, a negative count and
    // a folder that does not exist.
    QVERIFY(ArrayToFile(path.toLocal8Bit(), b, 99, 1, 0, VAL_ASCII) < 0);
    QVERIFY(ArrayToFile(path.toLocal8Bit(), b, VAL_INT, 1, 0, 7) < 0);
    QVERIFY(ArrayToFile(path.toLocal8Bit(), b, VAL_INT, -1, 0, VAL_ASCII) < 0);
    QVERIFY(ArrayToFile(dir.filePath("no/such/dir.dat").toLocal8Bit(), b, VAL_INT, 1, 0, VAL_ASCII) < 0);
    // The first three calls above named this file in the mode that replaces it. Its old contents
    // must survive, so arguments have to be checked before the file is opened for writing.
    QCOMPARE(FileBytes(path), QByteArray("3\r\n"));
}

void UtilTest::shift_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<double>>("expected");
    // input 1 2 3 4 5
    QTest::newRow("towards the end") << 2 << QVector<double>{0, 0, 1, 2, 3};
    QTest::newRow("towards the start") << -2 << QVector<double>{3, 4, 5, 0, 0};
    QTest::newRow("none") << 0 << QVector<double>{1, 2, 3, 4, 5};
    QTest::newRow("by count - 1") << 4 << QVector<double>{0, 0, 0, 0, 1};
    QTest::newRow("by count") << 5 << QVector<double>{0, 0, 0, 0, 0};
    QTest::newRow("beyond the start") << -6 << QVector<double>{0, 0, 0, 0, 0};
    // The negative of the smallest int does not fit an int, so code that computes -n to get the
    // distance would go wrong here.
    QTest::newRow("extreme n") << int(-2147483647 - 1) << QVector<double>{0, 0, 0, 0, 0};
}

void UtilTest::shift()
{
    QFETCH(int, n);
    QFETCH(QVector<double>, expected);
    const double in[] = {1, 2, 3, 4, 5};
    // The nines show any place that Shift leaves unwritten, and the 77 is a guard behind the five
    // elements.
    double out[6] = {9, 9, 9, 9, 9, 77};
    QCOMPARE(Shift(in, 5, n, out), 0);
    QCOMPARE(QVector<double>(out, out + 5), expected);
    QCOMPARE(out[5], 77.0);  // nothing written past count
    double inPlace[] = {1, 2, 3, 4, 5};
    // Source and target may be the same array, so the copying order matters. With n = 2, going
    // upwards would overwrite the 3 before it was read and end in 0 0 1 2 1.
    QCOMPARE(Shift(inPlace, 5, n, inPlace), 0);
    QCOMPARE(QVector<double>(inPlace, inPlace + 5), expected);
}

void UtilTest::maxMin1D()
{
    struct Case {
        std::vector<double> a;
        double max;
        int maxIndex;
        double min;
        int minIndex;
    };
    // The case with only negative numbers catches a maximum that starts from 0 and not from the
    // first element. A single element is both extremes, at index 0.
    const Case cases[] = {
        {{3, 7, -1, 7, -1}, 7, 1, -1, 2},  // the first of equal extremes
        {{-5, -2, -9}, -2, 1, -9, 2},
        {{4}, 4, 0, 4, 0},
    };
    for (const Case &c : cases) {
        double mx = 0, mn = 0;
        // Starts at -1, so an expected index of 0 proves that the function wrote it.
        int ix = -1, in = -1;
        QCOMPARE(MaxMin1D(c.a.data(), int(c.a.size()), &mx, &ix, &mn, &in), 0);
        QCOMPARE(mx, c.max);
        QCOMPARE(ix, c.maxIndex);
        QCOMPARE(mn, c.min);
        QCOMPARE(in, c.minIndex);
    }
    double mx, mn;
    int ix, in;
    // An empty array has no extremes, so a count of 0 is an error.
    QVERIFY(MaxMin1D(cases[0].a.data(), 0, &mx, &ix, &mn, &in) < 0);
}

void UtilTest::roundReal_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("half up") << 0.5 << 1;
    QTest::newRow("half down, away from zero") << -0.5 << -1;
    // Halves go away from zero. Rounding to the even neighbour would give 2 here, and adding 0.5
    // and rounding down would turn the -2.5 of the next row into -2.
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("-2.5") << -2.5 << -3;
    QTest::newRow("1.49") << 1.49 << 1;
    QTest::newRow("-1.51") << -1.51 << -2;
    QTest::newRow("exact") << 42.0 << 42;
    // Values beyond the range of int stop at its largest value; a plain cast of such a double has
    // no defined result.
    QTest::newRow("too large") << 1e12 << 2147483647;
}

void UtilTest::roundReal()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    QCOMPARE(RoundRealToNearestInteger(x), expected);
}

// The application object is needed for the event loop behind the timers and for applicationDirPath
// in projectDir.
QTEST_GUILESS_MAIN(UtilTest)
#include "test_util.moc"
