// The program as users start it: a separate process. SIGTERM closes it like
// the window's close button; a missing panel resource file ends it with -1.
#include <QDir>
#include <QFile>
#include <QProcess>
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
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
