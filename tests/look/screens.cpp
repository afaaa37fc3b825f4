#include "screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace screens {

namespace {

std::function<void(const QString &, const QImage &)> g_take;
bool g_still = false;

QWidget *Window() { return PlatformPanelWidget(pPA); }

// Texts that differ from run to run whatever the scene: today's date, the
// clock, the simulator's free port, the temporary program directory, the
// seconds a recording took on a busy machine, and the running loop's
// arrow, which turns with every cycle.
void FixVaryingTexts()
{
    if (!g_still) return;
    char status[256] = "";
    GetCtrlVal(pPA, PANEL_STATUS, status, sizeof status);
    if (QString::fromLatin1(status).startsWith("Transmission successful <---"))
        SetCtrlVal(pPA, PANEL_STATUS, "Transmission successful  ---> Line Ok!");
    SetCtrlVal(pRec, REC_DATE, "12-15-2026");
    SetCtrlVal(pRec, REC_STARTDATE, "12-15-2026");
    SetCtrlVal(pRec, REC_STARTTIME, "12:00:00");
    SetCtrlVal(pRec, REC_STR_FILE, "/home/lcx/RECORD.DAT");
    SetCtrlVal(pConn, CONN_STR_TCPPORT, "5000");
    if (rec::Value(pRec, REC_NUM_COUNT) == 200) {  // the recording of 200 samples at 0.01 s
        SetCtrlVal(pRec, REC_NUM_DAYS, 0);
        SetCtrlVal(pRec, REC_NUM_HOURS, 0);
        SetCtrlVal(pRec, REC_NUM_MINUTES, 0);
        SetCtrlVal(pRec, REC_NUM_SECONDS, 2);
    }
}

void Shot(const QString &name)
{
    FixVaryingTexts();
    QApplication::processEvents();
    g_take(name, Window()->grab().toImage());
}

// A click on the page's tab, as a user switches pages.
void ShowPage(int tabControl, int page)
{
    auto *tab = qobject_cast<QTabWidget *>(apphost::W(tabControl));
    QTabBar *bar = tab->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QTest::qWait(100);
}

// Starts a loop with its button; after `ms`, and once the loop has had at
// least `records` measurement records (the simulator counts the requests),
// the picture is taken (unless name is empty) and STOP clicked. The count
// makes the strip chart the same on every run: its history holds the last
// 100 samples, and a slow machine (Wine on two loaded cores) may not have
// taken them all within the time. Polled from the loop's own event handling:
// a wait in the callback would hold the loop, and no record would come.
void ShotDuringLoop(int button, int ms, const QString &name, int records = 0)
{
    const quint64 before = apphost::sim()->framesReceived(8);
    QElapsedTimer since;
    since.start();
    qint64 enoughAt = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = since.elapsed();
        if (enoughAt < 0 && apphost::sim()->framesReceived(8) - before >= quint64(records)) enoughAt = now;
        // The last record is shown a frame or two after it came; the picture
        // is taken without it when the records do not come at all.
        const bool ready = enoughAt >= 0 && now >= enoughAt + (records > 0 ? 200 : 0);
        if (now < ms || (!ready && now < ms + 30000)) return;
        poll.stop();
        if (!name.isEmpty()) Shot(name);
        apphost::Click(PANEL_BTN_STOP);
    });
    poll.start(10);
    apphost::Click(button);  // returns when the loop has ended
    poll.stop();
    QTest::qWait(100);
}

}  // namespace

QStringList Names() { return {"run", "video", "parameters", "calibration", "recorder", "connection"}; }

bool Take(bool still, const std::function<void(const QString &, const QImage &)> &take)
{
    g_take = take;
    g_still = still;
    const QStringList sim = still ? QStringList{"--motion", "static", "--still"} : QStringList{"--motion", "sweep"};
    if (!apphost::Start(sim) || err_flag != 0) return false;
    QTest::qWait(300);

    // RUN: bar graph and strip chart, first parameter page.
    ShowPage(PANEL_TAB_MAIN, 0);
    ShotDuringLoop(PANEL_BTN_RUN, 2500, "run", 100);

    // VIDEO with an automatic threshold curve, second parameter page: a
    // user looks at the signal, switches to AUTO, sends it and stores the
    // curve the program proposes.
    ShowPage(PANEL_TAB_MAIN, 1);
    ShotDuringLoop(PANEL_BTN_VIDEO, 800, QString());
    apphost::Choose(PARA2_RING_VTHDMODE, 1);
    apphost::Click(PANEL_BTN_SEND);
    apphost::Click(PARA2_BTN_SAVEVTHD);  // its confirmation is answered yes
    QTest::qWait(200);
    ShotDuringLoop(PANEL_BTN_VIDEO, 1500, "video");

    ShowPage(PANEL_TAB_MAIN, 2);
    Shot("parameters");

    ShowPage(PANEL_TAB_MAIN, 3);
    ShowPage(CALIB_TAB, 0);
    Shot("calibration");

    // A short recording into the program directory.
    ShowPage(PANEL_TAB_MAIN, 4);
    rec::ChooseFile(apphost::ProgramDir() + "/RECORD.DAT");
    rec::Record(200, "0.01");
    QTest::qWait(200);
    Shot("recorder");

    ShowPage(PANEL_TAB_MAIN, 5);
    Shot("connection");

    apphost::Finish();
    return true;
}

}  // namespace screens
