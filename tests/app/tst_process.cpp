// The program as users start it: a separate process. SIGTERM closes it like
// the window's close button, also while a start-up pop-up is open; a missing
// panel resource file ends it with -1.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProcess : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    bool CopyProgram(bool withPanels)
    {
        const QString bin = LCX_BIN_DIR;
        if (!QFile::copy(bin + "/Q-VOR-LCX-Pilot", dir.path() + "/Q-VOR-LCX-Pilot")) return false;
        if (withPanels && !QFile::copy(bin + "/Q-VOR-LCX-PilotV40.uir", dir.path() + "/Q-VOR-LCX-PilotV40.uir"))
            return false;
        // No sensor: COM1 leads nowhere.
        QFile ports(dir.path() + "/serial-ports.ini");
        ports.open(QIODevice::WriteOnly);
        ports.write("[PORTS]\r\nCOM1 = \"/nonexistent/ttyLCX\"\r\n");
        return true;
    }

private slots:
    void missingPanelFileEndsWithMinusOne()
    {
        QVERIFY(dir.isValid());
        QVERIFY(CopyProgram(false));
        QProcess p;
        p.start(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 255);
        QVERIFY(p.readAllStandardError().contains("Q-VOR-LCX-PilotV40.uir"));
        QVERIFY(!QFile::exists(dir.path() + "/LCX-Pilot.ini"));
    }

    void sigtermClosesCleanly()
    {
        QFile::remove(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(CopyProgram(true));
        QProcess p;
        p.start(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForStarted());
        QTest::qWait(2500);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill((pid_t)p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QFile ini(dir.path() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().startsWith("[CONNECTION]\r\nCOMM TYPE = 0\r\n"));
    }

    // Each pop-up of the start-up handshake, then SIGTERM or SIGINT: the
    // pop-up is cancelled and the close sequence runs (exit 0, settings
    // written), whatever the pop-up waited for.
    void terminationWithStartupPopupOpen_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("lastReply");  // the reply after which the pop-up opens
        QTest::addColumn<int>("signal");
        const QStringList foreign{"--firmware", "Q-VOR-MS V4.0.3 17.03.2016"};
        QTest::newRow("foreign model, SIGTERM") << foreign << "55 07" << int(SIGTERM);
        QTest::newRow("foreign model, SIGINT") << foreign << "55 07" << int(SIGINT);
        QTest::newRow("WXT tool firmware, SIGTERM") << QStringList{"--firmware", "WXT12 V4.0.3 17.03.2016"} << "55 07"
                                                    << int(SIGTERM);
        QTest::newRow("old firmware, SIGTERM") << QStringList{"--fw-version", "399"} << "55 0A" << int(SIGTERM);
        QTest::newRow("newer firmware, SIGTERM") << QStringList{"--fw-version", "410"} << "55 0A" << int(SIGTERM);
    }

    void terminationWithStartupPopupOpen()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, lastReply);
        QFETCH(int, signal);
        QTemporaryDir run;
        QVERIFY(run.isValid());
        const QString bin = LCX_BIN_DIR;
        QVERIFY(QFile::copy(bin + "/Q-VOR-LCX-Pilot", run.path() + "/Q-VOR-LCX-Pilot"));
        QVERIFY(QFile::copy(bin + "/Q-VOR-LCX-PilotV40.uir", run.path() + "/Q-VOR-LCX-PilotV40.uir"));

        const QString log = run.path() + "/sim.log";
        QProcess sim;
        sim.start(bin + "/lcx-sensor-sim", QStringList{"--tcp", "0", "--log", log} + simArgs);
        QVERIFY(sim.waitForStarted());
        QString port;
        const QRegularExpression listening("TCP [0-9.]+:(\\d+)");
        QTRY_VERIFY_WITH_TIMEOUT((port = listening.match(QString::fromLatin1(sim.peek(4096))).captured(1)) != "", 10000);

        QFile ini(run.path() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"%1\"\r\n")
                      .arg(port)
                      .toLatin1());
        ini.close();

        QProcess p;
        p.start(run.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForStarted());
        // The pop-up opens right after the reply it is about.
        const QRegularExpression reply(" TX [^\\n]*" + lastReply + " ");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile f(log);
                return f.open(QIODevice::ReadOnly) && reply.match(QString::fromLatin1(f.readAll())).hasMatch();
            }(),
            15000);
        QTest::qWait(1000);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill((pid_t)p.processId(), signal);
        const bool ended = p.waitForFinished(10000);
        if (!ended) p.kill();
        sim.terminate();
        sim.waitForFinished(5000);
        QVERIFY2(ended, "still running with the pop-up open");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray written = ini.readAll();
        // Written by the program: it adds the sections the hand-made file lacked.
        QVERIFY2(written.contains("[CONNECTION]\r\nCOMM TYPE = 1\r\n") && written.contains("[APPLICATION]"),
                 written.constData());
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
