// The recorder page over TCP against the in-process simulator, driven with
// real clicks and key strokes: file choice, planned time, service unlock,
// help texts, the mode ring, static runs (10 samples, none),
// STOP from both pages, time-out, samples that cannot be written, and the
// triggered mode with corrupted frames, line noise and back-to-back frames.
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "envlocale.h"
#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace rec;

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void AddFault(const char *text)
{
    lcxsim::Fault f;
    std::string error;
    QVERIFY2(lcxsim::parseFault(text, f, error), error.c_str());
    sim()->addFault(f);
}

// The controls a run dims: RUN, VIDEO, TEACH, START.
QList<int> RunDims()
{
    return {Attr(pPA, PANEL_BTN_RUN, ATTR_DIMMED), Attr(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED),
            Attr(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED), Attr(pRec, REC_BTN_START, ATTR_DIMMED)};
}

}  // namespace

class TestRecorder : public QObject {
    Q_OBJECT
    QString dir;

    QString Path(const char *name) { return dir + "/" + name; }

    void CheckEnd(const QString &recText, unsigned int color, const QString &statusLine)
    {
        QCOMPARE(Text(pRec, REC_STATUS), recText);
        QCOMPARE((unsigned int)Attr(pRec, REC_STATUS, ATTR_TEXT_COLOR), color);
        QCOMPARE(StatusLine(), statusLine);
        QCOMPARE(RunDims(), (QList<int>{0, 0, 0, 0}));
        QCOMPARE(Value(pPA, PANEL_LED_IN0), 0);
        QCOMPARE(stop_flag, 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--motion", "static", "--trigger-ms", "250"}, "[SERVICE]\r\nUNLOCK CODE = 4711\r\n"));
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
        QCOMPARE(err_flag, 0);
        QCOMPARE((int)pset.RS232Mode, 0);
        dir = ProgramDir();
        ShowRecorderPage();
    }

    void fileChoice()
    {
        const QString start = dir + "/RECORD.DAT";
        QCOMPARE(QString(rec_fname), start);
        QCOMPARE(Text(pRec, REC_STR_FILE), start);

        Popups().log.clear();
        Popups().files = {""};  // cancelled
        Click(REC_PICBTN_FILE);
        QCOMPARE(Popups().log, QStringList{"Q-VOR-Series Recorder-File:|RECORD.DAT"});
        QCOMPARE(QString(rec_fname), start);

        Popups().files = {Path("new.dat")};
        Click(REC_PICBTN_FILE);
        QCOMPARE(QString(rec_fname), Path("new.dat"));
        QCOMPARE(Text(pRec, REC_STR_FILE), Path("new.dat"));

        // An existing file, "no": the choice is kept but not shown, and START asks again.
        QFile old(Path("old.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep");
        old.close();
        Popups().log.clear();
        Popups().files = {Path("old.dat")};
        Popups().confirm = {0};
        Click(REC_PICBTN_FILE);
        QCOMPARE(Popups().log.last(), QString("ATTENTION!|Output-File already exist! - Overwrite ?"));
        QCOMPARE(QString(rec_fname), Path("old.dat"));
        QCOMPARE(Text(pRec, REC_STR_FILE), Path("new.dat"));
        QCOMPARE(ReadAll(Path("old.dat")), QByteArray("keep"));

        Popups().log.clear();
        Popups().confirm = {0};
        Click(REC_BTN_START);
        QCOMPARE(Popups().log, QStringList{"ATTENTION !|File already exist - overwrite ?"});
        QCOMPARE(ReadAll(Path("old.dat")), QByteArray("keep"));
        QCOMPARE(Text(pRec, REC_STATUS), QString());

        // "yes": deleted at once and shown.
        Popups().files = {Path("old.dat")};
        Popups().confirm = {1};
        Click(REC_PICBTN_FILE);
        QVERIFY(!QFile::exists(Path("old.dat")));
        QCOMPARE(Text(pRec, REC_STR_FILE), Path("old.dat"));
    }

    void plannedTime()
    {
        auto shown = [] {
            return QList<int>{Value(pRec, REC_NUM_DAYS), Value(pRec, REC_NUM_HOURS), Value(pRec, REC_NUM_MINUTES),
                              Value(pRec, REC_NUM_SECONDS)};
        };
        Type(REC_NUM_SAMPLES, "100");
        Type(REC_NUM_INTERVAL, "90");
        QCOMPARE(shown(), (QList<int>{0, 2, 30, 0}));
        // Typing 3600 passes 360 (100 x 360 s = 10 h); 3600 itself is not planned.
        Type(REC_NUM_INTERVAL, "3600");
        QCOMPARE(shown(), (QList<int>{0, 10, 0, 0}));
        // Typing 32000 samples passes 3200 (x 3600 s = 133 d 8 h); 32000 is not planned.
        Type(REC_NUM_SAMPLES, "32000");
        QCOMPARE(shown(), (QList<int>{133, 8, 0, 0}));
        Type(REC_NUM_INTERVAL, "1");
    }

    void serviceUnlockUsesTheConfiguredCode()
    {
        QCOMPARE(service_unlock_code, 4711);
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 0);
        Type(REC_NUM_INTERVAL, "8276");
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 0);
        QCOMPARE(Attr(pCal1, CAL1_NUM_SLOPE, ATTR_DIMMED), 1);
        Type(REC_NUM_INTERVAL, "4711");
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 1);
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_DIMMED), 0);
        QCOMPARE(Attr(pCal1, CAL1_NUM_SLOPE, ATTR_DIMMED), 0);
        double interval = 0;
        GetCtrlVal(pRec, REC_NUM_INTERVAL, &interval);
        QCOMPARE(interval, 4711.0);
        Type(REC_NUM_INTERVAL, "1");
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 1);  // until the program ends
    }

    void helpTexts_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("mode ring") << (int)REC_RING_RS232MODE
                                   << "RS-232-MODE for meas-data output:\nSTATIC(REC):= recorder activates transfer \n"
                                      "EXT-IN0-L/H:= trigg. transfer with recorder.\nEXT-IN0-L/H(3-BYTE):= triggerd "
                                      "3-Byte trans.\nCONTINUOUS := automatic 3-Byte transfer.";
        QTest::newRow("samples") << (int)REC_NUM_SAMPLES
                                 << "SAMPLES [MAX 32000]:\nSpecify the number of samples to \nbe recorded. \n"
                                    "Minimum: 1 sample \nMaximum: 32000 samples ";
        QTest::newRow("interval") << (int)REC_NUM_INTERVAL
                                  << "TIME-INTERVAL [0.1 ..3600] sec:\nSpecify time interval between two \nsingle "
                                     "recording-events.\nMinimum: 0.1 sec (fastest recording)\nMaximum: 3600 sec "
                                     "(store once per hour) ";
    }
    void helpTexts()
    {
        QFETCH(int, control);
        QFETCH(QString, text);
        QWidget *help = PlatformPanelWidget(pPH);
        HidePanel(pPH);
        RightClick(control);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(Text(pPH, HELP_TEXT), text);
        // Beside the tab control, level with the control (kept inside the window).
        int tt, tl, th, tw, ct, cl, ch, cw, pw = 0, ph = 0;
        GetCtrlBoundingRect(pPA, PANEL_TAB_MAIN, &tt, &tl, &th, &tw);
        GetCtrlBoundingRect(pRec, control, &ct, &cl, &ch, &cw);
        GetPanelAttribute(pPA, ATTR_WIDTH, &pw);
        GetPanelAttribute(pPA, ATTR_HEIGHT, &ph);
        const int top = std::max(0, std::min(tt + ct + 25, ph - help->height()));
        const int left = std::max(0, std::min(tl + tw + 5, pw - help->width()));
        QCOMPARE(help->pos(), QPoint(left, top));
        HidePanel(pPH);
    }

    void modeRingDimsTheRecorder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("dimmed");  // interval, samples, START, file, STOP
        QTest::newRow("3 continuous") << 3 << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("1 triggered") << 1 << QList<int>{1, 0, 0, 0, 0};
        QTest::newRow("2 three-byte") << 2 << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("0 static") << 0 << QList<int>{0, 0, 0, 0, 0};
    }
    void modeRingDimsTheRecorder()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, dimmed);
        Choose(REC_RING_RS232MODE, mode);
        QCOMPARE(Value(pRec, REC_RING_RS232MODE), mode);
        QList<int> now;
        for (int c : {REC_NUM_INTERVAL, REC_NUM_SAMPLES, REC_BTN_START, REC_PICBTN_FILE, REC_BTN_STOP})
            now << Attr(pRec, c, ATTR_DIMMED);
        QCOMPARE(now, dimmed);
        QCOMPARE((int)pset.RS232Mode, 0);  // the ring alone does not change the sensor's mode
    }

    void tenSamplesAtAShortInterval()
    {
        ChooseFile(Path("ten.dat"));
        const uint64_t requests = sim()->framesReceived(8);
        // Event-loop returns: a few per sample and second when the run blocks
        // between samples; hundreds of thousands when it spins.
        int wakeUps = 0;
        auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                        [&] { wakeUps++; });
        const double cpu = CpuSeconds();
        const double seconds = Record(10, "0.25");
        const double cpuUsed = CpuSeconds() - cpu;
        QObject::disconnect(counter);
        qInfo("10 samples at 0.25 s: %.2f s, %.2f s CPU, %d event-loop wake-ups", seconds, cpuUsed, wakeUps);
        QString why;
        QCOMPARE(SampleLinesAfterHeader(ReadAll(Path("ten.dat")), 0, 0.25, 10, &why), 10);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(sim()->framesReceived(8) - requests, (uint64_t)10);
        // The first sample one interval after START, each later one an interval after the last request.
        // (The upper bound leaves room for a busy machine: no catch-up is tested here.)
        QVERIFY2(seconds >= 2.5 && seconds < 6.0, qPrintable(QString::number(seconds)));
        // Waiting blocks in the event loop instead of spinning.
        QVERIFY2(wakeUps < 2000, qPrintable(QString::number(wakeUps)));
        QVERIFY2(cpuUsed < 0.5 * seconds, qPrintable(QString("%1 s CPU in %2 s").arg(cpuUsed).arg(seconds)));
        CheckEnd("DATA-RECORDER COMPLETED!", 0x0066FF, "Data-Recorder completed successfully!");
        QCOMPARE(Value(pRec, REC_NUM_COUNT), 10);
        // Whole seconds since START; the measured time began a moment before it.
        QVERIFY2(Value(pRec, REC_NUM_SECONDS) == (int)seconds || Value(pRec, REC_NUM_SECONDS) == (int)seconds - 1,
                 qPrintable(QString("%1 shown after %2 s").arg(Value(pRec, REC_NUM_SECONDS)).arg(seconds)));
        QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d{4}$").match(Text(pRec, REC_STARTDATE)).hasMatch());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(Text(pRec, REC_STARTTIME)).hasMatch());
        for (int c : {REC_STARTDATE, REC_STARTTIME, REC_NUM_COUNT, REC_NUM_DAYS, REC_NUM_SECONDS})
            QCOMPARE(Attr(pRec, c, ATTR_DIMMED), 0);
        // The sample values are the sensor's measurement record; the object stands still.
        const QList<QByteArray> f = Lines(ReadAll(Path("ten.dat"))).last().trimmed().split('\t');
        const std::array<uint8_t, 40> now = sim()->measurementRecord();
        RawRecord r;
        memcpy(&r, now.data(), sizeof r);
        QCOMPARE(f.mid(1), (QList<QByteArray>{QByteArray::number(r.mValue), QByteArray::number(r.leftEdge),
                                              QByteArray::number(r.rightEdge), QByteArray::number(r.edgeCount),
                                              QByteArray::number(r.mValueUm / 1000.0, 'f', 6)}));
    }

    void noSamples()
    {
        ChooseFile(Path("zero.dat"));
        const uint64_t requests = sim()->framesReceived(8);
        const double seconds = Record(0, "5");
        QCOMPARE(SampleLinesAfterHeader(ReadAll(Path("zero.dat")), 0, 5.0, 0), 0);
        QCOMPARE(sim()->framesReceived(8), requests);
        QVERIFY2(seconds < 2.5, qPrintable(QString::number(seconds)));  // ended at once, not after an interval
        CheckEnd("DATA-RECORDER COMPLETED!", 0x0066FF, "Data-Recorder completed successfully!");
    }

    void stop_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("recorder STOP") << (int)REC_BTN_STOP;
        QTest::newRow("main STOP") << (int)PANEL_BTN_STOP;
    }
    void stop()
    {
        QFETCH(int, button);
        ChooseFile(Path("stop.dat"));
        QList<int> dimsDuringRun;
        int countAtClick = -1;
        QElapsedTimer sinceClick;
        QTimer::singleShot(700, [&] {
            dimsDuringRun = RunDims();
            countAtClick = Value(pRec, REC_NUM_COUNT);
            sinceClick.start();
            Click(button);
        });
        Record(1000, "0.1");
        // Ends within the pass the click came in (a sample under way is kept).
        QVERIFY2(sinceClick.elapsed() < 1000, qPrintable(QString::number(sinceClick.elapsed())));
        QCOMPARE(dimsDuringRun, (QList<int>{1, 1, 1, 1}));
        const int lines = SampleLinesAfterHeader(ReadAll(Path("stop.dat")), 0, 0.1, 1000);
        QVERIFY2(countAtClick >= 1 && (lines == countAtClick || lines == countAtClick + 1),
                 qPrintable(QString("%1 lines, %2 shown at the click").arg(lines).arg(countAtClick)));
        QCOMPARE(Value(pRec, REC_NUM_COUNT), lines);
        CheckEnd("DATA-RECORDER STOPPED!", 0xFF0000, "Data-Recorder stopped!");
    }

    void timeOutMidRun()
    {
        ChooseFile(Path("timeout.dat"));
        QElapsedTimer sinceFault;
        QTimer::singleShot(500, [&] {
            AddFault("order=8,kind=noreply,mode=always");
            sinceFault.start();
        });
        Record(1000, "0.1");
        const double seconds = sinceFault.elapsed() / 1000.0;
        sim()->clearFaults();
        // The next request within 0.1 s, then one 2 s time-out, not two.
        QVERIFY2(seconds > 1.9 && seconds < 3.5, qPrintable(QString::number(seconds)));
        const int lines = SampleLinesAfterHeader(ReadAll(Path("timeout.dat")), 0, 0.1, 1000);
        QVERIFY2(lines >= 2, qPrintable(QString::number(lines)));
        QCOMPARE(Value(pRec, REC_NUM_COUNT), lines);
        CheckEnd("DATA-REC. ERROR - TIMEOUT!", 0xFF0000, "Data-Recorder error - rs232 timeout!");
    }

    // /dev/full plays the full disk: a character device every write to fails
    // with ENOSPC. A root without the system's devices (a chroot, a container)
    // may have a plain file there, or nothing. Empty when it is the device.
    static QString FullDeviceProblem()
    {
#ifdef _WIN32
        return "Windows has no /dev/full";
#else
        struct stat st;
        if (stat("/dev/full", &st) != 0) return QString("there is no /dev/full: ") + std::strerror(errno);
        if (!S_ISCHR(st.st_mode)) return "/dev/full is not a character device";
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (fd < 0) return QString("/dev/full cannot be opened for writing: ") + std::strerror(errno);
        const bool full = ::write(fd, "x", 1) < 0 && errno == ENOSPC;
        ::close(fd);
        return full ? QString() : QString("a write to /dev/full does not fail with ENOSPC");
#endif
    }

    // A file that becomes unwritable or a full disk mid-run: the samples are
    // counted, and the losses are told at the end.
    void samplesThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("file becomes a directory") << "directory";
#ifndef _WIN32  // Windows has no device that plays a full disk
        QTest::newRow("disk full") << "/dev/full";
#endif
    }
    void samplesThatCannotBeWritten()
    {
        QFETCH(QString, replacement);
        if (replacement == "/dev/full") {
            const QString problem = FullDeviceProblem();
            if (!problem.isEmpty()) QSKIP(qPrintable(problem + ", so no full disk can be played here"));
        }
        const QString path = Path("lost.dat"), saved = Path("lost.saved");
        QFile::remove(saved);
        ChooseFile(path);
        QStringList statusDuringRun;
        // Once two samples are taken, not at a fixed time: a loaded machine starts late.
        QTimer swap;
        QObject::connect(&swap, &QTimer::timeout, [&] {
            if (Value(pRec, REC_NUM_COUNT) < 2) return;
            swap.stop();
            QVERIFY(QFile::rename(path, saved));
            if (replacement == "directory")
                QVERIFY(QDir().mkdir(path));
            else
                QVERIFY(QFile::link(replacement, path));
        });
        swap.start(5);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { statusDuringRun << StatusLine(); });
        watch.start(20);
        Record(12, "0.1");
        watch.stop();
        const int written = SampleLinesAfterHeader(ReadAll(saved), 0, 0.1, 12);
        QVERIFY2(written >= 2 && written <= 9, qPrintable(QString::number(written)));
        const int lost = 12 - written;
        QCOMPARE(Value(pRec, REC_NUM_COUNT), 12);
        CheckEnd(QString("DATA-RECORDER COMPLETED! %1 SAMPLES NOT WRITTEN!").arg(lost), 0xFF0000,
                 QString("Data-Recorder completed! %1 samples not written to file!").arg(lost));
        QVERIFY(statusDuringRun.contains(QString("Data-Recorder active!   Sample: %1 - NOT WRITTEN: 1").arg(written + 1)));
        if (replacement == "directory")
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        QVERIFY(!QFileInfo::exists(path));
    }

    // Triggered frames: a frame whose data fails the check is not recorded,
    // frames sent before START are not recorded, the IN0 LED blinks.
    void triggeredFramesWithCorruptedData()
    {
        SendMode(1);
        QCOMPARE((int)pset.RS232Mode, 1);
        QVERIFY(sim()->triggered());
        ChooseFile(Path("trig1.dat"));
        Record(1);
        QCOMPARE(SampleLinesAfterHeader(ReadAll(Path("trig1.dat")), 1, 0.0, 1), 1);
        QTest::qWait(700);  // good frames arrive while nothing records: START must drop them
        ChooseFile(Path("trig.dat"));
        AddFault("order=18,kind=datacrc,mode=always");
        QTest::qWait(100);  // the last good frames are in
        const uint64_t before = sim()->counters().triggeredFrames;
        int countWhileCorrupt = -1;
        uint64_t corruptFrames = 0;
        QString statusWhileCorrupt;
        QTimer::singleShot(800, [&] {
            countWhileCorrupt = Value(pRec, REC_NUM_COUNT);
            corruptFrames = sim()->counters().triggeredFrames - before;
            statusWhileCorrupt = StatusLine();
            sim()->clearFaults();
        });
        QList<QPair<qint64, int>> led;
        QElapsedTimer clock;
        clock.start();
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const int on = Value(pPA, PANEL_LED_IN0);
            if (led.isEmpty() || led.last().second != on) led << qMakePair(clock.elapsed(), on);
        });
        watch.start(5);
        Record(4);
        watch.stop();
        const uint64_t sent = sim()->counters().triggeredFrames - before;

        QCOMPARE(countWhileCorrupt, 0);
        QVERIFY2(corruptFrames >= 2, qPrintable(QString::number(corruptFrames)));
        QCOMPARE(statusWhileCorrupt, QString("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!"));
        QCOMPARE(SampleLinesAfterHeader(ReadAll(Path("trig.dat")), 1, 0.0, 4), 4);
        QVERIFY(4 + corruptFrames <= sent);
        CheckEnd("DATA-RECORDER COMPLETED!", 0x0066FF, "Data-Recorder completed successfully!");
        // Lit after each of the first three samples for about 0.1 s.
        QList<qint64> onTimes;
        for (int i = 0; i + 1 < led.size(); i++)
            if (led[i].second == 1) onTimes << led[i + 1].first - led[i].first;
        // Off again between samples (one lit span per sample), not at the
        // next pass but after a while; about 0.1 s (90 to 200 ms as this 5 ms
        // watch sees it) in at least one of them: a busy machine may delay the
        // watch or the file append of single samples.
        QVERIFY2(onTimes.size() >= 3, qPrintable(QString::number(onTimes.size())));
        bool aboutATenth = false;
        for (int i = 0; i < 3; i++) {
            QVERIFY2(onTimes[i] >= 50, qPrintable(QString::number(onTimes[i])));
            aboutATenth = aboutATenth || (onTimes[i] >= 90 && onTimes[i] <= 200);
        }
        QVERIFY2(aboutATenth, qPrintable(QString("%1 %2 %3 ms").arg(onTimes[0]).arg(onTimes[1]).arg(onTimes[2])));
    }

    // Line noise before every frame (5 bytes without a sync byte): the run
    // skips it, finds each header, records every frame and counts the noise.
    void triggeredFramesAfterLineNoise()
    {
        QCOMPARE((int)pset.RS232Mode, 1);
        ChooseFile(Path("noise.dat"));
        AddFaultWhenRunning("order=18,kind=garbage,count=5,mode=always");
        QString statusDuringRun;
        QTimer::singleShot(900, [&] { statusDuringRun = StatusLine(); });
        StopGuard guard(15000);
        Record(5);
        sim()->clearFaults();
        QVERIFY2(!guard.fired, "the run recorded nothing after the noise");
        QString why;
        QCOMPARE(SampleLinesAfterHeader(ReadAll(Path("noise.dat")), 1, 0.0, 5, &why), 5);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(SampleFields(ReadAll(Path("noise.dat"))), QStringList(5, SimFields()));
        CheckEnd("DATA-RECORDER COMPLETED!", 0x0066FF, "Data-Recorder completed successfully!");
        // 5 bytes before each of the 5 frames; the first may have come
        // before the fault.
        QVERIFY2(ConnLog().endsWith("Data-Recorder: 25 bytes without a valid frame skipped!\n") ||
                     ConnLog().endsWith("Data-Recorder: 20 bytes without a valid frame skipped!\n"),
                 qPrintable(ConnLog().right(200)));
        QVERIFY2(statusDuringRun.contains(QRegularExpression("^Data-Recorder active!   Sample: \\d - SKIPPED: \\d+ BYTES$")),
                 qPrintable(statusDuringRun));
    }

    // Frames that reach the program together in one read are all recorded.
    void triggeredFramesBackToBack()
    {
        QCOMPARE((int)pset.RS232Mode, 1);
        sim()->setTriggered(false);
        QTest::qWait(300);
        ChooseFile(Path("burst.dat"));
        const uint64_t before = sim()->counters().triggeredFrames;
        QTimer::singleShot(100, [] { sim()->setTriggered(true); });
        QTimer::singleShot(600, [] { QThread::msleep(1300); });  // the program is busy: frames pile up
        QTimer::singleShot(2400, [] { sim()->setTriggered(false); });
        QTimer::singleShot(2800, [] { Click(REC_BTN_STOP); });
        Record(30000);
        const uint64_t sent = sim()->counters().triggeredFrames - before;
        QVERIFY2(sent >= 7, qPrintable(QString::number(sent)));
        QCOMPARE((uint64_t)SampleLinesAfterHeader(ReadAll(Path("burst.dat")), 1, 0.0, 30000), sent);
        CheckEnd("DATA-RECORDER STOPPED!", 0xFF0000, "Data-Recorder stopped!");
        SendMode(0);
        QCOMPARE((int)pset.RS232Mode, 0);
        QVERIFY(!sim()->triggered());
    }

    void cleanupTestCase()
    {
        Finish();
    }
};

QTEST_APPLESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
