// Takes the README's pictures of the main views: the real program in a
// program directory of its own, connected to the in-process simulator,
// driven with real clicks and keys, its window grabbed as it is drawn.
//
//   lcx-screenshots OUTPUT_DIR        (QT_SCALE_FACTOR scales the window)
//
// RUN, VIDEO and a recording are loops inside their button's click: the
// picture and the STOP click are scheduled with a timer before the click.
#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace {

QString g_out;
int g_failures = 0;

QWidget *Window() { return PlatformPanelWidget(pPA); }

void Shot(const QString &name)
{
    QApplication::processEvents();
    const QString path = QDir(g_out).filePath(name + ".png");
    if (!Window()->grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        g_failures++;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// A click on the page's tab, as a user switches pages.
void ShowPage(int tabControl, int page)
{
    auto *tab = qobject_cast<QTabWidget *>(apphost::W(tabControl));
    QTabBar *bar = tab->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QTest::qWait(100);
}

// Starts a loop with its button; after `ms` the picture is taken (unless
// name is empty) and STOP clicked.
void ShotDuringLoop(int button, int ms, const QString &name)
{
    QTimer::singleShot(ms, [name] {
        if (!name.isEmpty()) Shot(name);
        apphost::Click(PANEL_BTN_STOP);
    });
    apphost::Click(button);  // returns when the loop has ended
    QTest::qWait(100);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lcx-screenshots OUTPUT_DIR\n");
        return 2;
    }
    g_out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(g_out);
    if (!apphost::Start({"--motion", "sweep"}) || err_flag != 0) {
        std::fprintf(stderr, "screenshots: the program did not connect to the simulator\n");
        return 1;
    }
    QTest::qWait(300);

    // RUN: bar graph and strip chart, first parameter page.
    ShowPage(PANEL_TAB_MAIN, 0);
    ShotDuringLoop(PANEL_BTN_RUN, 2500, "run");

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
    return g_failures ? 1 : 0;
}
