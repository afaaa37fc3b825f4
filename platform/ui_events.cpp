// Qt input on loaded panels turned into control and panel callbacks; the
// platform-drawn parts (slider value labels, LED lamps, panel frames) kept up to date.
#include "ui_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

namespace lcxui {
namespace {

// Set on a widget once its signals are connected. A second pass over the same widget would
// otherwise connect them again and deliver each event twice.
const char *const kWired = "_lcxWired";

// A mouse event not taken by a widget travels up to its parents as a fresh
// copy; the first mapped widget on the way claims it, the others skip it.
struct MouseKey {
    // A default key has type 0, which is no press or double click, so it matches no event that
    // mouse() looks at.
    int type = 0;
    quint64 time = 0;
    QPointF global;
    int button = 0;
    bool operator==(const MouseKey &o) const
    {
        return type == o.type && time == o.time && global == o.global && button == o.button;
    }
};

// Tells whether a left press is reported as EVENT_LEFT_CLICK. Switches, rings, combos and tabs use
// the press themselves and report through their own signals; text and number fields count as click
// targets only while read-only. The casts rely on kind agreeing with the widget's class.
bool leftClickIsOurs(const Ctrl &c)
{
    switch (c.kind) {
    case Kind::Toggle:
    case Kind::Ring:
    case Kind::StringCombo:
    case Kind::Tab:
        return false;
    case Kind::String: return static_cast<QLineEdit *>(c.w.data())->isReadOnly();
    case Kind::TextBox: return static_cast<QPlainTextEdit *>(c.w.data())->isReadOnly();
    case Kind::IntNum:
    case Kind::DblNum: return static_cast<QAbstractSpinBox *>(c.w.data())->isReadOnly();
    default: return true;
    }
}

// Buttons other than left and right give EVENT_NONE, which mouse() leaves to Qt.
int mouseEventCode(const QMouseEvent *e)
{
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    if (e->button() == Qt::LeftButton) return dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK;
    if (e->button() == Qt::RightButton) return dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK;
    return EVENT_NONE;
}

// The event's own position is relative to whichever widget received it, so the panel position is
// worked out from the global one. Without a live panel the widget's own coordinates are returned.
QPoint panelPos(int handle, const QMouseEvent *e)
{
    const Panel *p = panel(handle);
    const QPoint g = e->globalPosition().toPoint();
    return p ? p->w->mapFromGlobal(g) : e->position().toPoint();
}

void paintLed(QLabel *l, bool on)
{
    // The lamp is 6 to 16 pixels across: a label 20 high gets 14, one 30 high gets 16.
    // prepareControl computes the text indent with the same formula, so change both together.
    const int d = qBound(6, l->height() - 6, 16);
    QColor onColor(l->property("onColor").toString());
    if (!onColor.isValid()) onColor = QColor(0x00, 0xC0, 0x00);
    QColor fill = on ? onColor : QColor(0x50, 0x50, 0x50);
    if (!l->isEnabled()) fill = fill.lighter(150);
    QPainter p(l);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, (l->height() - d) / 2.0 + 0.5, d, d));
}

// One object filters the events of the watched widgets and is the context of their signal
// connections. As a child of qApp it goes away with the application, and the connections with it.
class Hub : public QObject {
public:
    Hub() : QObject(qApp)
    {
        connect(qApp, &QApplication::focusChanged, this, [](QWidget *old, QWidget *now) { focusMoved(old, now); });
    }

    // True keeps the event from the widget, false lets it through. Handlers that need the widget's
    // reaction first call obj->event(e) themselves and then return true, so that the widget does
    // not handle the event twice.
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return mouse(obj, static_cast<QMouseEvent *>(e));
        case QEvent::MouseButtonRelease:
            // The press is over; hand-made events without timestamps must not
            // look like copies of it. A release seen inside the press's own
            // callback (a pop-up's) is not the end of that press.
            if (S().callbackDepth == lastDepth_) last_ = MouseKey{};
            return false;
        case QEvent::KeyPress: return key(obj, static_cast<QKeyEvent *>(e));
        case QEvent::FocusOut: return focusOut(obj, static_cast<QFocusEvent *>(e));
        case QEvent::Paint: return paint(obj, e);
        case QEvent::Close: return close(obj, e);
        case QEvent::Resize:
        case QEvent::Move: return geometry(obj, e);
        default: return false;
        }
    }

private:
    // The last press claimed by a mapped widget, reset by its release.
    MouseKey last_;
    // callbackDepth when last_ was claimed. A release at another depth belongs to a nested event
    // loop and leaves last_ alone.
    int lastDepth_ = 0;

    bool mouse(QObject *obj, QMouseEvent *e)
    {
        const int code = mouseEventCode(e);
        if (code == EVENT_NONE) return false;
        const MouseKey k{int(e->type()), e->timestamp(), e->globalPosition(), int(e->button())};
        // This comes before the lookup: the copy that reaches the panel after a control has
        // claimed the press must not count as a click on the panel.
        if (k == last_) return false;
        State &s = S();
        // The map is read directly rather than through idOfWidget, so that a click in a combo
        // box's inner line edit counts as one on the combo.
        const int id = s.ctrlOf.value(obj, -1);
        const int ph = s.panelOf.value(obj, 0);
        if (id < 0 && !ph) return false;  // captions and the like: the parent gets it
        // Claimed before the checks below, so a left press that a switch keeps for itself is not
        // reported by its panel either.
        last_ = k;
        lastDepth_ = s.callbackDepth;
        if (ph) {
            const QPoint p = panelPos(ph, e);
            // The vertical position goes first, then the horizontal one.
            deliverPanel(ph, code, p.y(), p.x());
            return false;
        }
        const Ctrl *c = ctrl(id);
        if (!c) return false;
        if (code == EVENT_LEFT_CLICK && !leftClickIsOurs(*c)) return false;
        const int ctrlPanel = c->panel;
        const QPoint p = panelPos(ctrlPanel, e);
        if (c->kind == Kind::Button && obj == c->w) {
            // The button takes the press first: a mouse-down callback that
            // waits in the event loop then sees the release become the click.
            obj->event(e);
            deliverCtrl(id, code, p.y(), p.x());
            // The button has already handled the press above; returning false would hand it the
            // same press again.
            return true;
        }
        deliverCtrl(id, code, p.y(), p.x());
        return false;
    }

    // Key presses are reported for buttons alone, as Qt's key code and modifier bits. The button
    // still gets the key afterwards, so Space presses it as usual.
    bool key(QObject *obj, QKeyEvent *e)
    {
        const int id = idOfWidget(obj);
        const Ctrl *c = ctrl(id);
        if (c && c->kind == Kind::Button) deliverCtrl(id, EVENT_KEYPRESS, e->key(), int(e->modifiers()));
        return false;
    }

    bool focusOut(QObject *obj, QFocusEvent *e)
    {
        // Focus taken away by the program (a page switched, a control hidden)
        // or by a pop-up or another window is no loss of focus of the user's.
        if (S().quiet || e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
            return false;
        const int id = idOfWidget(obj);
        // The filter runs before the widget handles the event. For a text field with typed changes
        // EVENT_LOST_FOCUS therefore comes ahead of the EVENT_COMMIT that editingFinished brings.
        if (id >= 0) deliverCtrl(id, EVENT_LOST_FOCUS);
        return false;
    }

    bool paint(QObject *obj, QEvent *e)
    {
        State &s = S();
        const int id = idOfWidget(obj);
        if (const Ctrl *c = ctrl(id); c && c->kind == Kind::Led) {
            obj->event(e);  // caption text first, the lamp on top
            paintLed(static_cast<QLabel *>(c->w.data()), ledOn(*c));
            // Passing the event on would draw the label again over the lamp.
            return true;
        }
        // Panels placed inside another get a thin frame; tab pages and top-level panels do not.
        if (const Panel *p = panel(s.panelOf.value(obj, 0)); p && p->parent && !p->page) {
            obj->event(e);
            QWidget *w = p->w;
            QPainter painter(w);
            painter.setPen(QColor(0x40, 0x40, 0x40));
            // With a one-pixel pen drawRect reaches one pixel past the given width and height. For
            // a panel 100 wide the rectangle is made 99 wide, so the right edge falls on column
            // 99, still inside.
            painter.drawRect(w->rect().adjusted(0, 0, -1, -1));
            return true;
        }
        return false;
    }

    bool close(QObject *obj, QEvent *e)
    {
        const int h = S().panelOf.value(obj, 0);
        if (!panel(h)) return false;
        // The program decides about quitting; the window stays.
        e->ignore();
        deliverPanel(h, EVENT_CLOSE);
        // True also keeps the event from QWidget's own close handler, which would accept it.
        return true;
    }

    bool geometry(QObject *obj, QEvent *e)
    {
        State &s = S();
        // A slider's value label is a separate widget beside it and has to follow each move and
        // resize, including those the program makes. The slider already has its new geometry when
        // the event arrives.
        if (Ctrl *c = ctrl(idOfWidget(obj)); c && c->kind == Kind::Slider) {
            updateSliderLabel(*c);
            return false;
        }
        const int h = s.panelOf.value(obj, 0);
        const Panel *p = panel(h);
        // Only the user's resizing and moving are events; the program's own are not.
        if (!p || p->parent || !e->spontaneous()) return false;
        // The old size is invalid on a widget's first resize event, which is no change of size by
        // the user.
        if (e->type() == QEvent::Resize && static_cast<QResizeEvent *>(e)->oldSize().isValid())
            deliverPanel(h, EVENT_PANEL_SIZE);
        else if (e->type() == QEvent::Move)
            deliverPanel(h, EVENT_PANEL_MOVE);
        return false;
    }

    // A null w is inside nothing, so focus leaving the application altogether counts as leaving
    // the panel.
    static bool inside(const QWidget *outer, const QWidget *w)
    {
        return w && (w == outer || outer->isAncestorOf(w));
    }

    // Reports the loss to each visible panel that held the old focus widget and does not hold the
    // new one. With nested panels, a move from the inner one to a field of the outer one notifies
    // the inner alone.
    static void focusMoved(QWidget *old, QWidget *now)
    {
        State &s = S();
        // Without an old widget the focus came from outside the application and no panel lost it.
        if (!old || s.quiet) return;
        // Indexed, with the size read on each round, because a callback may load panels and make
        // the vector move. The reference p is not used after the delivery.
        for (size_t i = 0; i < s.panels.size(); ++i) {
            const Panel &p = s.panels[i];
            if (p.live && p.w && p.cb && p.w->isVisible() && inside(p.w, old) && !inside(p.w, now))
                deliverPanel(int(i + 1), EVENT_LOST_FOCUS);
        }
    }
};

// Built on first use, which has to come after the QApplication exists, since Hub takes qApp as its
// parent.
Hub &hub()
{
    static Hub *h = new Hub;
    return *h;
}

void commitText(int id)
{
    Ctrl *c = ctrl(id);
    if (!c) return;
    // Cleared before the delivery. Return makes a line edit emit returnPressed and then
    // editingFinished; with dirty already false the second finds nothing to commit. The same holds
    // when the callback itself takes the focus away.
    c->dirty = false;
    if (auto *cb = qobject_cast<QComboBox *>(c->w)) c->lastCommit = cb->currentText();
    deliverCtrl(id, EVENT_COMMIT);
}

// Return always commits; leaving the field commits only what the user typed.
void wireLineEdit(QLineEdit *le, QWidget *owner)
{
    // textEdited is emitted for the user's typing and not for setText, so the program's own writes
    // leave dirty alone. The lambdas hold the widget and look its id up each time, because
    // RegisterControlNames can renumber the controls.
    QObject::connect(le, &QLineEdit::textEdited, &hub(), [owner] {
        if (Ctrl *c = ctrl(idOfWidget(owner))) c->dirty = true;
    });
    QObject::connect(le, &QLineEdit::returnPressed, &hub(), [owner] {
        const int id = idOfWidget(owner);
        if (id >= 0) commitText(id);
    });
    QObject::connect(le, &QLineEdit::editingFinished, &hub(), [owner] {
        const int id = idOfWidget(owner);
        const Ctrl *c = ctrl(id);
        if (c && c->dirty) commitText(id);
    });
}

// Spin boxes emit valueChanged for setValue as well; the quiet count is what keeps changes made
// under it from being reported. dirty is set before the delivery, as the callback may make c
// invalid.
void valueChangedByUser(QWidget *w)
{
    if (S().quiet) return;
    const int id = idOfWidget(w);
    Ctrl *c = ctrl(id);
    if (!c) return;
    c->dirty = true;
    deliverCtrl(id, EVENT_VAL_CHANGED);
}

// Leaving a spin box whose value has not changed commits nothing. dirty is cleared first, so that
// a further editingFinished during the callback does not commit twice.
void spinEditingFinished(QWidget *w)
{
    const int id = idOfWidget(w);
    Ctrl *c = ctrl(id);
    if (!c || !c->dirty) return;
    c->dirty = false;
    deliverCtrl(id, EVENT_COMMIT);
}

// Connects the signals that fit the widget's class, once per widget. Classes without a branch,
// such as labels, are only marked; their events still pass through the filter.
void wire(QWidget *w)
{
    if (w->property(kWired).toBool()) return;
    w->setProperty(kWired, true);
    Hub *h = &hub();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // A switch reacts to its state, however it was changed: mouse, keyboard
        // or an accessibility action (which toggles without a click).
        QObject::connect(b, &QAbstractButton::toggled, h, [b] {
            const int id = idOfWidget(b);
            if (id < 0 || S().quiet) return;
            deliverCtrl(id, EVENT_VAL_CHANGED);
            deliverCtrl(id, EVENT_COMMIT);
        });
        QObject::connect(b, &QAbstractButton::clicked, h, [b] {
            const int id = idOfWidget(b);
            // A checkable button has already reported its change through toggled.
            if (id < 0 || b->isCheckable()) return;
            deliverCtrl(id, EVENT_COMMIT);
        });
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // activated comes from the user's choice and not from setCurrentIndex. A fixed list
        // reports a pick even when the same entry is chosen again; an editable one commits only
        // when typing is pending or the text differs from the last commit.
        QObject::connect(cb, &QComboBox::activated, h, [cb] {
            const int id = idOfWidget(cb);
            Ctrl *c = ctrl(id);
            if (!c) return;
            if (!cb->isEditable()) {
                deliverCtrl(id, EVENT_VAL_CHANGED);
                deliverCtrl(id, EVENT_COMMIT);
            } else if (c->dirty || cb->currentText() != c->lastCommit) {
                commitText(id);  // an entry picked from the history
            }
        });
        wireComboEdit(cb);
    } else if (auto *sb = qobject_cast<QSpinBox *>(w)) {
        QObject::connect(sb, &QSpinBox::valueChanged, h, [sb] { valueChangedByUser(sb); });
        QObject::connect(sb, &QSpinBox::editingFinished, h, [sb] { spinEditingFinished(sb); });
    } else if (auto *ds = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(ds, &QDoubleSpinBox::valueChanged, h, [ds] { valueChangedByUser(ds); });
        QObject::connect(ds, &QDoubleSpinBox::editingFinished, h, [ds] { spinEditingFinished(ds); });
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, h, [sl] {
            const int id = idOfWidget(sl);
            Ctrl *c = ctrl(id);
            if (!c) return;
            // The label is updated ahead of the quiet check, so it follows values set by the
            // program too.
            updateSliderLabel(*c);
            if (S().quiet) return;
            deliverCtrl(id, EVENT_VAL_CHANGED);
            if (!sl->isSliderDown()) deliverCtrl(id, EVENT_COMMIT);  // keyboard or page step
        });
        // During a drag the value changes are sent without a commit; letting go of the handle
        // sends the one commit.
        QObject::connect(sl, &QSlider::sliderReleased, h, [sl] {
            const int id = idOfWidget(sl);
            if (id >= 0) deliverCtrl(id, EVENT_COMMIT);
        });
    } else if (auto *tw = qobject_cast<QTabWidget *>(w)) {
        QObject::connect(tw, &QTabWidget::currentChanged, h, [tw](int index) {
            const int id = idOfWidget(tw);
            Ctrl *c = ctrl(id);
            if (!c) return;
            const int before = c->tabIndex;
            // Recorded even while quiet, so the next event names the right previous page. The
            // event carries the new index first, then the old one.
            c->tabIndex = index;
            if (!S().quiet) deliverCtrl(id, EVENT_ACTIVE_TAB_CHANGE, index, before);
        });
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        // Only a line edit that is a control of its own; those inside spin
        // boxes and combo boxes belong to their owner.
        wireLineEdit(le, le);
    }
}

}  // namespace

// Does nothing for a combo box that is not editable, as it has no line edit, or for one wired
// before.
void wireComboEdit(QComboBox *cb)
{
    QLineEdit *le = cb->lineEdit();
    if (!le || le->property(kWired).toBool()) return;
    le->setProperty(kWired, true);
    le->installEventFilter(&hub());
    le->setContextMenuPolicy(Qt::PreventContextMenu);
    // Lets mouse() trace a click in the text part back to the combo's id.
    if (const int id = S().ctrlOf.value(cb, -1); id >= 0) S().ctrlOf.insert(le, id);
    // The combo is passed as the owner because idOfWidget knows the control by its own widget, not
    // by the inner line edit.
    wireLineEdit(le, cb);
}

// The filter goes on the root and on each widget below it, captions included. Installing it again
// on the same widget does not make events arrive twice.
void installHub(QWidget *root)
{
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        w->installEventFilter(&hub());
        // A line edit inside a spin box or combo box is wired by its owner.
        if (qobject_cast<QLineEdit *>(w) &&
            (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))) {
            // Marked as wired, so that a later watchWidget on it does not treat it as a text
            // control of its own.
            w->setProperty(kWired, true);
            continue;
        }
        wire(w);
    }
}

void watchWidget(QWidget *w)
{
    w->installEventFilter(&hub());
    w->setContextMenuPolicy(Qt::PreventContextMenu);
    wire(w);
}

// The maps are keyed by address. An entry left behind could be taken for a new widget created at
// the same address.
void forgetTree(QWidget *root)
{
    State &s = S();
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        s.ctrlOf.remove(w);
        s.panelOf.remove(w);
    }
}

// Slider positions are whole numbers and "scale" says how many make one unit. A missing, zero or
// negative scale counts as 1, which also keeps the division in updateSliderLabel valid.
static double sliderScale(const QWidget *w)
{
    const double sc = w->property("scale").toDouble();
    return sc > 0 ? sc : 1.0;
}

void updateSliderLabel(Ctrl &c)
{
    auto *sl = qobject_cast<QSlider *>(c.w);
    QLabel *l = c.valueLabel;
    if (!sl || !l) return;
    const double sc = sliderScale(sl);
    // A precision of 0 or more is used as it is; a negative one derives the decimals from the
    // scale: 10 gives 1, 20 gives 2, 100 gives 2. Position 25 at scale 10 reads "2.5". The small
    // subtraction keeps a rounding error in log10 from adding a decimal.
    const int decimals = c.precision >= 0 ? c.precision : (sc > 1 ? int(std::ceil(std::log10(sc) - 1e-9)) : 0);
    l->setText(QString::number(sl->value() / sc, 'f', decimals));
    // The label is a sibling of the slider, so both use the parent's coordinates.
    l->setGeometry(sl->x() + sl->width() + 4, sl->y(), 50, sl->height());
}

// A .ui file cannot give combo box items user data, so a ring may list its
// item values in the property "values" ("0,1,2,4" or a string list).
static void applyRingValues(QComboBox *cb)
{
    // Item data that is already there wins over the property.
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemData(i).isValid()) return;
    QVariant prop = cb->property("values");
    if (!prop.isValid()) prop = cb->property("itemValues");
    if (!prop.isValid()) return;
    QStringList parts = prop.toStringList();
    // A plain string converts to a list of one element, so "0,1,2,4" arrives here as one part and
    // is split into four.
    if (parts.size() <= 1)
        parts = prop.toString().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (int i = 0; i < cb->count() && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        // An entry that is not a whole number leaves its item without data; the following ones
        // keep their positions.
        if (ok) cb->setItemData(i, v);
    }
}

// The state lives in a dynamic property of the widget; one not yet set reads as off.
bool ledOn(const Ctrl &c) { return c.w && c.w->property("_lcxLedOn").toBool(); }

void setLedOn(Ctrl &c, bool on)
{
    if (!c.w) return;
    // Loops set their LEDs in every frame: an unchanged one is not repainted.
    const QVariant now = c.w->property("_lcxLedOn");
    if (now.isValid() && now.toBool() == on) return;
    c.w->setProperty("_lcxLedOn", on);
    c.w->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    c.w->update();
}

// Brings a control's record and its helper parts into line with its widget. The caller must pass
// an id that ctrl() resolves, as the result is used unchecked.
void prepareControl(int id)
{
    Ctrl &c = *ctrl(id);
    QWidget *w = c.w;
    switch (c.kind) {
    case Kind::Slider: {
        const QString labelName = w->objectName() + QStringLiteral("_value");
        // A form may bring its own label, named after the slider with "_value" added. The search
        // also finds one created here earlier, so preparing the control again adds no second
        // label.
        QLabel *l = w->parentWidget()->findChild<QLabel *>(labelName, Qt::FindDirectChildrenOnly);
        if (!l) {
            l = new QLabel(w->parentWidget());
            l->setObjectName(labelName);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            l->setContextMenuPolicy(Qt::PreventContextMenu);
            // A child added to a parent already on screen stays hidden until shown, so the label
            // takes its visibility from the slider.
            l->setVisible(!w->isHidden());
        }
        c.valueLabel = l;
        updateSliderLabel(c);
        break;
    }
    case Kind::Led: {
        auto *l = static_cast<QLabel *>(w);
        // Lamp diameter plus 8: a label 20 high has a lamp of 14 and starts its text 22 pixels in.
        l->setIndent(qBound(6, l->height() - 6, 16) + 8);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setLedOn(c, ledOn(c));
        break;
    }
    case Kind::Graph:
        c.graph = graphStateOf(w);
        break;
    case Kind::Tab:
        // Gives the first tab change a correct previous index.
        c.tabIndex = static_cast<QTabWidget *>(w)->currentIndex();
        break;
    case Kind::Ring:
        applyRingValues(static_cast<QComboBox *>(w));
        break;
    case Kind::StringCombo:
        wireComboEdit(static_cast<QComboBox *>(w));
        // The text the combo starts with counts as committed, so picking that same entry again
        // sends no commit.
        c.lastCommit = static_cast<QComboBox *>(w)->currentText();
        break;
    default:
        break;
    }
}

}  // namespace lcxui
