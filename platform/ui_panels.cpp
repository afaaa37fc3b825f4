// Panels: loading from the panel resource file, tab pages, window placement,
// panel attributes, showing, hiding and discarding.
#include "ui_internal.h"
#include "ui_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QResource>
#include <QScreen>
#include <QShortcut>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <qcustomplot.h>

#include <cstdio>

namespace lcxui {
namespace {

// Registers a resource file once per path. A failed attempt is not remembered, so a later call
// with the same path tries again.
bool registerBundle(const QString &path)
{
    static QSet<QString> registered;
    if (registered.contains(path)) return true;
    if (!QFile::exists(path) || !QResource::registerResource(path)) return false;
    registered.insert(path);
    return true;
}

// Every graph the form declares must have become a real plot; a plain
// QWidget stand-in would take the plot calls without drawing anything.
bool plotsAreReal(const QByteArray &form, QWidget *root, QString *bad)
{
    // Matches only when class comes directly before name in the widget tag, with double quotes
    // around both values.
    static const QRegularExpression re(QStringLiteral("<widget\\s+class=\"QCustomPlot\"\\s+name=\"([^\"]+)\""));
    auto it = re.globalMatch(QString::fromUtf8(form));
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!root->findChild<QCustomPlot *>(name)) {
            *bad = name;
            return false;
        }
    }
    // A second check by property: a widget the form flags as "stripchart" must be a plot too,
    // whatever class the form text names for it.
    const auto all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->property("stripchart").toBool() && !qobject_cast<QCustomPlot *>(w)) {
            *bad = w->objectName();
            return false;
        }
    }
    return true;
}

// Enters the widget as a panel and returns its handle. An unregistered callback name is only
// reported; the panel then works without a callback.
int addPanel(QWidget *w, int parent, int root, bool page)
{
    State &s = S();
    Panel p;
    p.w = w;
    p.parent = parent;
    p.root = root;
    p.page = page;
    p.live = true;
    const QString cbName = w->property("panelCallback").toString();
    if (!cbName.isEmpty()) {
        auto it = s.panelCallbacks.find(cbName.toStdString());
        if (it != s.panelCallbacks.end())
            p.cb = it->second;
        else
            std::fprintf(stderr, "LoadPanel: panel callback %s is not registered\n", qPrintable(cbName));
    }
    s.panels.push_back(p);
    // A handle is the position in s.panels plus one, so the first panel is 1 and 0 can stand for
    // no panel.
    const int handle = int(s.panels.size());
    s.panelOf.insert(w, handle);
    return handle;
}

// The order of the tests matters where Qt classes derive from each other: QLabel and
// QPlainTextEdit are also QFrames, so the frame test has to come after theirs or they would be
// taken for frames.
Kind kindOf(QWidget *w)
{
    if (qobject_cast<QCustomPlot *>(w)) return Kind::Graph;
    if (qobject_cast<QTabWidget *>(w)) return Kind::Tab;
    if (auto *cb = qobject_cast<QComboBox *>(w)) return cb->isEditable() ? Kind::StringCombo : Kind::Ring;
    if (qobject_cast<QDoubleSpinBox *>(w)) return Kind::DblNum;
    if (qobject_cast<QSpinBox *>(w)) return Kind::IntNum;
    if (qobject_cast<QSlider *>(w)) return Kind::Slider;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->isCheckable() ? Kind::Toggle : Kind::Button;
    if (qobject_cast<QPlainTextEdit *>(w)) return Kind::TextBox;
    if (qobject_cast<QLineEdit *>(w)) return Kind::String;
    if (qobject_cast<QLabel *>(w)) return w->property("led").toBool() ? Kind::Led : Kind::Label;
    if (qobject_cast<QFrame *>(w)) return Kind::Frame;
    return Kind::Other;
}

// The panel (or tab page) a widget lives on: its nearest panel ancestor.
int panelAbove(QWidget *w)
{
    // The search starts at the parent, so a tab page yields the panel that holds it and not
    // itself.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const int h = S().panelOf.value(p, 0);
        if (h) return h;
    }
    return 0;
}

// Turns a caption into a spoken name: "&Voltage :" loses the ampersand and the colon, and the last
// trim drops the blank that stood before the colon, leaving "Voltage".
QString plainCaption(QString t)
{
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t.trimmed();
}

void setAccessibleName(Ctrl &c)
{
    QWidget *w = c.w;
    // A name given in the form takes precedence over the derived one.
    if (!w->accessibleName().isEmpty()) return;
    QString name;
    switch (c.kind) {
    case Kind::Label:
        return;  // a name would hide the value the label shows
    case Kind::String:
        // A writable field without a caption goes on from here with an empty name, so nothing is
        // set for it either.
        if (static_cast<QLineEdit *>(w)->isReadOnly() || c.caption) return;
        break;
    case Kind::Led:
        name = static_cast<QLabel *>(w)->text();
        break;
    case Kind::Button:
    case Kind::Toggle:
        name = static_cast<QAbstractButton *>(w)->text();
        break;
    default:
        // A control with a caption label is named by it (labelled-by): a
        // copy of the caption as its own name would be read twice.
        if (c.caption) return;
        break;
    }
    // Only LEDs and buttons get here with a caption, and for them the caption replaces their own
    // text as the name.
    if (c.caption) name = c.caption->text();
    name = plainCaption(name);
    if (!name.isEmpty()) w->setAccessibleName(name);
}

// Binds the controls that have a name but no widget yet to the widgets of this panel tree, by
// object name. Bound controls are skipped, so it can run again on the same tree without disturbing
// them.
void resolveIn(int rootHandle)
{
    State &s = S();
    QWidget *root = s.panels[size_t(rootHandle) - 1].w;
    QHash<QString, QWidget *> byName;
    QHash<QWidget *, QLabel *> buddyOf;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        // The first widget with a name wins. The root is put in front, so it comes before a child
        // of the same name.
        if (!w->objectName().isEmpty() && !byName.contains(w->objectName())) byName.insert(w->objectName(), w);
        if (auto *l = qobject_cast<QLabel *>(w))
            if (l->buddy()) buddyOf.insert(l->buddy(), l);
    }
    // The position in s.ctrls is the control's id, which is why the loop counts instead of
    // iterating over the entries.
    for (size_t id = 0; id < s.ctrls.size(); ++id) {
        Ctrl &c = s.ctrls[id];
        if (c.w || c.name.empty()) continue;
        QWidget *w = byName.value(QString::fromStdString(c.name));
        // The root and the tab pages are already entered as panels and are never bound as
        // controls, even when a name matches.
        if (!w || s.panelOf.contains(w)) continue;
        c.w = w;
        c.kind = kindOf(w);
        // A control on a tab page gets the handle of the page, not that of the loaded panel around
        // it.
        c.panel = panelAbove(w);
        c.caption = buddyOf.value(w);
        c.cb = nullptr;
        const QString cbName = w->property("callback").toString();
        if (!cbName.isEmpty()) {
            auto it = s.ctrlCallbacks.find(cbName.toStdString());
            if (it != s.ctrlCallbacks.end())
                c.cb = it->second;
            else
                std::fprintf(stderr, "LoadPanel: callback %s of %s is not registered\n", qPrintable(cbName),
                             c.name.c_str());
        }
        s.ctrlOf.insert(w, int(id));
        prepareControl(int(id));
        setAccessibleName(c);
    }
    // Parts of a control (a spin box's line edit, a tab bar, a text box's
    // viewport) report their mouse events as the control's.
    for (QWidget *w : all) {
        if (s.ctrlOf.contains(w) || s.panelOf.contains(w)) continue;
        // The nearest control above takes the part. The walk stops at a panel, so a plain widget
        // lying directly on a page is not counted as part of the tab control around that page.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (s.panelOf.contains(p)) break;
            const int id = idOfWidget(p);
            if (id >= 0) {
                s.ctrlOf.insert(w, id);
                break;
            }
        }
    }
}

// Keys that press a button from anywhere in its window (dynamic property
// "accelerators", e.g. "Esc;F6"): the same mouse-down event and commit a
// click with the mouse gives, so the handlers need no keyboard path of their own.
void addAccelerators(QWidget *root)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        // Empty parts are dropped, so "Esc;F6;" gives two shortcuts and a missing property gives
        // none.
        const QStringList keys = b->property("accelerators").toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &k : keys) {
            auto *sc = new QShortcut(QKeySequence(k.trimmed()), root);
            sc->setContext(Qt::WindowShortcut);
            // With the button as context object the connection ends when the button is destroyed,
            // although the shortcut itself belongs to the root.
            QObject::connect(sc, &QShortcut::activated, b, [b] {
                // The shortcut belongs to the root and fires whatever state the button is in. So a
                // disabled button, or one on a tab page that is not in front, has to be passed
                // over here.
                if (!b->isEnabled() || !b->isVisible()) return;
                const int id = idOfWidget(b);
                // The mouse-down event goes first and the click follows, the same order as with
                // the mouse.
                if (id >= 0) deliverCtrl(id, EVENT_LEFT_CLICK);
                b->animateClick();
            });
        }
    }
}

}  // namespace

// Goes over the panels already loaded, so that controls added to s.ctrls later find their widgets
// too.
void resolveAll()
{
    State &s = S();
    for (size_t h = 1; h <= s.panels.size(); ++h) {
        const Panel &p = s.panels[h - 1];
        // Only the top panel of each load has its own handle as root. Its tree includes the tab
        // pages, so these need no pass of their own.
        if (p.live && p.w && p.root == int(h)) resolveIn(int(h));
    }
}

}  // namespace lcxui

using namespace lcxui;

// Returns the new panel's handle, or a negative code for the step that failed: -1 application not
// ready or no file name, -2 unknown parent, -3 resource file, -4 panel not in it, -5 form not
// built, -6 a graph that is no plot. The steps after the plot check do not fail the load.
int LoadPanel(int parent, const char *resourceFile, int panelResourceId)
{
    if (!appReady() || !resourceFile) return -1;
    QWidget *parentWidget = nullptr;
    if (parent != 0) {
        const Panel *pp = panel(parent);
        if (!pp) return -2;
        parentWidget = pp->w;
    }
    const QString path = pathArg(resourceFile);
    if (!registerBundle(path)) {
        std::fprintf(stderr, "LoadPanel: cannot open the panel resource file %s\n", qPrintable(path));
        return -3;
    }
    // The id selects the form inside the bundle: 3 opens ":/panels/panel3.ui".
    QFile file(QStringLiteral(":/panels/panel%1.ui").arg(panelResourceId));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "LoadPanel: panel %d is not in %s\n", panelResourceId, qPrintable(path));
        return -4;
    }
    const QByteArray form = file.readAll();
    file.close();

    QString error;
    QWidget *w = LoadUiForm(form, parentWidget, &error);
    if (!w) {
        std::fprintf(stderr, "LoadPanel: panel %d: %s\n", panelResourceId, qPrintable(error));
        return -5;
    }
    QString bad;
    if (!plotsAreReal(form, w, &bad)) {
        std::fprintf(stderr, "LoadPanel: graph %s of panel %d is not a plot\n", qPrintable(bad), panelResourceId);
        // The widget is not entered anywhere yet, so deleting it is all the clean-up needed.
        delete w;
        return -6;
    }

    if (parentWidget) {
        // A panel inside another one floats above the controls, like a frame.
        w->setWindowFlags(Qt::Widget);
        // A child widget does not fill its background by default, and the controls underneath
        // would show through.
        w->setAutoFillBackground(true);
        w->setFocusPolicy(Qt::ClickFocus);
        // Stays hidden until DisplayPanel, otherwise it would appear together with its parent.
        w->hide();
    } else {
        // Closing the window must not delete the widget, since the handle and the bound controls
        // still refer to it until DiscardPanel.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // The root of a loaded panel is its own handle, which is known only after the entry is made.
    // It is therefore passed as 0 and filled in right after.
    const int handle = addPanel(w, parent, 0, false);
    State &s = S();
    s.panels[size_t(handle) - 1].root = handle;
    // Tab pages are panels too; create them outermost first so that each
    // page knows the panel (or page) it lies on.
    const auto tabs = w->findChildren<QTabWidget *>();
    // A tab control waits while another one around it is still pending. If B lies on a page of A,
    // A's pages are entered first, and panelAbove then finds that page for B instead of the whole
    // panel. The outermost pending one never waits, so each round takes out at least one and the
    // loop ends.
    QList<QTabWidget *> pending(tabs.begin(), tabs.end());
    while (!pending.isEmpty()) {
        for (int i = 0; i < pending.size(); ++i) {
            QTabWidget *t = pending[i];
            bool outerPending = false;
            for (QWidget *a = t->parentWidget(); a && a != w; a = a->parentWidget())
                if (auto *at = qobject_cast<QTabWidget *>(a); at && pending.contains(at)) outerPending = true;
            if (outerPending) continue;
            const int holder = panelAbove(t);
            for (int k = 0; k < t->count(); ++k) addPanel(t->widget(k), holder, handle, true);
            // Removing an entry moves the next one to this index; the decrement keeps it from
            // being skipped.
            pending.removeAt(i--);
        }
    }
    // With this policy Qt delivers the right button as ordinary mouse events to the widget itself.
    // It applies to one widget only, so the children and the root are set separately.
    for (QWidget *x : w->findChildren<QWidget *>()) x->setContextMenuPolicy(Qt::PreventContextMenu);
    w->setContextMenuPolicy(Qt::PreventContextMenu);
    // Must come after the pages are entered: resolveIn tells pages from controls, and finds each
    // control's panel, through panelOf.
    resolveIn(handle);
    installHub(w);
    addAccelerators(w);
    return handle;
}

// Takes down a loaded panel with its pages, controls and the panels inside it. A tab page cannot
// be discarded alone. Entries in s.panels are marked dead and not removed, because removing one
// would shift the handles of those behind it.
int DiscardPanel(int handle)
{
    State &s = S();
    Panel *p = panel(handle);
    if (!p || p->page) return -1;
    QWidget *root = p->w;
    forgetTree(root);
    // Done while the widget tree still exists, since isAncestorOf needs it.
    for (Panel &q : s.panels)
        if (q.w && (q.w == root || root->isAncestorOf(q.w))) q.live = false;
    for (Ctrl &c : s.ctrls) {
        if (c.w && (c.w == root || root->isAncestorOf(c.w))) {
            // Cleared by hand because with deleteLater the widget lives on for a while. The
            // control keeps its name and id, and with no widget it can be bound again by the next
            // LoadPanel.
            c.w = nullptr;
            c.cb = nullptr;
            c.caption = nullptr;
            c.valueLabel = nullptr;
            c.graph = nullptr;
        }
    }
    // Inside a callback the widget may still be on the call stack.
    if (s.callbackDepth > 0)
        root->deleteLater();
    else
        delete root;
    return 0;
}

int DisplayPanel(int handle)
{
    Panel *p = panel(handle);
    if (!p) return -1;
    // Whether a page shows is up to its tab control, so the call succeeds without doing anything.
    if (p->page) return 0;
    Quiet q;
    p->w->show();
    p->w->raise();
    if (p->parent == 0)
        p->w->activateWindow();
    else
        p->w->setFocus(Qt::OtherFocusReason);  // so that a click elsewhere is its loss of focus
    return 0;
}

int HidePanel(int handle)
{
    Panel *p = panel(handle);
    if (!p) return -1;
    if (p->page) return 0;
    Quiet q;
    p->w->hide();
    return 0;
}

// Brings the panel to the front but does not show it: a hidden panel stays hidden.
int SetActivePanel(int handle)
{
    Panel *p = panel(handle);
    if (!p) return -1;
    Quiet q;
    p->w->raise();
    if (p->parent == 0)
        p->w->activateWindow();
    else
        p->w->setFocus(Qt::OtherFocusReason);
    return 0;
}

// Placing or sizing a window explicitly takes it out of the maximised state.
static void restoreNormal(Panel *p)
{
    QWidget *w = p->w;
    // Clears just these two states and keeps the others. Child panels are left alone, as they are
    // not windows.
    if (p->parent == 0 && (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

// A window whose top strip lies on no screen (a position stored while a
// screen was attached that has gone since) could not be reached by the
// user: it goes to the top left of the primary screen's free area instead.
static QPoint OnAScreen(int left, int top, int width)
{
    // The strip is at least one pixel wide, because an empty rectangle would intersect nothing.
    const QRect titleStrip(left, top, qMax(width, 1), 24);
    // At least 100 pixels of the strip, or all of a narrower one, must lie on a single screen. On
    // a screen starting at 0, a window 800 wide at left -650 shows 150 pixels and stays, while at
    // -750 it shows 50 and is moved.
    for (const QScreen *scr : QGuiApplication::screens())
        if (scr->availableGeometry().intersected(titleStrip).width() >= qMin(width, 100)) return {left, top};
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry().topLeft() : QPoint(left, top);
}

// Mind the order of the arguments: top comes before left.
int SetPanelPos(int handle, int top, int left)
{
    Panel *p = panel(handle);
    if (!p || p->page) return -1;
    Quiet q;
    restoreNormal(p);
    if (p->parent == 0) {
        const QPoint at = OnAScreen(left, top, p->w->width());
        // For a window, move() would place the frame, while setGeometry places the area inside it.
        // That matches what GetPanelAttribute reports as left and top.
        p->w->setGeometry(at.x(), at.y(), p->w->width(), p->w->height());
    } else {
        p->w->move(left, top);
    }
    return 0;
}

// A size larger than all screens together is out of range: it can only come
// from a damaged settings file, and its backing store would take gigabytes.
static bool FitsScreens(int height, int width)
{
    const QScreen *scr = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to measure against, so the size is accepted.
    if (!scr) return true;
    // The virtual geometry encloses all screens of the desktop: two of 1920 x 1080 side by side
    // allow a width of 3840 but still only a height of 1080.
    const QRect all = scr->virtualGeometry();
    return height <= all.height() && width <= all.width();
}

// Height comes before width, the reverse of resize(). A rejected size leaves the panel as it is,
// including a maximised state.
int SetPanelSize(int handle, int height, int width)
{
    Panel *p = panel(handle);
    if (!p || p->page || height < 1 || width < 1 || !FitsScreens(height, width)) return -1;
    Quiet q;
    restoreNormal(p);
    p->w->resize(width, height);
    return 0;
}

int CenterPanel(int handle)
{
    Panel *p = panel(handle);
    if (!p || p->page) return -1;
    Quiet q;
    QWidget *w = p->w;
    QRect area;
    if (p->parent == 0) {
        QScreen *scr = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!scr) return -1;
        area = scr->availableGeometry();
        // Centre the frame; geometry() excludes the window decorations.
        const QRect frame = w->frameGeometry();
        // The distance from the frame's corner to the inner area. With the frame at 100, 100 and
        // the inner area at 108, 130 it is 8, 30, and adding it to the centred frame's corner
        // gives the position setGeometry expects.
        const QPoint off = w->geometry().topLeft() - frame.topLeft();
        QRect r(QPoint(0, 0), frame.size());
        r.moveCenter(area.center());
        w->setGeometry(QRect(r.topLeft() + off, w->size()));
    } else {
        // A child panel is placed in its parent's coordinates, so the parent's rectangle starting
        // at 0, 0 is the area.
        area = w->parentWidget()->rect();
        QRect r(QPoint(0, 0), w->size());
        r.moveCenter(area.center());
        w->move(r.topLeft());
    }
    return 0;
}

// The position and size cases only change the copy g, which is applied after the switch. Zoom and
// visibility return from inside it.
int SetPanelAttribute(int handle, int attribute, int value)
{
    Panel *p = panel(handle);
    if (!p) return -1;
    Quiet q;
    QWidget *w = p->w;
    QRect g = w->geometry();
    switch (attribute) {
    // Moving an edge keeps the size, and setting the width or height below keeps the top left
    // corner.
    case ATTR_LEFT: g.moveLeft(value); break;
    case ATTR_TOP: g.moveTop(value); break;
    case ATTR_WIDTH:
        if (value < 1) return -1;
        g.setWidth(value);
        break;
    case ATTR_HEIGHT:
        if (value < 1) return -1;
        g.setHeight(value);
        break;
    case ATTR_WINDOW_ZOOM: {
        if (p->parent != 0) return -1;
        // Both states are cleared first, so that maximising a minimised window replaces the state
        // instead of combining the two. An unknown value returns before the window is touched.
        Qt::WindowStates ws = w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
        if (value == VAL_MAXIMIZE) ws |= Qt::WindowMaximized;
        else if (value == VAL_MINIMIZE) ws |= Qt::WindowMinimized;
        else if (value != VAL_NO_ZOOM) return -1;
        w->setWindowState(ws);  // on a hidden window it applies when shown
        return 0;
    }
    case ATTR_PANEL_VISIBLE:
        return value ? DisplayPanel(handle) : HidePanel(handle);
    default:
        return -1;
    }
    // The tab control lays out its pages, so their position and size cannot be set. The check
    // stands here because the visibility case accepts pages.
    if (p->page) return -1;
    restoreNormal(p);
    w->setGeometry(g);
    return 0;
}

int SetPanelAttribute(int handle, int attribute, const char *value)
{
    Panel *p = panel(handle);
    if (!p || attribute != ATTR_TITLE) return -1;
    p->w->setWindowTitle(qs(value));
    return 0;
}

// Left and top are in the parent's coordinates for a child panel and in screen coordinates for a
// window, without the window frame. On failure the caller's value is not written.
int GetPanelAttribute(int handle, int attribute, int *value)
{
    Panel *p = panel(handle);
    if (!p || !value) return -1;
    const QWidget *w = p->w;
    switch (attribute) {
    case ATTR_LEFT: *value = w->geometry().x(); return 0;
    case ATTR_TOP: *value = w->geometry().y(); return 0;
    case ATTR_WIDTH: *value = w->width(); return 0;
    case ATTR_HEIGHT: *value = w->height(); return 0;
    case ATTR_WINDOW_ZOOM:
        *value = w->isMaximized() ? VAL_MAXIMIZE : (w->isMinimized() ? VAL_MINIMIZE : VAL_NO_ZOOM);
        return 0;
    // isVisible also depends on the parents: a displayed panel inside a hidden one gives 0.
    case ATTR_PANEL_VISIBLE: *value = w->isVisible() ? 1 : 0; return 0;
    default: return -1;
    }
}

// Gives null for an unknown control, for one without a widget and for one that is not a tab
// control, so the callers need a single check.
static QTabWidget *tabCtrl(int control)
{
    const Ctrl *c = ctrl(control);
    return c ? qobject_cast<QTabWidget *>(c->w) : nullptr;
}

int GetPanelHandleFromTabPage(int, int tabControl, int pageIndex, int *pageHandle)
{
    QTabWidget *t = tabCtrl(tabControl);
    if (!t || !pageHandle || pageIndex < 0 || pageIndex >= t->count()) return -1;
    const int h = S().panelOf.value(t->widget(pageIndex), 0);
    // The page's widget must still belong to a usable panel entry; the caller's handle is written
    // only after this check.
    if (!panel(h)) return -1;
    *pageHandle = h;
    return 0;
}

int SetActiveTabPage(int, int tabControl, int pageIndex)
{
    QTabWidget *t = tabCtrl(tabControl);
    if (!t || pageIndex < 0 || pageIndex >= t->count()) return -1;
    Quiet q;
    t->setCurrentIndex(pageIndex);
    // The control's own record of the page is kept in step with the widget.
    ctrl(tabControl)->tabIndex = pageIndex;
    return 0;
}

// A tab control without pages gives index -1 with a return value of 0, as QTabWidget reports it.
int GetActiveTabPage(int, int tabControl, int *pageIndex)
{
    QTabWidget *t = tabCtrl(tabControl);
    if (!t || !pageIndex) return -1;
    *pageIndex = t->currentIndex();
    return 0;
}
