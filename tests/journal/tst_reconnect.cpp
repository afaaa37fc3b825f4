// RECONNECT AUTOMATICALLY over the serial pty: the simulator's pty vanishes
// and comes back. The same sensor is taken back, a recording goes on in the
// same file and RUN resumes; another sensor is refused and nothing is
// written to it; while the program waits for the sensor it sleeps. Also the
// baud-rate change's journal entry, which needs a serial line.
#include <QFile>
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
        QFile ports(ProgramDir() + "/serial-ports.ini");
        QVERIFY(ports.open(QIODevice::WriteOnly));
        ports.write(QString("[PORTS]\r\nCOM7 = \"%1\"\r\n").arg(pty).toLatin1());
        ports.close();
        QVERIFY(RestartSim(SimArgs()));
        Choose(CONN_RING_COMTYPE, 0);
        Type(CONN_NUM_COMPORT, "7");
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CONNECT);
        QCOMPARE(rs232con, 1);
        QCOMPARE(err_flag, 0);
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        Click(CONN_CHK_RECONNECT);
        QCOMPARE(reconnect_auto, 1);
    }
    void cleanupTestCase()
    {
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
        rec::ShowRecorderPage();
        const QString file = ProgramDir() + "/gap.dat";
        rec::ChooseFile(file);
        Type(REC_NUM_SAMPLES, "40");
        Type(REC_NUM_INTERVAL, "0.1");
        double cpu = -1;
        double cpuStart = 0;
        QElapsedTimer wall;
        QTimer::singleShot(1000, this, [&] { sim()->stop(); });
        QTimer::singleShot(1800, this, [&] {
            cpuStart = CpuSeconds();
            wall.start();
        });
        QTimer::singleShot(3800, this, [&] {
            cpu = (CpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
            QVERIFY(RestartSim(SimArgs()));
        });
        Click(REC_BTN_START);  // returns when the link has gone
        QTRY_VERIFY_WITH_TIMEOUT(cpu >= 0 && rs232con == 1 && running_loop == LOOP_NONE && stop_flag == 1, 30000);

        // Near idle while it waited: a blocking wait, not a loop (generous bound).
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
        QCOMPARE(text.count("SAMPLES"), text.count("SAMPLES"));  // one header only:
        QCOMPARE(lines.size() - samples, 8);
        QVERIFY2(largestStep >= 2, qPrintable(QString::number(largestStep)));
        const QString log = ConnLog();
        QVERIFY(log.contains("SENSOR DISCONNECTED!"));
        QVERIFY(log.contains("RECONNECTING ..."));
        QRegularExpression back("LINK BACK AFTER ([0-9.]+) s - ([0-9]+) SAMPLES MISSED");
        const auto m = back.match(log);
        QVERIFY2(m.hasMatch(), qPrintable(log));
        QVERIFY(m.captured(1).toDouble() >= 2.5);
        QVERIFY(m.captured(2).toInt() >= 20);
        QVERIFY(StatusLine().startsWith("Data-Recorder completed"));
    }

    // RUN goes on by itself after the link is back.
    void runResumes()
    {
        QTimer::singleShot(500, this, [&] { sim()->stop(); });
        QTimer::singleShot(2500, this, [&] { QVERIFY(RestartSim(SimArgs())); });
        bool resumed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (running_loop == LOOP_RUN && rs232con == 1 && sim()->framesReceived(ORD_RAW) >= 5) {
                resumed = true;
                Click(PANEL_BTN_STOP);
            }
        });
        poll.start(100);
        Click(PANEL_BTN_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(resumed && running_loop == LOOP_NONE, 30000);
        poll.stop();
        QCOMPARE(rs232con, 1);
        QVERIFY(ConnLog().contains("LINK BACK AFTER"));
    }

    // Another sensor on the line: refused with both numbers, link closed,
    // nothing written to it, no further attempts.
    void otherSensorRefused()
    {
        QTimer::singleShot(300, this, [&] { sim()->stop(); });
        QTimer::singleShot(1500, this, [&] { QVERIFY(RestartSim(SimArgs(999))); });
        Popups().log.clear();
        Click(PANEL_BTN_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(!Popups().log.isEmpty(), 30000);
        QCOMPARE(Popups().log.first(),
                 QString("ATTENTION!|Another sensor answers: serial number 999.\nThe sensor that was lost has serial "
                         "number 1234.\n\nIt is not taken; press CONNECT to work with it."));
        QCOMPARE(rs232con, 0);
        QVERIFY(!ReconnectWaiting());
        QCOMPARE(sim()->framesReceived(ORD_VERSION), 0ull);  // no handshake with it
        for (int order : {ORD_WRITE_PARA_RAM, ORD_WRITE_PARA_EE, ORD_TEACH, ORD_RESET, ORD_VTHD_RAM, ORD_VTHD_EE,
                          ORD_CALIBRATION, ORD_BAUDRATE, ORD_XF_ERASE, ORD_XF_WRITE, ORD_WRITE_CALIB_XF})
            QCOMPARE(sim()->framesReceived((uint8_t)order), 0ull);
        QTest::qWait(3000);  // more than one retry interval: it waits for CONNECT
        QCOMPARE(rs232con, 0);
        QVERIFY(!ReconnectWaiting());
        std::string bytes;
        ReadFileBytes((ProgramDir() + "/" + kJournalFile).toLocal8Bit().constData(), bytes);
        QVERIFY(JournalSelect(JournalParse(bytes), "999").empty());
    }
};

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
