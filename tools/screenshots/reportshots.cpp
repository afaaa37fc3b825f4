// The pictures and the sample of what the report, export and viewer add:
// the real program against the simulator, driven with real keys and clicks.
//
//   lcx-report-shots OUTPUT_DIR
//
// Writes OUTPUT_DIR/sample-report.pdf (a commissioning report from the
// menu), menu.png (the window with the EXPORT menu open), viewer.png (a
// recording of 300 samples in the viewer window).
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "recview.h"
#include "recviewer.h"
#include "testing.h"
#include "uir.h"

namespace {

QString g_out;
int g_failures = 0;

QWidget *Window() { return PlatformPanelWidget(pPA); }

void Save(QWidget *w, const QString &name)
{
    QApplication::processEvents();
    const QString path = QDir(g_out).filePath(name);
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "report-shots: cannot write %s\n", qPrintable(path));
        g_failures++;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void FillReportForm()
{
    QTimer::singleShot(50, [] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            FillReportForm();
            return;
        }
        const char *names[3] = {"Customer", "Site", "Engineer"};
        const char *texts[3] = {"Example Steel Works", "Hot strip mill, width gauge 2", "A. Engineer"};
        for (int i = 0; i < 3; i++) {
            auto *e = dlg->findChild<QLineEdit *>(names[i]);
            e->selectAll();
            QTest::keyClicks(e, texts[i]);
        }
        QTest::mouseClick(dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

void Keys(int key, Qt::KeyboardModifiers mods)
{
    Window()->activateWindow();
    (void)QTest::qWaitForWindowActive(Window());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lcx-report-shots OUTPUT_DIR\n");
        return 2;
    }
    g_out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(g_out);
    if (!apphost::Start({"--motion", "sweep"}) || err_flag != 0) {
        std::fprintf(stderr, "report-shots: the program did not connect to the simulator\n");
        return 1;
    }
    QTest::qWait(300);

    // The report from the menu's shortcut.
    const QString pdf = QDir(g_out).filePath("sample-report.pdf");
    QFile::remove(pdf);
    FillReportForm();
    apphost::Popups().files = QStringList{pdf};
    Keys(Qt::Key_R, Qt::ControlModifier);
    if (!QFile::exists(pdf)) {
        std::fprintf(stderr, "report-shots: no report: %s\n", qPrintable(apphost::StatusLine()));
        g_failures++;
    } else {
        std::printf("%s\n", qPrintable(pdf));
    }

    // A short recording, then the menu bar with EXPORT open.
    rec::ChooseFile(apphost::ProgramDir() + "/RECORD.DAT");
    rec::Record(300, "0.02");
    QTest::qWait(200);
    auto *bar = Window()->findChild<QMenuBar *>("MENUBAR");
    QAction *exportMenu = bar->actions().value(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(exportMenu).center());
    QTest::qWait(300);
    // The open menu is a window of its own: paint it into the window's picture.
    QPixmap shot = Window()->grab();
    if (QMenu *m = exportMenu->menu(); m && m->isVisible()) {
        QPainter p(&shot);
        p.drawPixmap(m->mapToGlobal(QPoint(0, 0)) - Window()->mapToGlobal(QPoint(0, 0)), m->grab());
    }
    if (!shot.save(QDir(g_out).filePath("menu.png"))) g_failures++;
    exportMenu->menu()->hide();

    // The recording in the viewer, zoomed in twice.
    OpenRecordFile((apphost::ProgramDir() + "/RECORD.DAT").toLocal8Bit().constData());
    auto *viewer = static_cast<QWidget *>(RecordViewerWindow());
    if (viewer) {
        (void)QTest::qWaitForWindowExposed(viewer);
        QTest::qWait(300);
        Save(viewer, "viewer.png");
        viewer->close();
    } else {
        g_failures++;
    }

    apphost::Finish();
    return g_failures ? 1 : 0;
}
