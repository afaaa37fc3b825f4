// The pictures of the change journal's additions: the real program against
// the simulator, driven with real keys and clicks.
//
//   lcx-journal-shots OUTPUT_DIR
//
// Writes OUTPUT_DIR/marks.png (parameter page 1 with two unsent edits, the
// tab counts and the caption's tool tip) and journal.png (FILE -> Change
// journal... after a few writes).
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <cstdio>

#include "apphost.h"
#include "globals.h"
#include "journalviewer.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace {

QString g_out;
int g_failures = 0;

QWidget *Window() { return PlatformPanelWidget(pPA); }

void Save(const QPixmap &shot, const QString &name)
{
    const QString path = QDir(g_out).filePath(name);
    if (!shot.save(path)) {
        std::fprintf(stderr, "journal-shots: cannot write %s\n", qPrintable(path));
        g_failures++;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

QLabel *CaptionOf(QWidget *w)
{
    for (QLabel *l : w->window()->findChildren<QLabel *>())
        if (l->buddy() == w) return l;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lcx-journal-shots OUTPUT_DIR\n");
        return 2;
    }
    g_out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(g_out);
    if (!apphost::Start({"--motion", "static", "--serial", "2103"}) || err_flag != 0) {
        std::fprintf(stderr, "journal-shots: the program did not connect to the simulator\n");
        return 1;
    }
    QWidget *win = Window();
    win->show();
    win->raise();
    QTest::qWait(300);

    // A write that the journal keeps, then two edits that are not sent yet.
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
    QTest::qWait(50);
    apphost::Type(PARA1_NUM_TEACH, "470");
    apphost::Click(PANEL_BTN_SEND);
    apphost::Type(PARA1_NUM_TEACH, "460");
    apphost::Choose(PARA1_RING_AVERAGE, 16);
    QTest::qWait(200);

    QPixmap shot = win->grab();
    // The caption's tool tip as the mouse over it shows it.
    if (QLabel *caption = CaptionOf(apphost::W(PARA1_NUM_TEACH))) {
        QLabel tip(caption->toolTip());
        tip.setStyleSheet("QLabel { background: #FFFFDC; border: 1px solid #767676; padding: 2px; }");
        tip.adjustSize();
        QPainter p(&shot);
        const QPoint at = caption->mapTo(win, QPoint(caption->width() / 2, caption->height() + 4));
        p.drawPixmap(at, tip.grab());
    }
    Save(shot, "marks.png");

    QTest::keyClick(win, Qt::Key_J, Qt::ControlModifier);
    QTest::qWait(300);
    if (auto *j = static_cast<QWidget *>(JournalViewerWindow())) {
        j->resize(1130, 200);
        QTest::qWait(100);
        Save(j->grab(), "journal.png");
    } else {
        g_failures++;
    }
    apphost::Finish();
    return g_failures ? 1 : 0;
}
