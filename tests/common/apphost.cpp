/*
 * A start makes a fresh temporary directory, brings up the simulator, writes the queued files and
 * the settings, and only then calls AppStart, since the settings carry the simulator's port.
 * Directory, simulator, pop-up script and queued files are one set of file-scope state, so a
 * process drives one program at a time. The input helpers find a widget by control id and send it
 * QTest events; an id without a widget is passed over silently by the clicking, choosing and
 * typing helpers, so tests notice it only by the missing effect.
 */
#include "apphost.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Q-VOR-LCX-PilotV40.h"
#include "cli.h"
#include "globals.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace apphost {

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<lcxsim::Simulator> g_sim;
PopupScript g_popups;
// Filled by AddFileBeforeStart and emptied by Launch once every file is written.
QList<QPair<QString, QByteArray>> g_files;

// Kind 1 is a confirmation and kind 2 a file selection; other kinds are only logged and get 1.
// Scripted answers are used up from the front, so a leftover one would answer a later pop-up.
int Responder(int kind, const char *title, const char *message, char *path)
{
    g_popups.log << QString("%1|%2").arg(QString::fromLatin1(title), QString::fromLatin1(message));
    if (kind == 1) return g_popups.confirm.isEmpty() ? 1 : g_popups.confirm.takeFirst();
    if (kind == 2) {
        QString p = g_popups.files.isEmpty() ? QString() : g_popups.files.takeFirst();
        strcpy(path, p.toLocal8Bit().constData());
        if (p.isEmpty()) return VAL_NO_FILE_SELECTED;
        return QFile::exists(p) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    }
    return 1;
}
}  // namespace

PopupScript &Popups() { return g_popups; }
lcxsim::Simulator *sim() { return g_sim.get(); }
QString ProgramDir() { return g_dir ? g_dir->path() : QString(); }

static bool StartSim(const QStringList &simArgs)
{
    if (g_sim) g_sim->stop();
    // All strings are in place before c_str() is taken below: a later push_back could move them
    // and leave argv dangling.
    std::vector<std::string> args{"lcx-sensor-sim"};
    for (const QString &a : simArgs) args.push_back(a.toStdString());
    std::vector<const char *> argv;
    for (auto &a : args) argv.push_back(a.c_str());
    lcxsim::Options opt;
    std::string error;
    if (lcxsim::parseCommandLine((int)argv.size(), argv.data(), opt, error) != lcxsim::CliResult::Run) {
        qWarning("simulator options: %s", error.c_str());
        return false;
    }
    // Set after parsing, so a port given in simArgs has no effect; callers ask tcpPort() for the
    // real one.
    opt.tcpPort = 0;
    g_sim = std::make_unique<lcxsim::Simulator>();
    if (!g_sim->start(opt, &error)) {
        qWarning("simulator: %s", error.c_str());
        return false;
    }
    return true;
}

bool RestartSim(const QStringList &simArgs)
{
    return StartSim(simArgs);
}

static bool PrepareDir(const QStringList &simArgs)
{
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid()) return false;
    const QString bin = QStringLiteral(LCX_BIN_DIR);
    for (const char *f : {"Q-VOR-LCX-PilotV40.uir", "logo_vantor.bmp", "logo_kesslin.bmp", "logo_orbelec.bmp"})
        QFile::copy(bin + "/" + f, g_dir->path() + "/" + f);
    return StartSim(simArgs);
}

void AddFileBeforeStart(const QString &name, const QByteArray &content)
{
    g_files.append({name, content});
}

// Queued files go first, so a queued LCX-Pilot.ini is overwritten unless iniText is null. An empty
// but non-null iniText still creates an empty file.
static bool Launch(const QString &iniText)
{
    for (const auto &f : g_files) {
        QFile file(g_dir->path() + "/" + f.first);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(f.second);
    }
    g_files.clear();
    if (!iniText.isNull()) {
        QFile ini(g_dir->path() + "/LCX-Pilot.ini");
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write(iniText.toLatin1());
        ini.close();
    }
    SetProjectDirOverride(g_dir->path().toLocal8Bit().constData());
    SetPopupResponder(Responder);
    // Static, so the argument pointers stay valid after Launch returns.
    static char arg0[] = "Q-VOR-LCX-Pilot";
    static char *appArgv[] = {arg0, nullptr};
    return AppStart(1, appArgv) == 0;
}

bool StartWithIni(const QStringList &simArgs, const QString &iniText)
{
    return PrepareDir(simArgs) && Launch(iniText);
}

bool Start(const QStringList &simArgs, const QString &extraIni, bool connect)
{
    if (!PrepareDir(simArgs)) return false;
    const int port = connect ? g_sim->tcpPort() : 1;  // port 1 on loopback refuses: no sensor
    // Keys in extraIni ahead of a section header of its own would fall under CONNECTION.
    return Launch(QString("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                          "PORT NUMBER = \"%1\"\r\n\r\n").arg(port) + extraIni);
}

// Reads the port anew on each call, so it also serves after RestartSim.
void ConnectToSim()
{
    Choose(CONN_RING_COMTYPE, 1);
    Type(CONN_STR_IPADDR, "127.0.0.1");
    Type(CONN_STR_TCPPORT, QString::number(g_sim->tcpPort()));
    Click(CONN_BTN_CONNECT);
}

bool ConnectSerialCom7(const QString &device)
{
    QFile ports(g_dir->path() + "/serial-ports.ini");
    if (!ports.open(QIODevice::WriteOnly)) return false;
    ports.write(QString("[PORTS]\r\nCOM7 = \"%1\"\r\n").arg(device).toLatin1());
    ports.close();
    Choose(CONN_RING_COMTYPE, 0);
    Type(CONN_NUM_COMPORT, "7");
    Choose(CONN_RING_BAUD, 4);
    Click(CONN_BTN_CONNECT);
    return rs232con == 1 && err_flag == 0;
}

// The wait lets the close event be handled before AppFinish; the simulator stops last, so the
// program still has its peer while closing.
void Finish()
{
    if (QWidget *w = PlatformPanelWidget(pPA)) w->close();
    QTest::qWait(50);
    AppFinish();
    if (g_sim) g_sim->stop();
}

QWidget *W(int control) { return PlatformCtrlWidget(0, control); }

// A spin box takes its text input in an inner line edit, and events sent straight to the outer
// widget would miss it.
static QWidget *Target(int control)
{
    QWidget *w = W(control);
    if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) return sb->findChild<QLineEdit *>();
    return w;
}

void Click(int control)
{
    QWidget *w = W(control);
    if (w) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void Press(int control)
{
    QWidget *w = W(control);
    if (w) QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
}

void RightClick(int control)
{
    QWidget *w = Target(control);
    if (w) QTest::mouseClick(w, Qt::RightButton, {}, w->rect().center());
}

// value is the item's data, not its position; a value the list lacks changes nothing.
void Choose(int ringControl, int value)
{
    auto *combo = qobject_cast<QComboBox *>(W(ringControl));
    if (!combo) return;
    int index = combo->findData(value);
    if (index < 0) return;
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // Gives the opened list time to be laid out, as visualRect is read next.
    QTest::qWait(20);
    const QRect r = view->visualRect(combo->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::qWait(10);
}

void Type(int control, const QString &text)
{
    QWidget *w = W(control);
    if (!w) return;
    QWidget *edit = Target(control);
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit()) edit = combo->lineEdit();
    edit->setFocus();
    // Selects the old text so the typed text replaces it. With "" nothing is typed, so the old
    // text stays and Return confirms it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString StatusLine()
{
    char buf[512] = "";
    GetCtrlVal(pPA, PANEL_STATUS, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

QString ConnLog()
{
    static char buf[65536];
    // The buffer is static and would otherwise still hold the previous call's text.
    buf[0] = 0;
    GetCtrlVal(pConn, CONN_LOG, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(pPA, PANEL_TAB_MAIN, &page);
    return page;
}

}  // namespace apphost
