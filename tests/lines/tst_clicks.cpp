// Connection-page buttons pressed while an exchange waits for its reply
// (a slow reply, a dead sensor running into its time-out) are carried out
// as soon as the running action has ended, not dropped.
#include <QFileInfo>
#include <QTimer>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

void AddFault(const QString &text)
{
    lcxsim::Fault f;
    std::string error;
    QVERIFY2(lcxsim::parseFault(text.toStdString(), f, error), error.c_str());
    sim()->addFault(f);
}

// A click on the button, or its keyboard equivalent (no mouse-down then).
void Press(int control, bool keyboard)
{
    if (keyboard) {
        W(control)->setFocus();
        QTest::keyClick(W(control), Qt::Key_Space);
    } else {
        Click(control);
    }
}

}  // namespace

class TestClicks : public QObject {
    Q_OBJECT

    void EnsureConnected()
    {
        if (tcpcon > 0 && err_flag == 0) return;
        ConnectToSim();
        QCOMPARE(tcpcon, 1);
        QCOMPARE(err_flag, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--motion", "static"}));
        QCOMPARE(tcpcon, 1);
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    }

    void init() { sim()->clearFaults(); }

    // CONNECT while a reply is late, or while a sensor that does not answer
    // runs into the time-out: the loop ends after that exchange, then the
    // connection is made again.
    void connectDuringAWait_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("loopButton");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QString>("endOfLoop");  // the status the loop ended with
        QTest::newRow("slow VIDEO reply") << "order=9,kind=late,delay=1200,mode=once" << int(PANEL_BTN_VIDEO) << false
                                          << "Data-Transfer Stopped!";
        QTest::newRow("slow VIDEO reply, key") << "order=9,kind=late,delay=1200,mode=once" << int(PANEL_BTN_VIDEO) << true
                                               << "Data-Transfer Stopped!";
        QTest::newRow("dead sensor in RUN") << "order=8,kind=noreply,mode=always" << int(PANEL_BTN_RUN) << false
                                            << "Timeout RS232 Line!";
    }

    void connectDuringAWait()
    {
        QFETCH(QString, fault);
        QFETCH(int, loopButton);
        QFETCH(bool, keyboard);
        QFETCH(QString, endOfLoop);
        EnsureConnected();
        const quint64 connections = sim()->counters().connections;
        AddFault(fault);
        QString statusAfterLoop, logAfterLoop;
        bool busyDuringWait = true;
        QTimer::singleShot(400, this, [&] {
            Press(CONN_BTN_CONNECT, keyboard);
            busyDuringWait = LinkBusy() == 1;  // the click came back while the exchange still waits
        });
        // The loop runs inside this click; the connect follows once it has returned.
        QElapsedTimer t;
        t.start();
        Click(loopButton);
        const double seconds = t.elapsed() / 1000.0;
        sim()->clearFaults();
        QVERIFY(busyDuringWait);
        QVERIFY2(seconds > 1.1 && seconds < 6.0, qPrintable(QString::number(seconds)));
        QCOMPARE(sim()->counters().connections, connections + 1);
        QCOMPARE(tcpcon, 1);
        QCOMPARE(err_flag, 0);
        const QString log = ConnLog();
        QVERIFY(!log.contains("BUSY"));
        // The loop's end came first, then the connection page's own texts.
        const int at = log.lastIndexOf("TRY TO CONNECT! ...\n");
        QVERIFY(at >= 0);
        QVERIFY(log.indexOf("TCP-server-connect successful!\n", at) > at);
        QVERIFY(!StatusLine().contains(endOfLoop));
    }

    // DISCONNECT during a slow reply: the wait gives up at once and the link
    // is closed afterwards; the last word is the disconnection.
    void disconnectDuringAWait()
    {
        EnsureConnected();
        AddFault("order=8,kind=late,delay=1500,mode=once");
        QTimer::singleShot(300, this, [] { Click(CONN_BTN_DISCONNECT); });
        QElapsedTimer t;
        t.start();
        Click(PANEL_BTN_RUN);
        QVERIFY2(t.elapsed() < 1200, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(tcpcon, 0);
        QCOMPARE(exit_flag, 0);
        QCOMPARE(StatusLine(), QString("SENSOR DISCONNECTED!"));
        QVERIFY(ConnLog().endsWith("SENSOR DISCONNECTED!\n"));
        int dimmed = 0;
        GetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, &dimmed);
        QCOMPARE(dimmed, 1);
        QTest::qWait(1500);  // the late reply passes
    }

    // ACCEPT COM SETTINGS during RUN: the loop stops, then the settings are
    // written and parameter page 1 is shown.
    void acceptDuringRun()
    {
        EnsureConnected();
        const QString ini = ProgramDir() + "/LCX-Pilot.ini";
        QFile::remove(ini);
        bool writtenDuringLoop = true;
        QTimer::singleShot(300, this, [&] {
            Click(CONN_BTN_ACCEPT);
            writtenDuringLoop = QFileInfo::exists(ini);
        });
        Click(PANEL_BTN_RUN);
        QVERIFY(!writtenDuringLoop);
        QVERIFY(QFileInfo::exists(ini));
        QCOMPARE(ActivePage(), 0);
        QCOMPARE(StatusLine(), QString("Data-Transfer Stopped!"));
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    }

    void cleanupTestCase() { Finish(); }
};

QTEST_APPLESS_MAIN(TestClicks)
#include "tst_clicks.moc"
