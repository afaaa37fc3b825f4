// Window services beyond the panel resource: the menu bar, the form of text
// fields, the clipboard and graph pictures.
#include "ui_extras.h"

#include "ui_internal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <vector>

using namespace lcxui;

namespace {

// The pointer turns null when the panel deletes its bar, while the record stays. Records are
// appended and not removed, so the handles given out keep their meaning.
struct MenuBarRec {
    QPointer<QMenuBar> bar;
    int panel = 0;
};
struct ItemRec {
    QPointer<QAction> action;
    // Handle of the bar the item was created on; SetMenuItemDimmed checks it.
    int bar = 0;
};

std::vector<MenuBarRec> g_bars;              // index = handle - 1
std::vector<QPointer<QMenu>> g_menus;        // index = id - 1
std::vector<ItemRec> g_items;                // index = id - 1

// Null for a handle out of range and for a bar deleted with its panel.
QMenuBar *barOf(int handle)
{
    if (handle < 1 || size_t(handle) > g_bars.size()) return nullptr;
    return g_bars[size_t(handle) - 1].bar;
}

// Waits while quiet is above 0, as the control and panel deliveries do. The arguments are copied
// into the lambda, so a waiting call does not depend on the action still existing.
void deliverMenu(MenuCallbackPtr cb, int bar, int item, void *data, int panelHandle)
{
    State &s = S();
    if (s.quiet > 0) {
        QTimer::singleShot(0, qApp, [=] { deliverMenu(cb, bar, item, data, panelHandle); });
        return;
    }
    ++s.callbackDepth;
    cb(bar, item, data, panelHandle);
    --s.callbackDepth;
}

}  // namespace

int NewMenuBar(int panelHandle, int top, int left)
{
    Panel *p = panel(panelHandle);
    if (!p) return -1;
    // The panel's widget owns the bar and deletes it with itself.
    auto *bar = new QMenuBar(p->w);
    bar->setObjectName(QStringLiteral("MENUBAR"));
    // Keeps the bar inside the panel on platforms that would otherwise move it to a global menu
    // bar.
    bar->setNativeMenuBar(false);
    bar->setAccessibleName(QStringLiteral("MENU"));
    bar->move(left, top);
    // No layout manages the bar, so it is sized by hand here and again after each new menu.
    bar->resize(bar->sizeHint());
    bar->raise();
    bar->show();
    g_bars.push_back({bar, panelHandle});
    return int(g_bars.size());
}

int NewMenu(int menuBar, const char *name)
{
    QMenuBar *bar = barOf(menuBar);
    if (!bar) return -1;
    QMenu *menu = bar->addMenu(qs(name));
    QString plain = qs(name);
    // Removes the mnemonic mark from the accessible name; the visible title keeps it.
    plain.remove(QLatin1Char('&'));
    menu->setAccessibleName(plain);
    bar->resize(bar->sizeHint());
    g_menus.push_back(menu);
    return int(g_menus.size());
}

int NewMenuItem(int menuBar, int menu, const char *name, const char *shortcut, MenuCallbackPtr callback,
                void *callbackData)
{
    QMenuBar *bar = barOf(menuBar);
    // A menu deleted with its panel leaves a null pointer in its slot, so being in range is not
    // enough.
    if (!bar || menu < 1 || size_t(menu) > g_menus.size() || !g_menus[size_t(menu) - 1]) return -1;
    QMenu *m = g_menus[size_t(menu) - 1];
    QAction *a = m->addAction(qs(name));
    QString plain = qs(name);
    plain.remove(QLatin1Char('&'));
    a->setObjectName(plain);
    if (shortcut && *shortcut) {
        a->setShortcut(QKeySequence(qs(shortcut)));
        a->setShortcutContext(Qt::WindowShortcut);
        // On the window too, so that the key works wherever the focus is in it.
        bar->parentWidget()->addAction(a);
    }
    g_items.push_back({a, menuBar});
    const int id = int(g_items.size());
    // barOf has already checked the handle, so the index is valid.
    const int panelHandle = g_bars[size_t(menuBar) - 1].panel;
    // The action is the context of the connection, which therefore ends with it. An item without a
    // callback is still created and gets an id.
    if (callback)
        QObject::connect(a, &QAction::triggered, a,
                         [=] { deliverMenu(callback, menuBar, id, callbackData, panelHandle); });
    return id;
}

int SetMenuItemDimmed(int menuBar, int menuItem, int dimmed)
{
    if (menuItem < 1 || size_t(menuItem) > g_items.size()) return -1;
    const ItemRec &r = g_items[size_t(menuItem) - 1];
    // The item must belong to the bar named by the caller.
    if (r.bar != menuBar || !r.action) return -1;
    r.action->setEnabled(!dimmed);
    return 0;
}

// Runs the form in its own event loop and returns when it is closed. Arguments it cannot use give
// 0, the same as a cancel, and a cancel leaves values untouched. The fields are children of the
// dialog on the stack and go with it.
int PromptFieldsPopup(const char *title, const char *message, int count, const char *const *captions,
                      char *const *values, int valueSize)
{
    if (!appReady() || count < 0 || !captions || !values || valueSize <= 0) return 0;
    QDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(qs(title));
    auto *outer = new QVBoxLayout(&dlg);
    if (message && *message) {
        auto *msg = new QLabel(qs(message), &dlg);
        msg->setWordWrap(true);
        outer->addWidget(msg);
    }
    auto *form = new QFormLayout;
    outer->addLayout(form);
    std::vector<QLineEdit *> edits;
    for (int i = 0; i < count; ++i) {
        auto *e = new QLineEdit(qs(values[i]), &dlg);
        // One byte is kept for the terminator: a valueSize of 64 allows 63 characters, each a
        // single byte in Latin-1.
        e->setMaxLength(valueSize - 1);
        e->setMinimumWidth(320);
        QString cap = qs(captions[i]);
        cap.remove(QLatin1Char('&'));
        // "&Name:" becomes "Name" for the object and accessible names, while the row shows the
        // caption as given.
        if (cap.endsWith(QLatin1Char(':'))) cap.chop(1);
        e->setObjectName(cap);
        e->setAccessibleName(cap);
        form->addRow(qs(captions[i]), e);
        edits.push_back(e);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    outer->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) return 0;
    // Read while the dialog still exists, since it owns the line edits.
    for (int i = 0; i < count; ++i) copyOut(edits[size_t(i)]->text(), values[i], valueSize);
    return 1;
}

int ClipboardPutText(const char *text)
{
    if (!appReady() || !text) return -1;
    QClipboard *cb = QGuiApplication::clipboard();
    if (!cb) return -1;
    cb->setText(qs(text));
    return 0;
}

int ClipboardGetText(char *text, int size)
{
    if (!appReady() || !text || size <= 0) return -1;
    QClipboard *cb = QGuiApplication::clipboard();
    if (!cb) return -1;
    return copyOut(cb->text(), text, size);
}

// Fails for a control that is not a plot and for an empty path. The path is used as given and not
// joined to the project directory.
int SaveGraphImage(int, int control, const char *path)
{
    const Ctrl *c = ctrl(control);
    auto *plot = c ? qobject_cast<QCustomPlot *>(c->w) : nullptr;
    if (!plot || !path || !*path) return -1;
    return plot->savePng(QFile::decodeName(path), plot->width(), plot->height()) ? 0 : -1;
}
