// The program as users start it: a separate process. SIGTERM closes it like
// the window's close button, also while a start-up pop-up is open; a missing
// panel resource file or no display ends it with status 1 and one line; the
// settings it writes at close bring the next start back to the same state.
#include <QDir>
#include <QFile>
#include <QPoint>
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

    // The kernel's list of the signals a process has a handler for.
    static bool CatchesSigterm(qint64 pid)
    {
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

private slots:
    void missingPanelFileEndsWithStatusOne()
    {
        QVERIFY(dir.isValid());
        QVERIFY(CopyProgram(false));
        QProcess p;
        p.start(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("Q-VOR-LCX-PilotV40.uir"));
        QVERIFY(!QFile::exists(dir.path() + "/LCX-Pilot.ini"));
    }

    // No display at all, or a DISPLAY whose server is not there (a stale
    // one in an SSH session): one line that says so, exit status 1, nothing
    // written; not Qt's abort.
    void noDisplayEndsWithStatusOne_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no DISPLAY") << QString();
        // A display number no X server of this machine holds.
        int n = 170;
        while (n < 400 && (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                           QFile::exists(QString("/tmp/.X%1-lock").arg(n))))
            n++;
        QTest::newRow("DISPLAY without a server") << QString(":%1").arg(n);
    }
    void noDisplayEndsWithStatusOne()
    {
        QFETCH(QString, display);
        QTemporaryDir run;
        QVERIFY(run.isValid());
        const QString bin = LCX_BIN_DIR;
        QVERIFY(QFile::copy(bin + "/Q-VOR-LCX-Pilot", run.path() + "/Q-VOR-LCX-Pilot"));
        QVERIFY(QFile::copy(bin + "/Q-VOR-LCX-PilotV40.uir", run.path() + "/Q-VOR-LCX-PilotV40.uir"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(run.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForFinished(10000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.startsWith("No display: ") && err.endsWith("QT_QPA_PLATFORM=offscreen.\n") && err.count('\n') == 1,
                 err.constData());
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!QFile::exists(run.path() + "/LCX-Pilot.ini"));
    }

    void sigtermClosesCleanly()
    {
        QFile::remove(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(CopyProgram(true));
        QProcess p;
        p.start(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForStarted());
        // A SIGTERM before the program catches it would end it the default way.
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSigterm(p.processId()) || p.state() != QProcess::Running, 30000);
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

    // What the program writes back at close is what it read at start: the
    // address history, the millimetre mode, the maximised state and the
    // window position; a position on a screen that has gone since comes back
    // on the visible one (the offscreen platform's one screen, 800 x 600 at 0/0).
    void settingsSurviveARestart_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<int>("max");
        QTest::addColumn<QPoint>("pos");  // (-1, -1): anywhere on the visible screen
        QTest::addColumn<int>("mm");
        QTest::newRow("position, millimetres")
            << "Panel max = 0\r\nPanel pos. x = 12\r\nPanel pos. y = 34\r\nGUI mmButtonState = 1\r\n" << 0
            << QPoint(12, 34) << 1;
        QTest::newRow("position, pixels")
            << "Panel max = 0\r\nPanel pos. x = 7\r\nPanel pos. y = 21\r\nGUI mmButtonState = 0\r\n" << 0
            << QPoint(7, 21) << 0;
        QTest::newRow("maximised") << "Panel max = 1\r\nGUI mmButtonState = 1\r\n" << 1 << QPoint(-1, -1) << 1;
        QTest::newRow("on a screen that has gone")
            << "Panel max = 0\r\nPanel pos. x = 2900\r\nPanel pos. y = 1700\r\nGUI mmButtonState = 0\r\n" << 0
            << QPoint(-1, -1) << 0;
    }
    void settingsSurviveARestart()
    {
        QFETCH(QString, application);
        QFETCH(int, max);
        QFETCH(QPoint, pos);
        QFETCH(int, mm);
        QFile::remove(dir.path() + "/Q-VOR-LCX-Pilot");
        QFile::remove(dir.path() + "/Q-VOR-LCX-PilotV40.uir");
        QVERIFY(CopyProgram(true));
        // TCP to a port on loopback that refuses: no sensor.
        const QString history = "LIST ITEMS = 3\r\nIP ADDR 1 = \"10.0.0.7\"\r\nIP ADDR 2 = \"sensor-b.local\"\r\n"
                                "IP ADDR 3 = \"192.168.1.20\"\r\n";
        QFile ini(dir.path() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"1\"\r\n\r\n"
                   "[IP ADDRESSES]\r\n" + history + "\r\n[APPLICATION]\r\n" + application + "\r\n")
                      .toLatin1());
        ini.close();

        QProcess p;
        p.start(dir.path() + "/Q-VOR-LCX-Pilot");
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSigterm(p.processId()) || p.state() != QProcess::Running, 30000);
        QTest::qWait(300);  // past the start-up's connect attempt
        ::kill((pid_t)p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);

        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(ini.readAll());
        ini.close();
        QVERIFY2(text.contains("\r\n[IP ADDRESSES]\r\n" + history + "\r\n"), qPrintable(text));
        QVERIFY2(text.contains(QString("\r\nPanel max = %1\r\n").arg(max)), qPrintable(text));
        QVERIFY2(text.contains(QString("\r\nGUI mmButtonState = %1\r\n").arg(mm)), qPrintable(text));
        const auto x = QRegularExpression("\r\nPanel pos\\. x = (-?\\d+)\r\n").match(text);
        const auto y = QRegularExpression("\r\nPanel pos\\. y = (-?\\d+)\r\n").match(text);
        QVERIFY2(x.hasMatch() && y.hasMatch(), qPrintable(text));
        const QPoint written(x.captured(1).toInt(), y.captured(1).toInt());
        if (pos.x() >= 0) {
            QCOMPARE(written, pos);
        } else {
            QVERIFY2(written.x() >= 0 && written.x() < 700 && written.y() >= 0 && written.y() < 550,
                     qPrintable(QString("%1/%2").arg(written.x()).arg(written.y())));
        }
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
