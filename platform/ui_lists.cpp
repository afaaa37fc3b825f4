// List controls: ring items (with the extra item for a value a list lacks),
// text boxes, the string combo box and the picture control.
#include "ui_internal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace lcxui {
// Fills and reads combo boxes, text boxes and picture labels for the program, which knows them by
// control id. Each public function turns the id into a widget of the class it needs and returns -1
// when that fails. The ring functions that alter items go through comboToChange, which also raises
// the control's stamp, while the Combo_ functions share the same insert and delete helpers but
// leave the stamp alone. Edits of items and text run inside a Quiet scope, so the signals they
// cause count as the program's own.
void appendToTextBox(QPlainTextEdit *te, const QString &text);

// An item without data counts by position: at index 2 it has the value 2, but with data 50 it has
// the value 50 wherever it stands.
int ringValueAt(const QComboBox *cb, int i)
{
    const QVariant d = cb->itemData(i);
    return d.isValid() ? d.toInt() : i;
}

void removeExtraRingItems(QComboBox *cb, int keepValue)
{
    // Runs from the end, because a removal moves the later items down and a forward loop would
    // skip one.
    for (int i = cb->count() - 1; i >= 0; --i)
        if (cb->itemData(i, kExtraItemRole).toBool() && ringValueAt(cb, i) != keepValue) cb->removeItem(i);
}

int addExtraRingItem(QComboBox *cb, int value)
{
    // Goes last, so the indexes of the items already there stay valid; the value is stored as data
    // because the position would not give it.
    cb->addItem(QStringLiteral("%1 (set in sensor)").arg(value), value);
    const int i = cb->count() - 1;
    // removeExtraRingItems finds the item by this mark alone.
    cb->setItemData(i, true, kExtraItemRole);
    return i;
}

namespace {

QComboBox *combo(int control)
{
    const Ctrl *c = ctrl(control);
    // The cast gives null for a widget that is gone as well as for one of another class, so
    // callers need a single test.
    return c ? qobject_cast<QComboBox *>(c->w) : nullptr;
}

// Changing a list's items changes what its value means.
QComboBox *comboToChange(int control)
{
    Ctrl *c = ctrl(control);
    QComboBox *cb = c ? qobject_cast<QComboBox *>(c->w) : nullptr;
    if (cb) ++c->stamp;
    return cb;
}

QPlainTextEdit *textBox(int control)
{
    const Ctrl *c = ctrl(control);
    return c ? qobject_cast<QPlainTextEdit *>(c->w) : nullptr;
}

// Inserting into or deleting from an editable combo box moves its current
// item and with it the text being edited; the history must not do that.
struct KeepEditText {
    QComboBox *cb;
    QString text;
    explicit KeepEditText(QComboBox *c) : cb(c), text(c->isEditable() ? c->currentText() : QString()) {}
    ~KeepEditText()
    {
        if (cb->isEditable()) cb->setEditText(text);
    }
};

int insertItem(QComboBox *cb, int index, const QString &label, const QVariant &data)
{
    // Both -1 and the item count append: with 4 items, -1 and 4 add at the end and 5 is refused.
    if (index < -1 || index > cb->count()) return -1;
    Quiet q;
    // Declared after q and so destroyed before it: the edit text is put back while the quiet count
    // is still raised.
    KeepEditText keep(cb);
    cb->insertItem(index < 0 ? cb->count() : index, label, data);
    return 0;
}

int deleteItems(QComboBox *cb, int index, int count)
{
    if (index < 0 || index >= cb->count() || count < -1) return -1;
    // A count of -1 means up to the end, and larger counts are cut: with 5 items, index 3 and
    // count 10 remove 2. A count of 0 removes nothing and still succeeds.
    const int n = count < 0 ? cb->count() - index : qMin(count, cb->count() - index);
    Quiet q;
    KeepEditText keep(cb);
    // The index stays the same because the next item moves into the gap.
    for (int i = 0; i < n; ++i) cb->removeItem(index);
    return 0;
}

}  // namespace
}  // namespace lcxui

using namespace lcxui;

int InsertListItem(int, int control, int index, const char *label, int value)
{
    QComboBox *cb = comboToChange(control);
    return cb ? insertItem(cb, index, qs(label), value) : -1;
}

int DeleteListItem(int, int control, int index, int count)
{
    QComboBox *cb = comboToChange(control);
    return cb ? deleteItems(cb, index, count) : -1;
}

int ClearListCtrl(int, int control)
{
    QComboBox *cb = comboToChange(control);
    if (!cb) return -1;
    Quiet q;
    cb->clear();
    return 0;
}

int GetNumListItems(int, int control, int *count)
{
    QComboBox *cb = combo(control);
    if (!cb || !count) return -1;
    *count = cb->count();
    return 0;
}

int GetLabelFromIndex(int, int control, int index, char *label, int size)
{
    QComboBox *cb = combo(control);
    if (!cb || index < 0 || index >= cb->count()) return -1;
    return copyOut(cb->itemText(index), label, size);
}

// A value that no item has is no error: the result is 0 and the index is -1. Among duplicates the
// first item wins.
int GetIndexFromValue(int, int control, int *index, int value)
{
    QComboBox *cb = combo(control);
    if (!cb || !index) return -1;
    *index = -1;
    for (int i = 0; i < cb->count(); ++i) {
        const QVariant d = cb->itemData(i);
        if ((d.isValid() ? d.toInt() : i) == value) {
            *index = i;
            break;
        }
    }
    return 0;
}

int ResetTextBox(int, int control, const char *text)
{
    Ctrl *c = ctrl(control);
    if (!c) return -1;
    Quiet q;
    // The widget's class decides here, not the kind in the record, so one call serves text boxes,
    // line edits and labels.
    if (auto *te = qobject_cast<QPlainTextEdit *>(c->w)) {
        te->clear();
        appendToTextBox(te, qs(text));
        return 0;
    }
    if (auto *le = qobject_cast<QLineEdit *>(c->w)) {
        le->setText(qs(text));
        return 0;
    }
    if (auto *l = qobject_cast<QLabel *>(c->w)) {
        l->setText(qs(text));
        return 0;
    }
    return -1;
}

int ReplaceTextBoxLine(int, int control, int line, const char *text)
{
    QPlainTextEdit *te = textBox(control);
    if (!te || line < 0) return -1;
    Quiet q;
    QTextDocument *doc = te->document();
    QTextCursor cur(doc);
    if (doc->blockCount() <= line) {
        cur.movePosition(QTextCursor::End);
        cur.insertText(QString(line - doc->blockCount() + 1, QLatin1Char('\n')));
    }
    const QTextBlock b = doc->findBlockByNumber(line);
    cur.setPosition(b.position());
    // A block's length includes its separator; leaving that out of the selection keeps the
    // following line from being joined to this one.
    cur.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    QString t = qs(text);
    // A line feed in the text stays and starts a further line, which moves the later ones down.
    t.remove(QLatin1Char('\r'));
    cur.insertText(t);
    return 0;
}

int GetTextBoxLine(int, int control, int line, char *text, int size)
{
    QPlainTextEdit *te = textBox(control);
    if (!te || line < 0 || line >= te->document()->blockCount()) return -1;
    return copyOut(te->document()->findBlockByNumber(line).text(), text, size);
}

int GetNumTextBoxLines(int, int control, int *count)
{
    QPlainTextEdit *te = textBox(control);
    if (!te || !count) return -1;
    // An empty document still has one block, so it needs its own case to count as 0 lines.
    const QTextDocument *doc = te->document();
    *count = doc->isEmpty() ? 0 : doc->blockCount();
    return 0;
}

int DisplayImageFile(int, int control, const char *path)
{
    const Ctrl *c = ctrl(control);
    auto *l = c ? qobject_cast<QLabel *>(c->w) : nullptr;
    if (!l || !path) return -1;
    QPixmap pm;
    // A failed load returns before the label is touched, so the earlier picture stays.
    if (!pm.load(pathArg(path))) return -1;
    l->setPixmap(pm);
    return 0;
}

int Combo_NewComboBox(int, int control)
{
    QComboBox *cb = combo(control);
    if (!cb) return -1;
    Quiet q;
    // Must come before wireComboEdit, since a combo box has a line edit only while it is editable.
    if (!cb->isEditable()) cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);  // Return keeps the history as the program built it
    QPalette pal = cb->palette();
    pal.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    cb->setPalette(pal);
    // Needs no null test, because combo() has already resolved the same id.
    Ctrl *c = ctrl(control);
    c->kind = Kind::StringCombo;
    wireComboEdit(cb);
    return 0;
}

int Combo_InsertComboItem(int, int control, int index, const char *text)
{
    QComboBox *cb = combo(control);
    // The items carry no data and are found by their text. The edit text is kept across the
    // change, so the control's value stays the same and the stamp need not rise.
    return cb ? insertItem(cb, index, qs(text), QVariant()) : -1;
}

int Combo_DeleteComboItem(int, int control, int index, int count)
{
    QComboBox *cb = combo(control);
    return cb ? deleteItems(cb, index, count) : -1;
}

int Combo_GetIndexFromValue(int, int control, int *index, const char *text)
{
    QComboBox *cb = combo(control);
    if (!cb || !index) return -1;
    *index = cb->findText(qs(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return 0;
}

int Combo_GetValueFromIndex(int, int control, int index, char *text, int size)
{
    QComboBox *cb = combo(control);
    if (!cb || index < 0 || index >= cb->count()) return -1;
    return copyOut(cb->itemText(index), text, size);
}

int Combo_GetItemCount(int, int control, int *count)
{
    QComboBox *cb = combo(control);
    if (!cb || !count) return -1;
    *count = cb->count();
    return 0;
}

int Combo_DiscardComboBox(int, int control)
{
    QComboBox *cb = combo(control);
    if (!cb) return -1;
    Quiet q;
    // Clearing the list takes the current item away; this puts the text being edited back, which
    // ClearListCtrl does not do.
    KeepEditText keep(cb);
    cb->clear();
    return 0;
}
