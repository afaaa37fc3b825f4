// Unsent-edit marks over the panels' own widgets.
#include "ui_marks.h"

#include "ui_internal.h"

#include <QTabWidget>

using namespace lcxui;

namespace {

// There is one slot: a new observer replaces the one before it, and null turns the notice off.
void (*g_observer)(int, int) = nullptr;

// Dynamic property keys under which a widget carries the texts it had before the first mark.
// kMarkName is different: it is a suffix for object names.
const char kOwnTip[] = "_lcxOwnTip";
const char kOwnDescription[] = "_lcxOwnDescription";
const char kMarkName[] = "_lcxEditMark";
const char kOwnTitle[] = "_lcxOwnTitle";

// The mark: a small orange square just left of the control (between caption
// and control there is room), in the control's own parent.
QLabel *MarkOf(QWidget *w, bool create)
{
    QWidget *parent = w->parentWidget();
    if (!parent) return nullptr;
    // The mark is found again by its name, so a second call reuses the label: a control named
    // "volt" gets "volt_lcxEditMark".
    const QString name = w->objectName() + QLatin1String(kMarkName);
    auto *m = parent->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
    if (m || !create) return m;
    m = new QLabel(parent);
    m->setObjectName(name);
    m->setFixedSize(6, 6);
    m->setStyleSheet(QStringLiteral("QLabel { background: #E07000; border: none; }"));
    m->setAccessibleName(QStringLiteral("NOT SENT"));
    m->setFocusPolicy(Qt::NoFocus);
    return m;
}

void Remember(QObject *o, const char *key, const QString &value)
{
    // Only the first call stores a value. By the second call the widget may already show a marked
    // text, which would then be taken for its own.
    if (!o->property(key).isValid()) o->setProperty(key, value);
}

}  // namespace

namespace lcxui {
void notifyUserChange(int panelHandle, int id)
{
    if (g_observer) g_observer(panelHandle, id);
}
}  // namespace lcxui

void SetUserChangeObserver(void (*observer)(int, int)) { g_observer = observer; }

int SetCtrlEditMark(int, int control, const char *text)
{
    Ctrl *c = ctrl(control);
    if (!c || !c->w) return -1;
    QWidget *w = c->w;
    const bool on = text && text[0];
    // Taking a mark away creates no label, so m can be null here when the control never had one.
    QLabel *m = MarkOf(w, on);
    QWidget *tipHolder = c->caption ? static_cast<QWidget *>(c->caption.data()) : w;
    Remember(tipHolder, kOwnTip, tipHolder->toolTip());
    Remember(w, kOwnDescription, w->accessibleDescription());
    const QString ownTip = tipHolder->property(kOwnTip).toString();
    const QString ownDescription = w->property(kOwnDescription).toString();
    if (!on) {
        if (m) m->hide();
        tipHolder->setToolTip(ownTip);
        w->setAccessibleDescription(ownDescription);
        return 0;
    }
    const QString t = qs(text);
    const QRect g = w->geometry();
    // The mark shares the control's parent, so both use the same coordinates. A control at left
    // 100, top 20, height 24 puts the 6 pixel mark at 92, 29.
    m->move(g.left() - m->width() - 2, g.top() + (g.height() - m->height()) / 2);
    m->setToolTip(t);
    // isHidden is true only after an explicit hide, so a control on a tab page at the back still
    // gets its mark, which appears with the page.
    m->setVisible(!w->isHidden());
    m->raise();
    // Built from the stored own text each time, so that marking twice replaces the note instead of
    // adding a second one.
    tipHolder->setToolTip(ownTip.isEmpty() ? t : ownTip + QLatin1Char('\n') + t);
    const QString d = QStringLiteral("Not sent: ") + t;
    w->setAccessibleDescription(ownDescription.isEmpty() ? d : ownDescription + QStringLiteral(". ") + d);
    return 0;
}

int GetCtrlEditMark(int, int control)
{
    Ctrl *c = ctrl(control);
    if (!c || !c->w) return 0;
    QLabel *m = MarkOf(c->w, false);
    return m && !m->isHidden() ? 1 : 0;
}

int SetTabPageCount(int, int tabControl, int pageIndex, int count)
{
    Ctrl *c = ctrl(tabControl);
    auto *t = c ? qobject_cast<QTabWidget *>(c->w) : nullptr;
    if (!t || pageIndex < 0 || pageIndex >= t->count()) return -1;
    QWidget *page = t->widget(pageIndex);
    Remember(page, kOwnTitle, t->tabText(pageIndex));
    const QString own = page->property(kOwnTitle).toString();
    // With the title "Limits", a count of 3 gives "Limits (3)", and 0 or less gives "Limits"
    // again.
    const QString text = count > 0 ? QStringLiteral("%1 (%2)").arg(own).arg(count) : own;
    if (t->tabText(pageIndex) == text) return 0;
    // A longer title must not make the window wider: the tab row has room
    // to its right, and the pages keep the width they were made with.
    if (t->minimumWidth() == 0) t->setMinimumWidth(t->minimumSizeHint().width());
    t->setTabText(pageIndex, text);
    return 0;
}
