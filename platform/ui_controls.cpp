// Control values and attributes: SetCtrlVal, GetCtrlVal, SetCtrlAttribute,
// GetCtrlAttribute and the text controls made at run time.
#include "ui_internal.h"
#include "testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace lcxui {
// A text made by NewCtrlTextMsg has no layout: it takes the size its text needs.
static void fitRunTimeText(QWidget *w)
{
    // A widget without the property yields an invalid variant, which converts to false, so labels
    // placed by a layout keep their geometry.
    if (w->property("runTimeText").toBool()) w->adjustSize();
}

namespace {

QString numberText(const Ctrl &c, double v, bool integral)
{
    if (integral) return QString::number(qint64(v));
    return c.precision >= 0 ? QString::number(v, 'f', c.precision) : QString::number(v, 'g', 15);
}

// Slider positions per unit of value. A missing, zero or negative property counts as 1, so callers
// may divide by the result. With a scale of 10, position 25 stands for 2.5.
double sliderScale(const QWidget *w)
{
    const double sc = w->property("scale").toDouble();
    return sc > 0 ? sc : 1.0;
}

// Returns the item's index, not its value. If two items carry the same value, the first one wins.
int ringIndexOf(const QComboBox *cb, int value)
{
    for (int i = 0; i < cb->count(); ++i)
        if (ringValueAt(cb, i) == value) return i;
    return -1;
}

}  // namespace

namespace {

// Only onValue decides whether a toggle has its own pair of values. Toggles without it work with 1
// and 0.
bool hasOnOff(const QWidget *w) { return w->property("onValue").isValid(); }

// The reading side of the Toggle case in setNumber; both must agree on what checked means.
int toggleValue(const QAbstractButton *b, bool checked)
{
    if (hasOnOff(b)) return checked ? b->property("onValue").toInt() : b->property("offValue").toInt();
    return checked ? 1 : 0;
}

QString clean(const QString &t)
{
    QString s = t;
    // The pair has to go first. If lone carriage returns were replaced before it, "a\r\nb" would
    // end up with two line breaks instead of one.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Inserts through a separate cursor on the document, so text the user has selected is not
// replaced. The scroll bar is moved after the insertion, because only then does its maximum
// include the new lines.
void appendText(QPlainTextEdit *te, const QString &text)
{
    QTextCursor cur(te->document());
    cur.movePosition(QTextCursor::End);
    cur.insertText(clean(text));
    te->verticalScrollBar()->setValue(te->verticalScrollBar()->maximum());
}

}  // namespace

// Writes straight to the widget, while the SetCtrlVal overloads go through the paced variants.
// Returns -1 for kinds that take no number and for a tab index out of range.
int setNumber(Ctrl &c, double v, bool integral)
{
    Quiet q;
    // Counted before the kind is looked at, so a write that is then refused also moves the stamp.
    ++c.stamp;
    QWidget *w = c.w;
    switch (c.kind) {
    // Halves round away from zero, so 2.5 becomes 3. The spin box itself limits the result to its
    // minimum and maximum.
    case Kind::IntNum: static_cast<QSpinBox *>(w)->setValue(int(std::lround(v))); return 0;
    case Kind::DblNum: static_cast<QDoubleSpinBox *>(w)->setValue(v); return 0;
    // Scaling comes before rounding, so fractions of a unit survive: with a scale of 10, 2.54
    // becomes 25.4, then position 25, and reads back as 2.5.
    case Kind::Slider: static_cast<QSlider *>(w)->setValue(int(std::lround(v * sliderScale(w)))); return 0;
    case Kind::Ring: {
        auto *cb = static_cast<QComboBox *>(w);
        const int value = int(std::lround(v));
        // Has to run before the index is looked up, since removing items can shift the ones behind
        // them.
        removeExtraRingItems(cb, value);
        int i = ringIndexOf(cb, value);
        // A value the list does not offer is shown as what it is, never as
        // another item that a later read would pass on.
        if (i < 0) i = addExtraRingItem(cb, value);
        cb->setCurrentIndex(i);
        return 0;
    }
    case Kind::Toggle: {
        auto *b = static_cast<QAbstractButton *>(w);
        const int iv = int(std::lround(v));
        // With an on/off pair, any value other than onValue unchecks the button. With onValue 5
        // and offValue 3, writing 1 unchecks it and a later read gives 3.
        b->setChecked(hasOnOff(b) ? iv == b->property("onValue").toInt() : iv != 0);
        return 0;
    }
    // The value is tested unrounded, so 0.3 lights the LED, whereas a toggle without an on/off
    // pair rounds 0.3 to 0 and is unchecked.
    case Kind::Led: setLedOn(c, v != 0); return 0;
    case Kind::Tab: {
        auto *t = static_cast<QTabWidget *>(w);
        const int i = int(std::lround(v));
        // Checked here so the caller gets an error and tabIndex never takes an index that has no
        // page.
        if (i < 0 || i >= t->count()) return -1;
        t->setCurrentIndex(i);
        c.tabIndex = i;
        return 0;
    }
    case Kind::String: static_cast<QLineEdit *>(w)->setText(numberText(c, v, integral)); return 0;
    case Kind::Label: static_cast<QLabel *>(w)->setText(numberText(c, v, integral)); return 0;
    case Kind::StringCombo: static_cast<QComboBox *>(w)->setEditText(numberText(c, v, integral)); return 0;
    // Text boxes collect output: a write adds to the end and leaves the earlier text in place.
    case Kind::TextBox: appendText(static_cast<QPlainTextEdit *>(w), numberText(c, v, integral)); return 0;
    default: return -1;
    }
}

// Each kind takes the text in its own way: line edits, labels and combo edits replace their text,
// text boxes append, rings select the item with that label, and numeric kinds parse it.
int setText(Ctrl &c, const QString &t)
{
    Quiet q;
    ++c.stamp;
    QWidget *w = c.w;
    switch (c.kind) {
    case Kind::String: static_cast<QLineEdit *>(w)->setText(t); return 0;
    case Kind::Label:
        static_cast<QLabel *>(w)->setText(t);
        fitRunTimeText(w);
        return 0;
    case Kind::StringCombo: static_cast<QComboBox *>(w)->setEditText(t); return 0;
    case Kind::TextBox: appendText(static_cast<QPlainTextEdit *>(w), t); return 0;
    case Kind::Ring: {
        auto *cb = static_cast<QComboBox *>(w);
        // Case and the whole label must match. Without a match the current selection stays as it
        // was.
        const int i = cb->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0) return -1;
        cb->setCurrentIndex(i);
        return 0;
    }
    case Kind::IntNum:
    case Kind::DblNum:
    case Kind::Slider: {
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        // Parsing expects a decimal point whatever the user's locale, so " 2.5 " works and "2,5"
        // is refused. The nested setNumber raises the stamp a second time for the same write.
        return ok ? setNumber(c, v, false) : -1;
    }
    default: return -1;
    }
}

namespace {

// Looks for a pending value before it asks the widget, so a read right after a paced write does
// not return the old number. On failure *v is left untouched.
int getNumber(const Ctrl &c, double *v)
{
    QWidget *w = c.w;
    if (c.pending == Ctrl::Pending::Number && (c.kind == Kind::IntNum || c.kind == Kind::DblNum)) {
        *v = pendingAsShown(c);
        return 0;
    }
    // A pending value for a text control is turned into the text it will show and parsed back, so
    // the reader gets the rounded number. With precision 1, a pending 2.54 becomes "2.5" and reads
    // as 2.5.
    if (c.pending != Ctrl::Pending::None && (c.kind == Kind::String || c.kind == Kind::Label)) {
        const QString t = c.pending == Ctrl::Pending::Text ? c.pendingText
                                                           : numberText(c, c.pendingNumber, c.pendingIntegral);
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        if (!ok) return -1;
        *v = d;
        return 0;
    }
    switch (c.kind) {
    case Kind::IntNum: *v = static_cast<QSpinBox *>(w)->value(); return 0;
    case Kind::DblNum: *v = static_cast<QDoubleSpinBox *>(w)->value(); return 0;
    // The scale is a double, so this is not integer division: position 25 with a scale of 10 gives
    // 2.5.
    case Kind::Slider: *v = static_cast<QSlider *>(w)->value() / sliderScale(w); return 0;
    case Kind::Ring: {
        auto *cb = static_cast<QComboBox *>(w);
        // A ring without a selected item has no value to report.
        if (cb->currentIndex() < 0) return -1;
        *v = ringValueAt(cb, cb->currentIndex());
        return 0;
    }
    case Kind::Toggle: {
        auto *b = static_cast<QAbstractButton *>(w);
        *v = toggleValue(b, b->isChecked());
        return 0;
    }
    case Kind::Led: *v = ledOn(c) ? 1 : 0; return 0;
    case Kind::Tab: *v = static_cast<QTabWidget *>(w)->currentIndex(); return 0;
    case Kind::String:
    case Kind::Label:
    case Kind::StringCombo:
    case Kind::TextBox: {
        QString t;
        if (c.kind == Kind::String) t = static_cast<QLineEdit *>(w)->text();
        else if (c.kind == Kind::Label) t = static_cast<QLabel *>(w)->text();
        else if (c.kind == Kind::StringCombo) t = static_cast<QComboBox *>(w)->currentText();
        else t = static_cast<QPlainTextEdit *>(w)->toPlainText();
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        // Empty text or text with anything but a number in it is an error, not zero.
        if (!ok) return -1;
        *v = d;
        return 0;
    }
    default: return -1;
    }
}

// Follows the same order as getNumber: a pending value first, then the widget.
int getText(const Ctrl &c, QString *t)
{
    QWidget *w = c.w;
    if (c.pending == Ctrl::Pending::Text && (c.kind == Kind::String || c.kind == Kind::Label)) {
        *t = c.pendingText;
        return 0;
    }
    // Pending numbers are formatted per kind: text controls use the control's precision, integer
    // boxes print a whole number, and double boxes use their own count of decimals.
    if (c.pending == Ctrl::Pending::Number) {
        if (c.kind == Kind::String || c.kind == Kind::Label) {
            *t = numberText(c, c.pendingNumber, c.pendingIntegral);
            return 0;
        }
        if (c.kind == Kind::IntNum) {
            *t = QString::number(qint64(pendingAsShown(c)));
            return 0;
        }
        if (c.kind == Kind::DblNum) {
            *t = QString::number(pendingAsShown(c), 'f', static_cast<QDoubleSpinBox *>(w)->decimals());
            return 0;
        }
    }
    switch (c.kind) {
    case Kind::String: *t = static_cast<QLineEdit *>(w)->text(); return 0;
    // An LED gives its label text here. Its on/off state comes only from getNumber.
    case Kind::Label:
    case Kind::Led: *t = static_cast<QLabel *>(w)->text(); return 0;
    case Kind::StringCombo:
    case Kind::Ring: *t = static_cast<QComboBox *>(w)->currentText(); return 0;
    case Kind::TextBox: *t = static_cast<QPlainTextEdit *>(w)->toPlainText(); return 0;
    case Kind::IntNum:
    case Kind::DblNum: *t = static_cast<QAbstractSpinBox *>(w)->text(); return 0;
    // Sliders, toggles and tabs have no text of their own, so their number is printed instead; a
    // slider at 2.5 gives "2.5". Kinds without a number fail.
    default: {
        double v = 0;
        if (getNumber(c, &v) < 0) return -1;
        *t = QString::number(v, 'g', 15);
        return 0;
    }
    }
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The short overloads of
// GetCtrlVal build on this.
int getInt(int control, int *value)
{
    const Ctrl *c = ctrl(control);
    double v = 0;
    if (!c || !value || getNumber(*c, &v) < 0) return -1;
    *value = int(std::lround(v));
    return 0;
}

// Colour roles: text in every widget kind, background where the kind shows one.
void setTextColor(QWidget *w, const QColor &col)
{
    QPalette pal = w->palette();
    // The disabled group is left out on purpose of the loop, so a dimmed control keeps its greyed
    // text.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            pal.setColor(g, r, col);
    w->setPalette(pal);
}

void setBackColor(Ctrl &c, const QColor &col)
{
    QWidget *w = c.w;
    QPalette pal = w->palette();
    // Without a colour group the colour goes into all of them, so the background stays the same
    // when the control is dimmed.
    for (QPalette::ColorRole r : {QPalette::Base, QPalette::Window, QPalette::Button}) pal.setColor(r, col);
    w->setPalette(pal);
    // These kinds do not paint a background by themselves; without the fill the new palette colour
    // would not be seen.
    if (c.kind == Kind::Label || c.kind == Kind::Led || c.kind == Kind::Frame || c.kind == Kind::Other)
        w->setAutoFillBackground(true);
}

// Falls back to the top-level window when the handle finds no panel. The result can be null, which
// both callers check for.
QWidget *panelWidgetOf(const Ctrl &c)
{
    const Panel *p = panel(c.panel);
    return p ? p->w.data() : c.w->window();
}

// Position relative to the panel, even when the control sits in a container inside it. A control
// at (10, 5) in a frame at (100, 50) gives (110, 55). A control outside the panel widget gives its
// position in its own parent.
QRect rectInPanel(const Ctrl &c)
{
    QWidget *pw = panelWidgetOf(c);
    const QPoint tl = (pw && pw->isAncestorOf(c.w)) ? c.w->mapTo(pw, QPoint(0, 0)) : c.w->pos();
    return QRect(tl, c.w->size());
}

// The reverse of rectInPanel. setGeometry expects parent coordinates, so for a control in a frame
// at (100, 50) the target (110, 55) is mapped back to (10, 5). A direct child of the panel needs
// no mapping.
void moveInPanel(Ctrl &c, const QRect &r)
{
    QWidget *pw = panelWidgetOf(c);
    QWidget *parent = c.w->parentWidget();
    QPoint tl = r.topLeft();
    if (pw && parent && parent != pw && pw->isAncestorOf(parent)) tl = parent->mapFrom(pw, tl);
    c.w->setGeometry(QRect(tl, r.size()));
}

// The rounded iv serves flags, colours, pixels and counts; the unrounded v is kept for limits that
// may have fractions and for graph attributes.
int setAttrNum(Ctrl &c, int attr, double v)
{
    Quiet q;
    QWidget *w = c.w;
    const int iv = int(std::lround(v));
    switch (attr) {
    // The sense is inverted: non-zero disables. Caption and value label are separate widgets and
    // have to be switched along with the control.
    case ATTR_DIMMED:
        w->setEnabled(iv == 0);
        if (c.caption) c.caption->setEnabled(iv == 0);
        if (c.valueLabel) c.valueLabel->setEnabled(iv == 0);
        return 0;
    case ATTR_VISIBLE:
        w->setVisible(iv != 0);
        if (c.caption) c.caption->setVisible(iv != 0);
        if (c.valueLabel) c.valueLabel->setVisible(iv != 0);
        return 0;
    case ATTR_TEXT_COLOR: setTextColor(w, rgb(unsigned(iv))); return 0;
    case ATTR_TEXT_BGCOLOR:
    case ATTR_FRAME_COLOR: setBackColor(c, rgb(unsigned(iv))); return 0;
    case ATTR_PRECISION:
        if (iv < 0 || iv > 15) return -1;
        if (c.kind == Kind::DblNum) {
            static_cast<QDoubleSpinBox *>(w)->setDecimals(iv);
        } else if (c.kind == Kind::IntNum) {
            // Integer boxes have no decimals, so 0 is accepted as already true and anything else
            // is refused.
            return iv == 0 ? 0 : -1;
        } else if (c.kind == Kind::Graph) {
            return -1;
        } else {
            // Stored for the next numberText call; text already on display is not reformatted.
            // Only the slider's label is brought up to date at once.
            c.precision = iv;
            if (c.kind == Kind::Slider) updateSliderLabel(c);
        }
        return 0;
    case ATTR_MIN_VALUE:
    // Chosen by widget class, not by kind. Slider limits are converted to positions: with a scale
    // of 10, a maximum of 20 becomes 200. Qt pulls the current value inside the new limits.
    case ATTR_MAX_VALUE: {
        const bool isMin = attr == ATTR_MIN_VALUE;
        if (auto *sb = qobject_cast<QSpinBox *>(w)) {
            isMin ? sb->setMinimum(iv) : sb->setMaximum(iv);
        } else if (auto *ds = qobject_cast<QDoubleSpinBox *>(w)) {
            isMin ? ds->setMinimum(v) : ds->setMaximum(v);
        } else if (auto *sl = qobject_cast<QSlider *>(w)) {
            const int pos = int(std::lround(v * sliderScale(w)));
            isMin ? sl->setMinimum(pos) : sl->setMaximum(pos);
        } else {
            return -1;
        }
        return 0;
    }
    case ATTR_CTRL_TOP:
    case ATTR_CTRL_LEFT:
    case ATTR_CTRL_WIDTH:
    case ATTR_CTRL_HEIGHT: {
        // Reads the whole rectangle, changes one side and writes it back, so the other three
        // values survive. Positions may be negative, but sizes below 1 are refused.
        QRect r = rectInPanel(c);
        if (attr == ATTR_CTRL_TOP) r.moveTop(iv);
        else if (attr == ATTR_CTRL_LEFT) r.moveLeft(iv);
        else if (iv < 1) return -1;
        else if (attr == ATTR_CTRL_WIDTH) r.setWidth(iv);
        else r.setHeight(iv);
        moveInPanel(c, r);
        return 0;
    }
    case ATTR_TEXT_POINT_SIZE: {
        if (iv < 1) return -1;
        QFont f = w->font();
        f.setPointSize(iv);
        w->setFont(f);
        // A new font size changes the room the text needs, so the refit must follow setFont.
        fitRunTimeText(w);
        return 0;
    }
    case ATTR_ON_COLOR:
        if (c.kind != Kind::Led) return -1;
        // Kept as a colour name that getAttrNum parses again. Setting a property does not repaint
        // the widget, hence the update.
        w->setProperty("onColor", rgb(unsigned(iv)).name());
        w->update();
        return 0;
    default:
        return c.kind == Kind::Graph ? graphSetAttr(c, attr, v) : -1;
    }
}

int getAttrNum(const Ctrl &c, int attr, double *v)
{
    QWidget *w = c.w;
    switch (attr) {
    // Asks whether the control itself was disabled. isEnabled would also report a control as
    // dimmed when only its panel is.
    case ATTR_DIMMED: *v = w->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0; return 0;
    // isHidden tells whether this control was hidden, while isVisible would also be false whenever
    // its panel is not on screen.
    case ATTR_VISIBLE: *v = w->isHidden() ? 0 : 1; return 0;
    // setTextColor writes three roles alike; this reads the one that belongs to the kind, which
    // matters as long as no colour has been set.
    case ATTR_TEXT_COLOR:
        *v = rgbOf(w->palette().color(QPalette::Active,
                                      c.kind == Kind::Label || c.kind == Kind::Led ? QPalette::WindowText
                                      : c.kind == Kind::Button || c.kind == Kind::Toggle ? QPalette::ButtonText
                                                                                          : QPalette::Text));
        return 0;
    // The four kinds that setBackColor fills report Window; the others report Base.
    case ATTR_TEXT_BGCOLOR:
    case ATTR_FRAME_COLOR:
        *v = rgbOf(w->palette().color(c.kind == Kind::Label || c.kind == Kind::Led || c.kind == Kind::Frame ||
                                              c.kind == Kind::Other
                                          ? QPalette::Window
                                          : QPalette::Base));
        return 0;
    case ATTR_PRECISION:
        if (c.kind == Kind::DblNum) *v = static_cast<QDoubleSpinBox *>(w)->decimals();
        else if (c.kind == Kind::IntNum) *v = 0;
        else if (c.kind == Kind::Graph) return -1;
        else *v = c.precision;
        return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
        const bool isMin = attr == ATTR_MIN_VALUE;
        if (auto *sb = qobject_cast<QSpinBox *>(w)) *v = isMin ? sb->minimum() : sb->maximum();
        else if (auto *ds = qobject_cast<QDoubleSpinBox *>(w)) *v = isMin ? ds->minimum() : ds->maximum();
        else if (auto *sl = qobject_cast<QSlider *>(w)) *v = (isMin ? sl->minimum() : sl->maximum()) / sliderScale(w);
        else return -1;
        return 0;
    }
    case ATTR_CTRL_TOP: *v = rectInPanel(c).top(); return 0;
    case ATTR_CTRL_LEFT: *v = rectInPanel(c).left(); return 0;
    case ATTR_CTRL_WIDTH: *v = w->width(); return 0;
    case ATTR_CTRL_HEIGHT: *v = w->height(); return 0;
    case ATTR_TEXT_POINT_SIZE: *v = w->font().pointSize(); return 0;
    case ATTR_ON_COLOR: {
        if (c.kind != Kind::Led) return -1;
        QColor col(w->property("onColor").toString());
        *v = rgbOf(col.isValid() ? col : QColor(0x00, 0xC0, 0x00));
        return 0;
    }
    case ATTR_ITEM_COUNT:
        if (auto *cb = qobject_cast<QComboBox *>(w)) *v = cb->count();
        else if (auto *t = qobject_cast<QTabWidget *>(w)) *v = t->count();
        else return -1;
        return 0;
    default:
        return c.kind == Kind::Graph ? graphGetAttr(const_cast<Ctrl &>(c), attr, v) : -1;
    }
}

int setAttrText(Ctrl &c, int attr, const QString &s)
{
    Quiet q;
    QWidget *w = c.w;
    switch (attr) {
    // The order matters: buttons and LEDs hold their own label, and a caption takes precedence
    // over a label's own text. getAttrText must keep the same order so that a read returns what
    // was written.
    case ATTR_LABEL_TEXT:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(s);
        else if (c.kind == Kind::Led) static_cast<QLabel *>(w)->setText(s);
        else if (c.caption) c.caption->setText(s);
        else if (c.kind == Kind::Label) static_cast<QLabel *>(w)->setText(s);
        else return -1;
        return 0;
    case ATTR_TOOLTIP_TEXT: w->setToolTip(s); return 0;
    case ATTR_TEXT_FONT: {
        QFont f = w->font();
        // The toolkit's dialog font is this platform's default UI font, drawn
        // as narrow as the dialog fonts the toolkit's layouts were made with.
        if (s == QLatin1String("NIDialog")) {
            f.setFamily(QApplication::font().family());
            f.setStretch(80);
        } else {
            f.setFamily(s);
        }
        w->setFont(f);
        fitRunTimeText(w);
        return 0;
    }
    default:
        return c.kind == Kind::Graph ? graphSetText(c, attr, s) : -1;
    }
}

int getAttrText(Ctrl &c, int attr, QString *s)
{
    QWidget *w = c.w;
    switch (attr) {
    case ATTR_LABEL_TEXT:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) *s = b->text();
        else if (c.kind == Kind::Led) *s = static_cast<QLabel *>(w)->text();
        else if (c.caption) *s = c.caption->text();
        else if (c.kind == Kind::Label) *s = static_cast<QLabel *>(w)->text();
        else return -1;
        return 0;
    case ATTR_TOOLTIP_TEXT: *s = w->toolTip(); return 0;
    // Gives the family really in use, so after "NIDialog" was set the application's font family
    // comes back, not that name.
    case ATTR_TEXT_FONT: *s = w->font().family(); return 0;
    default:
        return c.kind == Kind::Graph ? graphGetText(c, attr, s) : -1;
    }
}

}  // namespace

// Used by the text-box functions of ui_lists.cpp.
void appendToTextBox(QPlainTextEdit *te, const QString &text) { appendText(te, text); }

}  // namespace lcxui

using namespace lcxui;

// The panel argument is ignored, since the control handle alone finds the control. The final true
// marks the value as integral, so text controls show it without decimals.
int SetCtrlVal(int, int control, int value)
{
    Ctrl *c = ctrl(control);
    return c ? setNumberPaced(control, *c, value, true) : -1;
}

// A double holds every 32-bit unsigned value exactly, so nothing is lost on the way.
int SetCtrlVal(int, int control, unsigned int value)
{
    Ctrl *c = ctrl(control);
    return c ? setNumberPaced(control, *c, double(value), true) : -1;
}

int SetCtrlVal(int, int control, double value)
{
    Ctrl *c = ctrl(control);
    // Not integral, so text controls format the value with their precision.
    return c ? setNumberPaced(control, *c, value, false) : -1;
}

int SetCtrlVal(int, int control, const char *value)
{
    Ctrl *c = ctrl(control);
    return (c && value) ? setTextPaced(control, *c, qs(value)) : -1;
}

int GetCtrlVal(int, int control, int *value) { return getInt(control, value); }

int GetCtrlVal(int, int control, unsigned int *value)
{
    const Ctrl *c = ctrl(control);
    double v = 0;
    if (!c || !value || getNumber(*c, &v) < 0) return -1;
    *value = unsigned(std::llround(v));
    return 0;
}

int GetCtrlVal(int, int control, short *value)
{
    int v = 0;
    if (!value || getInt(control, &v) < 0) return -1;
    *value = short(v);
    return 0;
}

// Values outside the type's range wrap around: -1 comes back as 65535.
int GetCtrlVal(int, int control, unsigned short *value)
{
    int v = 0;
    if (!value || getInt(control, &v) < 0) return -1;
    *value = static_cast<unsigned short>(v);
    return 0;
}

// The only numeric overload that does not round.
int GetCtrlVal(int, int control, double *value)
{
    const Ctrl *c = ctrl(control);
    return (c && value) ? getNumber(*c, value) : -1;
}

// Comparing two stamps shows whether the control was written in between, even if the same value
// was written again.
int GetCtrlValueStamp(int, int control, unsigned int *stamp)
{
    const Ctrl *c = ctrl(control);
    if (!c || !stamp) return -1;
    *stamp = c->stamp;
    return 0;
}

int GetCtrlVal(int, int control, char *value, int size)
{
    const Ctrl *c = ctrl(control);
    QString t;
    if (!c || !value || getText(*c, &t) < 0) return -1;
    return copyOut(t, value, size);
}

// Both integer overloads end in the double one, which leaves a single path into setAttrNum.
int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    return SetCtrlAttribute(panel, control, attribute, double(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, unsigned int value)
{
    return SetCtrlAttribute(panel, control, attribute, double(value));
}

int SetCtrlAttribute(int, int control, int attribute, double value)
{
    Ctrl *c = ctrl(control);
    return c ? setAttrNum(*c, attribute, value) : -1;
}

// Strings reach a separate set of attributes. A numeric attribute passed as text is refused unless
// a graph accepts it.
int SetCtrlAttribute(int, int control, int attribute, const char *value)
{
    Ctrl *c = ctrl(control);
    return (c && value) ? setAttrText(*c, attribute, qs(value)) : -1;
}

// Fractions are rounded, so a slider maximum of 2.5 reads as 3 here; the double overload returns
// 2.5.
int GetCtrlAttribute(int, int control, int attribute, int *value)
{
    const Ctrl *c = ctrl(control);
    double v = 0;
    if (!c || !value || getAttrNum(*c, attribute, &v) < 0) return -1;
    *value = int(std::lround(v));
    return 0;
}

int GetCtrlAttribute(int, int control, int attribute, double *value)
{
    const Ctrl *c = ctrl(control);
    return (c && value) ? getAttrNum(*c, attribute, value) : -1;
}

int GetCtrlAttribute(int, int control, int attribute, char *value, int size)
{
    Ctrl *c = ctrl(control);
    QString s;
    if (!c || !value || getAttrText(*c, attribute, &s) < 0) return -1;
    return copyOut(s, value, size);
}

// Each output pointer may be null when the caller does not need that value. Positions count from
// the panel, as with ATTR_CTRL_TOP and ATTR_CTRL_LEFT, and height comes before width.
int GetCtrlBoundingRect(int, int control, int *top, int *left, int *height, int *width)
{
    const Ctrl *c = ctrl(control);
    if (!c) return -1;
    const QRect r = rectInPanel(*c);
    if (top) *top = r.top();
    if (left) *left = r.left();
    if (height) *height = r.height();
    if (width) *width = r.width();
    return 0;
}

int SetActiveCtrl(int, int control)
{
    Ctrl *c = ctrl(control);
    if (!c) return -1;
    // Success means only that the control exists; a widget that cannot take the focus, such as a
    // disabled one, still gives 0.
    c->w->setFocus(Qt::OtherFocusReason);
    return 0;
}

int NewCtrlTextMsg(int panelHandle, const char *text, int top, int left)
{
    const Panel *p = panel(panelHandle);
    if (!p) return -1;
    auto *l = new QLabel(qs(text), p->w);
    // This mark makes later text and font changes refit the label through fitRunTimeText.
    l->setProperty("runTimeText", true);
    l->move(left, top);
    l->adjustSize();
    // A child added to a panel that is already on screen stays hidden until it is shown
    // explicitly.
    l->show();
    State &s = S();
    Ctrl c;
    c.w = l;
    c.kind = Kind::Label;
    c.panel = panelHandle;
    s.ctrls.push_back(std::move(c));
    // The handle is the position of the entry just added: with 12 entries after the push it is 11.
    // Erasing an earlier entry would shift the handles callers already hold.
    const int id = int(s.ctrls.size()) - 1;
    // Gives the way back from the widget to its handle.
    s.ctrlOf.insert(l, id);
    watchWidget(l);
    return id;
}
