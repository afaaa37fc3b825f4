// The control and panel tables, the callback registry and the delivery of
// callbacks, with the hooks that show tests the widget behind an id.
#include "nesting.h"
#include "ui_internal.h"

#include "testing.h"
#include "util.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstring>

namespace lcxui {

// The local static is built on the first call, so the registration functions below work even when
// static initialisers call them before main.
State &S()
{
    static State s;
    return s;
}

bool appReady() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// Ids count from 0 and index ctrls directly. Null covers an id out of range and a slot without a
// widget. The pointer leads into the vector, so look it up again after anything that may call
// RegisterControlNames.
Ctrl *ctrl(int id)
{
    State &s = S();
    if (id < 0 || size_t(id) >= s.ctrls.size()) return nullptr;
    Ctrl &c = s.ctrls[size_t(id)];
    return c.w ? &c : nullptr;
}

// Handles count from 1: handle 1 is panels[0]. That leaves 0 to mean "no panel", the default of
// the panelOf lookups.
Panel *panel(int handle)
{
    State &s = S();
    if (handle < 1 || size_t(handle) > s.panels.size()) return nullptr;
    Panel &p = s.panels[size_t(handle) - 1];
    return (p.live && p.w) ? &p : nullptr;
}

// The line edit inside an editable combo box is mapped to the combo's id too. The comparison with
// c->w turns it away, so an id comes back for the control's own widget alone.
int idOfWidget(const QObject *w)
{
    const int id = S().ctrlOf.value(w, -1);
    const Ctrl *c = ctrl(id);
    return (c && c->w == w) ? id : -1;
}

// While quiet is above 0 the event is posted again through the event loop. The id is looked up
// afresh on each try, so a control gone by then drops its event.
void deliverCtrl(int id, int event, int data1, int data2)
{
    State &s = S();
    if (s.quiet > 0) {
        QTimer::singleShot(0, qApp, [=] { deliverCtrl(id, event, data1, data2); });
        return;
    }
    Ctrl *c = ctrl(id);
    if (!c) return;
    // The user's changes reach the program here, whatever way they were made.
    const bool change = event == EVENT_VAL_CHANGED || event == EVENT_COMMIT;
    // A switch sends both events for one flip, so its stamp rises by 2.
    if (change) ++c->stamp;
    if (!c->cb) {
        if (change) notifyUserChange(c->panel, id);
        return;
    }
    // Copies: the callback may add controls or discard the panel.
    const CtrlCallbackPtr cb = c->cb;
    const int panelHandle = c->panel;
    // Hub compares this depth with the one at the last press to tell whose release it sees.
    ++s.callbackDepth;
    cb(panelHandle, id, event, nullptr, data1, data2);
    --s.callbackDepth;
    // After the callback, which may have corrected the value.
    if (change) notifyUserChange(panelHandle, id);
    lcxnest::runIdleCalls();
}

void deliverPanel(int handle, int event, int data1, int data2)
{
    State &s = S();
    if (s.quiet > 0) {
        QTimer::singleShot(0, qApp, [=] { deliverPanel(handle, event, data1, data2); });
        return;
    }
    const Panel *p = panel(handle);
    if (!p || !p->cb) return;
    const PanelCallbackPtr cb = p->cb;
    ++s.callbackDepth;
    cb(handle, event, nullptr, data1, data2);
    --s.callbackDepth;
    lcxnest::runIdleCalls();
}

QString qs(const char *s) { return s ? QString::fromLatin1(s) : QString(); }

// Text that does not fit is cut and still returns 0: "abcdef" into 4 bytes gives "abc" and the
// terminator.
int copyOut(const QString &s, char *buf, int size)
{
    if (!buf || size <= 0) return -1;
    const QByteArray b = s.toLatin1();
    const int n = qMin(int(b.size()), size - 1);
    std::memcpy(buf, b.constData(), size_t(n));
    buf[n] = '\0';
    return 0;
}

// Empty, absolute and resource (":") paths pass unchanged; others are joined to the project
// directory.
QString pathArg(const char *path)
{
    if (!path) return QString();
    const QString p = QFile::decodeName(path);
    if (p.isEmpty() || QDir::isAbsolutePath(p) || p.startsWith(QLatin1Char(':'))) return p;
    char dir[1024];
    if (GetProjectDir(dir) < 0) return p;
    return QDir(QFile::decodeName(dir)).filePath(p);
}

// 0xFF8000 gives red 255, green 128, blue 0; bits above the low 24 are ignored.
QColor rgb(unsigned int c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

unsigned int rgbOf(const QColor &c)
{
    return (unsigned(c.red()) << 16) | (unsigned(c.green()) << 8) | unsigned(c.blue());
}

}  // namespace lcxui

using namespace lcxui;

void RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn)
{
    if (name) S().ctrlCallbacks[name] = fn;
}

void RegisterPanelCallback(const char *name, PanelCallbackPtr fn)
{
    if (name) S().panelCallbacks[name] = fn;
}

// A name's position becomes its control id, so a null name still takes a slot.
void RegisterControlNames(const char *const *names, int count)
{
    State &s = S();
    s.ctrls.clear();
    s.ctrlOf.clear();
    for (int i = 0; names && i < count; ++i) {
        Ctrl c;
        c.name = names[i] ? names[i] : "";
        s.ctrls.push_back(std::move(c));
    }
    resolveAll();  // panels already loaded keep working with the new table
}

QWidget *PlatformCtrlWidget(int, int control)
{
    const Ctrl *c = ctrl(control);
    return c ? c->w.data() : nullptr;
}

QWidget *PlatformPanelWidget(int handle)
{
    const Panel *p = panel(handle);
    return p ? p->w.data() : nullptr;
}
