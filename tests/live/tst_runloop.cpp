// The RUN loop of the whole program against the simulator: status-text
// alternation and restart, RAM target, the order in which requests raised
// during a cycle reach the sensor (read from the simulator's frame log),
// the exit request, the time-out stop with a queued request served on the
// next start, STOP on mouse-down and key press, the server closing the
// conversation, closing the window during RUN.
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "Q-VOR-LCX-PilotV40.h"
#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

const QString kRight = QStringLiteral("Transmission successful  ---> Line Ok!");
const QString kLeft = QStringLiteral("Transmission successful <---  Line Ok!");

struct RxFrame {
    int order;
    int word;
};

// Request frames the simulator received, in arrival order.
QList<RxFrame> LoggedRequests(const QString &path)
{
    QList<RxFrame> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QList<QByteArray> t = f.readLine().simplified().split(' ');
        if (t.size() >= 8 && t[2] == "RX" && t[3] == "frame")
            out.append({t[5].toInt(nullptr, 16), t[6].toInt(nullptr, 16) | (t[7].toInt(nullptr, 16) << 8)});
    }
    return out;
}

QList<int> Orders(const QList<RxFrame> &frames, int from = 0)
{
    QList<int> o;
    for (int i = from; i < frames.size(); i++) o.append(frames[i].order);
    return o;
}

unsigned int TextColor(int panel, int control)
{
    int c = -1;
    GetCtrlAttribute(panel, control, ATTR_TEXT_COLOR, &c);
    return unsigned(c);
}

lcxsim::Fault EveryNth(int order, lcxsim::FaultKind kind, unsigned n)
{
    lcxsim::Fault f;
    f.order = order;
    f.kind = kind;
    f.mode = lcxsim::FaultMode::Every;
    f.every = n;
    return f;
}

}  // namespace

class TstRunLoop : public QObject {
    Q_OBJECT
    QTemporaryDir logDir_;
    QString log_;
    QStringList statuses_;  // every text the main status line showed

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusAlternatesAndRestartsWithRam();
    void requestsServedAfterTheCycleInOrder();
    void exitRequestStopsTheLoop();
    void timeoutStopQueuesReset();
    void stopOnMouseDownAndKeyPress();
    void serverClosedWhileIdle();
    void closingTheWindowDuringRun();
};

void TstRunLoop::initTestCase()
{
    log_ = logDir_.path() + "/sim.log";
    QVERIFY(Start({"--motion", "static", "--log", log_}));
    QCOMPARE(err_flag, 0);
    // Every status text of every cycle is to reach the widget here.
    SetDisplayPacing(false);
    auto *status = qobject_cast<QLineEdit *>(W(PANEL_STATUS));
    QVERIFY(status);
    connect(status, &QLineEdit::textChanged, this, [this](const QString &t) { statuses_ << t; });
}

void TstRunLoop::cleanupTestCase()
{
    Finish();
}

void TstRunLoop::statusAlternatesAndRestartsWithRam()
{
    // EEPROM selected before the start: RUN goes back to RAM.
    SetCtrlVal(pPA, PANEL_RBT_RAM, 0);
    SetCtrlVal(pPA, PANEL_RBT_EEPROM, 1);
    target = EEPROM;
    ShowStatus("");

    // Three good cycles, then an error reply ends the loop.
    sim()->addFault(EveryNth(ORD_RAW, lcxsim::FaultKind::Error, 4));
    statuses_.clear();
    Click(PANEL_BTN_RUN);
    sim()->clearFaults();
    QCOMPARE(statuses_, QStringList({kRight, kLeft, kRight, "Timeout TCP-Server-error!", "Timeout RS232 Line!"}));
    QCOMPARE(stop_flag, -1);
    QCOMPARE(ActivePage(), 5);
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0xFF0000u);
    QCOMPARE(TextColor(pConn, CONN_LOG), 0xFF0000u);
    QCOMPARE(target, RAM);
    int ram = -1, eeprom = -1, file = -1;
    GetCtrlVal(pPA, PANEL_RBT_RAM, &ram);
    GetCtrlVal(pPA, PANEL_RBT_EEPROM, &eeprom);
    GetCtrlVal(pPA, PANEL_RBT_FILE, &file);
    QCOMPARE(ram, 1);
    QCOMPARE(eeprom, 0);
    QCOMPARE(file, 0);

    // Mouse-down on RUN alone clears the error colours.
    Press(PANEL_BTN_RUN);
    QTest::mouseRelease(W(PANEL_BTN_RUN), Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0x000000u);
    QCOMPARE(TextColor(pConn, CONN_LOG), 0x000000u);
    QCOMPARE(stop_flag, -1);  // no loop started

    // A restart begins with the right-pointing arrow again (three cycles
    // ended on it, so continuing would have shown the left one).
    sim()->addFault(EveryNth(ORD_RAW, lcxsim::FaultKind::Error, 3));
    statuses_.clear();
    Click(PANEL_BTN_RUN);
    sim()->clearFaults();
    QCOMPARE(statuses_.mid(0, 2), QStringList({kRight, kLeft}));
}

// SEND and RESET pressed during RUN: the parameter set goes out after the
// current measurement, then the reset, then the next measurement request.
// All other flags follow in their fixed order, and the calibration stop ends the loop.
void TstRunLoop::requestsServedAfterTheCycleInOrder()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    const int before = LoggedRequests(log_).size();
    const uint64_t resets = sim()->framesReceived(ORD_RESET);
    bool immediate = false;
    QTimer::singleShot(150, this, [&] {
        Click(PANEL_BTN_SEND);
        Click(PANEL_BTN_RESET);
        // Only the flags are raised: nothing has gone out yet.
        immediate = reset_flag != 1 || send_flag != 1 || sim()->framesReceived(ORD_RESET) != resets;
    });
    QTimer::singleShot(400, this, [] { Click(PANEL_BTN_STOP); });
    Click(PANEL_BTN_RUN);
    QVERIFY(!immediate);
    QCOMPARE(stop_flag, 1);
    QCOMPARE(StatusLine(), QStringLiteral("Data-Transfer Stopped!"));
    QCOMPARE(send_flag, 0);
    QCOMPARE(reset_flag, 0);

    QList<int> o = Orders(LoggedRequests(log_), before);
    const int send = o.indexOf(ORD_WRITE_PARA_RAM);
    QVERIFY2(send > 0, "SEND never reached the sensor");
    QCOMPARE(o.count(ORD_WRITE_PARA_RAM), 1);
    QCOMPARE(o.count(ORD_RESET), 1);
    QCOMPARE(o.mid(send - 1, 4), QList<int>({ORD_RAW, ORD_WRITE_PARA_RAM, ORD_RESET, ORD_RAW}));

    // Every request at once, raised the way their handlers raise them.
    const int before2 = LoggedRequests(log_).size();
    QTimer::singleShot(150, this, [] {
        send_flag = get_flag = teach_flag = reset_flag = 1;
        cal_start_flag = cal_save_flag = cal_exit_flag = 1;
    });
    QElapsedTimer t;
    t.start();
    Click(PANEL_BTN_RUN);  // the calibration stop ends the loop
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(stop_flag, 1);
    QCOMPARE(StatusLine(), QStringLiteral("Data-Transfer Stopped!"));
    for (int f : {send_flag, get_flag, teach_flag, reset_flag, cal_start_flag, cal_save_flag, cal_exit_flag})
        QCOMPARE(f, 0);
    const QList<RxFrame> frames = LoggedRequests(log_).mid(before2);
    o = Orders(frames);
    const int first = o.indexOf(ORD_WRITE_PARA_RAM);
    QVERIFY(first > 0);
    QCOMPARE(o.mid(first - 1),
             QList<int>({ORD_RAW, ORD_WRITE_PARA_RAM, ORD_READ_PARA_RAM, ORD_TEACH, ORD_RESET, ORD_CALIBRATION,
                         ORD_CALIBRATION, ORD_CALIBRATION}));
    QCOMPARE(frames[first + 4].word, 1);  // START
    QCOMPARE(frames[first + 5].word, 2);  // SAVE
    QCOMPARE(frames[first + 6].word, 0);  // STOP, and no measurement request after it
}

// An exit request raised while a served request waits: that wait gives up
// and the loop ends as stopped, not as timed out.
void TstRunLoop::exitRequestStopsTheLoop()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    lcxsim::Fault late;
    late.order = ORD_RESET;
    late.kind = lcxsim::FaultKind::Late;
    late.mode = lcxsim::FaultMode::Once;
    late.value = 1800;  // far beyond the exit request, inside the 2 s time-out
    sim()->addFault(late);
    QTimer::singleShot(100, this, [] { Click(PANEL_BTN_RESET); });
    QTimer::singleShot(400, this, [] { exit_flag = 1; });
    QElapsedTimer t;
    t.start();
    Click(PANEL_BTN_RUN);
    const qint64 ms = t.elapsed();
    exit_flag = 0;
    sim()->clearFaults();
    // Exit at 400 ms; the late reply would come at about 1900 ms.
    QVERIFY2(ms < 1500, qPrintable(QString("loop ended after %1 ms").arg(ms)));
    QCOMPARE(stop_flag, 1);
    QCOMPARE(StatusLine(), QStringLiteral("Data-Transfer Stopped!"));
    QCOMPARE(ActivePage(), 0);
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0x000000u);
    // The late reply arrives and is discarded by the next exchange.
    QTest::qWait(int(qMax<qint64>(0, 2400 - t.elapsed())));
}

// No reply: the loop times out, the connection page comes up in red, and a
// RESET pressed afterwards waits for the next start's first cycle.
void TstRunLoop::timeoutStopQueuesReset()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    QTimer::singleShot(100, this, [] {
        lcxsim::Fault f;
        f.order = ORD_RAW;
        f.kind = lcxsim::FaultKind::NoReply;
        f.mode = lcxsim::FaultMode::Once;
        sim()->addFault(f);
    });
    statuses_.clear();
    Click(PANEL_BTN_RUN);
    sim()->clearFaults();
    QCOMPARE(stop_flag, -1);
    QCOMPARE(ActivePage(), 5);
    QVERIFY(statuses_.contains("Timeout TCP-Server-error!"));
    QCOMPARE(StatusLine(), QStringLiteral("Timeout RS232 Line!"));
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0xFF0000u);

    const uint64_t resets = sim()->framesReceived(ORD_RESET);
    Click(PANEL_BTN_RESET);
    QTest::qWait(300);
    QCOMPARE(reset_flag, 1);
    QCOMPARE(sim()->framesReceived(ORD_RESET), resets);

    const int before = LoggedRequests(log_).size();
    QTimer::singleShot(300, this, [] { Click(PANEL_BTN_STOP); });
    Click(PANEL_BTN_RUN);
    QCOMPARE(reset_flag, 0);
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0x000000u);
    const QList<int> o = Orders(LoggedRequests(log_), before);
    QVERIFY(o.size() >= 3);
    QCOMPARE(o.mid(0, 3), QList<int>({ORD_RAW, ORD_RESET, ORD_RAW}));
}

// STOP acts on mouse-down and on a key press, before any commit.
void TstRunLoop::stopOnMouseDownAndKeyPress()
{
    for (int how = 0; how < 2; how++) {
        QTimer::singleShot(200, this, [how] {
            if (how == 0)
                Press(PANEL_BTN_STOP);
            else
                QTest::keyClick(W(PANEL_BTN_STOP), Qt::Key_S);
        });
        QElapsedTimer t;
        t.start();
        Click(PANEL_BTN_RUN);
        if (how == 0) QTest::mouseRelease(W(PANEL_BTN_STOP), Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(t.elapsed() < 1500);
        QCOMPARE(stop_flag, 1);
        QCOMPARE(StatusLine(), QStringLiteral("Data-Transfer Stopped!"));
        int dimmed = -1;
        GetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, &dimmed);
        QCOMPARE(dimmed, 0);
    }
}

// The sensor's server goes away while the program is idle: the link counts
// as closed at once, the status line says so in red, the sensor buttons are
// dimmed and the connection page comes up; CONNECT brings the link back.
void TstRunLoop::serverClosedWhileIdle()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    ShowStatus("(before the close)");
    QCOMPARE(tcpcon, 1);
    sim()->stop();
    QTRY_COMPARE_WITH_TIMEOUT(tcpcon, 0, 10000);
    QCOMPARE(tcp_hconversation, 0u);
    QTRY_COMPARE_WITH_TIMEOUT(StatusLine(), QStringLiteral("SERVER HAS CLOSED CONNECTION!"), 5000);
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0xFF0000u);
    QCOMPARE(ActivePage(), 5);
    QVERIFY(!W(PANEL_BTN_RUN)->isEnabled());

    QVERIFY(RestartSim({"--motion", "static", "--log", log_}));
    ConnectToSim();
    QCOMPARE(tcpcon, 1);
    QCOMPARE(err_flag, 0);
    QVERIFY(W(PANEL_BTN_RUN)->isEnabled());
}

// Closing the main window: the reply wait gives up, the loop takes its
// time-out path, and the event loop ends.
void TstRunLoop::closingTheWindowDuringRun()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    QFile::remove(ProgramDir() + "/LCX-Pilot.ini");
    QElapsedTimer t;
    qint64 closedAt = -1;
    QTimer::singleShot(0, this, [] { Click(PANEL_BTN_RUN); });
    QTimer::singleShot(300, this, [&] {
        closedAt = t.elapsed();
        PlatformPanelWidget(pPA)->close();
    });
    t.start();
    QCOMPARE(RunUserInterface(), 0);
    QVERIFY(closedAt > 0);
    QVERIFY2(t.elapsed() - closedAt < 1500, "the reply wait did not give up");
    QCOMPARE(stop_flag, -1);
    QCOMPARE(ActivePage(), 5);
    QCOMPARE(TextColor(pPA, PANEL_STATUS), 0xFF0000u);
    QVERIFY(QFile::exists(ProgramDir() + "/LCX-Pilot.ini"));
}

QTEST_APPLESS_MAIN(TstRunLoop)
#include "tst_runloop.moc"
