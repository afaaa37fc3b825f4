// params get writes, byte for byte, the file the window program's SEND to
// FILE writes for the same set: the window program runs in this process
// against the in-process simulator, lcx-pilot as its own program against
// the same simulator while the window is disconnected.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "Q-VOR-LCX-PilotV40.h"
#include "apphost.h"
#include "cli_util.h"
#include "globals.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Disconnect()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    Click(CONN_BTN_DISCONNECT);
}

}  // namespace

class TstCliWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(Start());
        QCOMPARE(err_flag, 0);
    }
    void cleanupTestCase() { Finish(); }

    void paramsGetEqualsTheWindowsFile_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::newRow("the sensor's set") << QByteArray("[PARA]\r\nExposure-Time = 1400\r\n");
        // Values the window's controls cannot show as they are, written as
        // the sensor holds them as long as the user does not change them:
        // an exposure below the slider's minimum, a power other than 0 or
        // 1000 with the on/off light source, list values the lists lack.
        QTest::newRow("exposure below the slider") << QByteArray("[PARA]\r\nExposure-Time = 0\r\n");
        QTest::newRow("on-off light with power 700") << QByteArray("[PARA]\r\nLED-Source = 3\r\nPower = 700\r\n");
        QTest::newRow("RS-232-Mode 4") << QByteArray("[PARA]\r\nRS-232-Mode = 4\r\n");
        QTest::newRow("Average 3") << QByteArray("[PARA]\r\nAverage = 3\r\nLED-Source = 0\r\n");
        QTest::newRow("an edited set")
            << QByteArray("[PARA]\r\nPower = 700\r\nLED-Source = 1\r\nEval-Begin = 10\r\nEval-End = 900\r\nTeach-Value = 444\r\n"
                          "Upper-Tolerance = 50\r\nLower-Tolerance = 60\r\nVideo-Thd-Fix = 55\r\n"
                          "Exposure-Time = 2500\r\num-Slope = 1024000\r\n");
    }
    void paramsGetEqualsTheWindowsFile()
    {
        QFETCH(QByteArray, set);
        const QString port = QString("tcp:127.0.0.1:%1").arg(sim()->tcpPort());
        Disconnect();
        QCOMPARE(tcpcon, 0);
        if (!set.isEmpty()) {
            const QString in = dir_.filePath("set.ini");
            QFile f(in);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(set);
            f.close();
            const clitest::Run r = clitest::Pilot({"params", "set", port, "--to", "ram", in});
            QVERIFY2(r.code == 0, r.err.constData());
        }

        // The window program: CONNECT (reads the RAM set), SEND to FILE.
        ConnectToSim();
        QCOMPARE(err_flag, 0);
        Click(PANEL_RBT_FILE);
        QCOMPARE(target, DATFILE);
        const QString windowFile = dir_.filePath(QString("window-%1.ini").arg(QTest::currentDataTag()).replace(' ', '-'));
        Popups().files = {windowFile};
        Click(PANEL_BTN_SEND);
        QCOMPARE(StatusLine(), QString("Parameter saved to file!"));
        Click(PANEL_RBT_FILE);  // back to RAM
        QCOMPARE(target, RAM);
        // The set reached the window: its first item is in the window's file.
        const QByteArray firstItem = set.mid(8, set.indexOf("\r\n", 8) + 2 - 8);
        QVERIFY(ReadFile(windowFile).contains("\r\n" + firstItem));

        // The tool, against the same sensor.
        Disconnect();
        const QString toolFile = dir_.filePath("tool.ini");
        const clitest::Run r = clitest::Pilot({"params", "get", port, "--from", "ram", "-o", toolFile});
        QVERIFY2(r.code == 0, r.err.constData());
        const QList<QByteArray> tool = ReadFile(toolFile).split('\n'), window = ReadFile(windowFile).split('\n');
        QCOMPARE(tool.size(), window.size());
        for (int i = 0; i < tool.size(); i++) QCOMPARE(tool[i], window[i]);  // names the first line that differs
        QCOMPARE(ReadFile(toolFile), ReadFile(windowFile));
        ConnectToSim();
    }
};

QTEST_MAIN(TstCliWindow)
#include "tst_cli_window.moc"
