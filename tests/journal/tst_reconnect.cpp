// RECONNECT AUTOMATICALLY over the serial pty: the simulator's pty vanishes
// and comes back. The same sensor is taken back, a recording goes on in the
// same file and RUN or VIDEO resumes; another sensor is refused and nothing is
// written to it; while the program waits for the sensor it sleeps. Also the
// baud-rate change's journal entry, which needs a serial line.
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include "append.h"
#include "apphost.h"
#include "globals.h"
#include "journal.h"
#include "link/com232.h"
#include "recfixture.h"
#include "reconnect.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// HH:MM:SS of a sample line, in seconds of the day.
int SecondsOf(const QByteArray &line)
{
    const QList<QByteArray> t = line.split('\t').first().split(':');
    return t.size() == 3 ? t[0].toInt() * 3600 + t[1].toInt() * 60 + t[2].toInt() : -1;
}

}  // namespace

class TstReconnect : public QObject {
    Q_OBJECT
    QString pty;

    QStringList SimArgs(int serial = 1234) const
    {
        return {"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static", "--serial", QString::number(serial)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({}, {}, /*connect=*/false));
        pty = ProgramDir() + "/ttyLCX";
        QVERIFY(RestartSim(SimArgs()));
        QVERIFY(ConnectSerialCom7(pty));
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        Click(CONN_CHK_RECONNECT);
        QCOMPARE(reconnect_auto, 1);
    }
    void cleanupTestCase()
    {
        // Closing the window while the program waits for the sensor ends the
        // waiting, and with it the program (the link of the last case is lost).
        QObject scope;
        QElapsedTimer sinceClose;
        QTimer::singleShot(300, &scope, [&] { sim()->stop(); });
        QTimer::singleShot(1200, &scope, [&] {
            if (!ReconnectWaiting()) return;
            sinceClose.start();
            PlatformPanelWidget(pPA)->close();
        });
        QTimer::singleShot(20000, &scope, [] { CancelReconnect(); });  // no hang on a wrong outcome
        Click(PANEL_BTN_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(sinceClose.isValid() && !ReconnectWaiting(), 30000);
        QVERIFY2(sinceClose.elapsed() < 3000, qPrintable(QString::number(sinceClose.elapsed())));
        Finish();
        // The option is remembered.
        QFile ini(ProgramDir() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("RECONNECT AUTOMATICALLY = 1"));
    }

    // CHANGE BAUDRATE is a write: one entry with the old and new rate index.
    void baudRateChangeJournal()
    {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        const int before = sim()->baudIndex();
        Choose(CONN_RING_BAUD, 2);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 2);
        std::string bytes;
        ReadFileBytes((ProgramDir() + "/" + kJournalFile).toLocal8Bit().constData(), bytes);
        const auto all = JournalParse(bytes);
        QVERIFY(!all.empty());
        const JournalEntry &e = all.back();
        QCOMPARE(QString::fromStdString(e.target + " " + e.field + " " + e.oldValue + " " + e.newValue + " " + e.outcome),
                 QString("RAM RS-232-Baudrate %1 2 sent").arg(before));
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 4);
    }

    // The pty goes for about 3 s during a recording of 40 samples at 0.1 s:
    // the run goes on in the same file once the sensor is back, the gap is in
    // its time column, and every sample up to 40 is there.
    void recordingContinues()
    {
        QObject scope;  // the case's timers end with it
        rec::ShowRecorderPage();
        const QString file = ProgramDir() + "/gap.dat";
        rec::ChooseFile(file);
        Type(REC_NUM_SAMPLES, "40");
        Type(REC_NUM_INTERVAL, "0.1");
        double cpu = -1;
        double cpuStart = 0;
        QElapsedTimer wall;
        QString gapStatus;  // the status line during the continued run
        QTimer::singleShot(1000, &scope, [&] { sim()->stop(); });
        QTimer::singleShot(1800, &scope, [&] {
            cpuStart = CpuSeconds();
            wall.start();
        });
        QTimer::singleShot(3800, &scope, [&] {
            cpu = (CpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
            QVERIFY(RestartSim(SimArgs()));
        });
        QTimer poll;
        connect(&poll, &QTimer::timeout, &scope, [&] {
            if (gapStatus.isEmpty() && StatusLine().contains(" - GAP ")) gapStatus = StatusLine();
        });
        poll.start(50);
        QTimer::singleShot(20000, &scope, [] { CancelReconnect(); });  // no hang on a wrong outcome
        Click(REC_BTN_START);
        QTRY_VERIFY_WITH_TIMEOUT(cpu >= 0 && rs232con == 1 && running_loop == LOOP_NONE && stop_flag == 1, 30000);

        // Near idle while it waited: a blocking wait, not a loop (generous bound).
        qInfo("CPU while waiting for the sensor: %.2f %% of one core", cpu * 100);
        QVERIFY2(cpu < 0.15, qPrintable(QString::number(cpu)));
        const QByteArray text = rec::ReadAll(file);
        const QList<QByteArray> lines = rec::Lines(text);
        int samples = 0, largestStep = 0, previous = -1;
        for (const QByteArray &l : lines) {
            if (!rec::IsSampleLine(l)) continue;
            samples++;
            const int s = SecondsOf(l);
            if (previous >= 0) largestStep = std::max(largestStep, s - previous);
            previous = s;
        }
        QCOMPARE(samples, 40);
        QCOMPARE(lines.size() - samples, 8);  // one header only
        QVERIFY2(largestStep >= 2, qPrintable(QString::number(largestStep)));
        const QString log = ConnLog();
        QCOMPARE(log.count("SENSOR DISCONNECTED!"), 1);
        QCOMPARE(log.count("RECONNECTING ..."), 1);
        QRegularExpression back("LINK BACK AFTER ([0-9.]+) s - ([0-9]+) SAMPLES MISSED");
        const auto m = back.match(log);
        QVERIFY2(m.hasMatch(), qPrintable(log));
        QVERIFY(m.captured(1).toDouble() >= 2.5);
        QVERIFY(m.captured(2).toInt() >= 20);
        // The status line of the continued run carries the same gap and count.
        QCOMPARE(gapStatus.section(" - GAP ", 1),
                 QString("%1 s, %2 MISSED").arg(m.captured(1), m.captured(2)));
        QVERIFY(StatusLine().startsWith("Data-Recorder completed"));
    }

    // RUN or VIDEO goes on by itself once the sensor is back: counted only
    // from the new simulator's frames, after the pty came back.
    void loopResumes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("loop");
        QTest::addColumn<int>("order");
        QTest::newRow("RUN") << (int)PANEL_BTN_RUN << (int)LOOP_RUN << (int)ORD_RAW;
        QTest::newRow("VIDEO") << (int)PANEL_BTN_VIDEO << (int)LOOP_VIDEO << (int)ORD_VIDEO;
    }
    void loopResumes()
    {
        QFETCH(int, button);
        QFETCH(int, loop);
        QFETCH(int, order);
        QObject scope;
        const int backBefore = ConnLog().count("LINK BACK AFTER");
        bool lost = false, restarted = false, resumed = false;
        QTimer::singleShot(500, &scope, [&] { sim()->stop(); });
        QTimer::singleShot(2500, &scope, [&] {
            QVERIFY(RestartSim(SimArgs()));
            restarted = true;
        });
        QTimer poll;
        connect(&poll, &QTimer::timeout, &scope, [&] {
            if (rs232con == 0) lost = true;
            if (lost && restarted && !resumed && running_loop == loop && rs232con == 1 &&
                sim()->framesReceived((uint8_t)order) >= 5) {
                resumed = true;
                Click(PANEL_BTN_STOP);
            }
        });
        poll.start(50);
        QTimer::singleShot(20000, &scope, [] {  // no hang on a wrong outcome
            CancelReconnect();
            if (running_loop != LOOP_NONE) Click(PANEL_BTN_STOP);
        });
        Click(button);
        QTRY_VERIFY_WITH_TIMEOUT(resumed && running_loop == LOOP_NONE, 30000);
        QCOMPARE(rs232con, 1);
        QCOMPARE(ConnLog().count("LINK BACK AFTER"), backBefore + 1);
    }

    // Another sensor on the line: refused with both numbers, link closed,
    // nothing written to it, no further attempts. While the program waits
    // for the sensor, the window takes clicks and keys.
    void otherSensorRefused()
    {
        QObject scope;
        bool usable = false;
        QTimer::singleShot(300, &scope, [&] { sim()->stop(); });
        QTimer::singleShot(900, &scope, [&] {
            if (!ReconnectWaiting()) return;
            QTabWidget *tabs = qobject_cast<QTabWidget *>(W(PANEL_TAB_MAIN));
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
            Type(PARA1_NUM_TEACH, "461");
            int teach = 0;
            GetCtrlVal(pPara1, PARA1_NUM_TEACH, &teach);
            usable = ReconnectWaiting() && ActivePage() == 0 && teach == 461;
        });
        QTimer::singleShot(1500, &scope, [&] { QVERIFY(RestartSim(SimArgs(999))); });
        Popups().log.clear();
        // The attempts run nested in the waits below: a wrong outcome must end them, not hang.
        QTimer::singleShot(20000, &scope, [] {
            CancelReconnect();
            if (running_loop != LOOP_NONE) Click(PANEL_BTN_STOP);
        });
        Click(PANEL_BTN_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(!Popups().log.isEmpty(), 30000);
        QVERIFY(usable);
        QCOMPARE(Popups().log.first(),
                 QString("ATTENTION!|Another sensor answers: serial number 999.\nThe sensor that was lost has serial "
                         "number 1234.\n\nIt is not taken; press CONNECT to work with it."));
        QCOMPARE(rs232con, 0);
        QVERIFY(!ReconnectWaiting());
        QCOMPARE(sim()->framesReceived(ORD_VERSION), 0ull);  // no handshake with it
        for (int order : {ORD_WRITE_PARA_RAM, ORD_WRITE_PARA_EE, ORD_TEACH, ORD_RESET, ORD_VTHD_RAM, ORD_VTHD_EE,
                          ORD_CALIBRATION, ORD_BAUDRATE, ORD_XF_ERASE, ORD_XF_WRITE, ORD_WRITE_CALIB_XF})
            QCOMPARE(sim()->framesReceived((uint8_t)order), 0ull);
        QVERIFY(StatusLine().contains("OTHER SENSOR (SERIAL 999) NOT TAKEN!"));
        const quint64 echoes = sim()->framesReceived(ORD_ECHO);
        QTest::qWait(3000);  // more than one retry interval: it waits for CONNECT
        QCOMPARE(rs232con, 0);
        QVERIFY(!ReconnectWaiting());
        QCOMPARE(sim()->framesReceived(ORD_ECHO), echoes);
        std::string bytes;
        ReadFileBytes((ProgramDir() + "/" + kJournalFile).toLocal8Bit().constData(), bytes);
        QVERIFY(JournalSelect(JournalParse(bytes), "999").empty());
    }

    // Over TCP: the server closes the conversation during RUN; the program
    // tries again every 2 s while each try is closed at once (a gateway whose
    // sensor is not there yet), and says nothing about those tries; once the
    // sensor answers, RUN goes on.
    void tcpTriesEveryTwoSeconds()
    {
        QObject scope;
        QVERIFY(RestartSim(SimArgs()));
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        ConnectToSim();
        QCOMPARE(tcpcon, 1);
        QCOMPARE(err_flag, 0);
        const int logStart = ConnLog().size();
        sim()->addFault({ORD_ECHO, lcxsim::FaultKind::Close, lcxsim::FaultMode::Always});
        sim()->addFault({ORD_RAW, lcxsim::FaultKind::Close, lcxsim::FaultMode::Once});
        const quint64 connectedBefore = sim()->counters().connections;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> tries;  // when the simulator took each new connection, ms
        bool resumed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &scope, [&] {
            while ((quint64)tries.size() < sim()->counters().connections - connectedBefore) tries << clock.elapsed();
            if (tries.size() == 3) sim()->clearFaults();  // the sensor is there for the next try
            if (!resumed && tries.size() >= 3 && running_loop == LOOP_RUN && tcpcon == 1) {
                resumed = true;
                Click(PANEL_BTN_STOP);
            }
        });
        poll.start(20);
        QTimer::singleShot(25000, &scope, [] {  // no hang on a wrong outcome
            CancelReconnect();
            if (running_loop != LOOP_NONE) Click(PANEL_BTN_STOP);
        });
        Click(PANEL_BTN_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(resumed && running_loop == LOOP_NONE, 30000);
        QVERIFY2(tries.size() == 3 || tries.size() == 4, qPrintable(QString::number(tries.size())));
        for (int i = 1; i < tries.size(); i++) {
            const qint64 step = tries[i] - tries[i - 1];
            QVERIFY2(step >= 1900 && step <= 2600, qPrintable(QString("try %1 after %2 ms").arg(i).arg(step)));
        }
        const QString log = ConnLog().mid(logStart);
        QCOMPARE(log.count("SERVER HAS CLOSED CONNECTION!"), 1);
        QCOMPARE(log.count("RECONNECTING ..."), 1);
        QCOMPARE(log.count("LINK BACK AFTER"), 1);
        QCOMPARE(log.count("TCP-server-connect"), 0);  // the tries are not logged one by one
        QCOMPARE(tcpcon, 1);
    }
};

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
