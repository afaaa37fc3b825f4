// The change-journal window.
#include "journalviewer.h"

#include "ui_internal.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace lcxui;

namespace {

// Shows journal entries in one reusable window whose table can be narrowed to a serial number.
// ShowJournalViewer creates the window on first use and passes it the caller's data; setView
// copies captions and rows into the table and sets the filter's start text. Typing in the field
// runs applyFilter, which hides rows but does not remove them, so clearing the field brings them
// all back.
class JournalWindow : public QWidget {
public:
    JournalWindow()
    {
        setObjectName(QStringLiteral("JOURNALVIEW"));
        resize(1100, 520);
        auto *layout = new QVBoxLayout(this);
        auto *tools = new QHBoxLayout;
        auto *caption = new QLabel(QStringLiteral("SERIAL NUMBER"), this);
        filter_ = new QLineEdit(this);
        filter_->setObjectName(QStringLiteral("JOURNALVIEW_SERIAL"));
        filter_->setAccessibleDescription(QStringLiteral("Shows the entries of this serial number; empty shows all."));
        filter_->setMaximumWidth(140);
        // Links the caption to the field, which also gives assistive tools a name for it.
        caption->setBuddy(filter_);
        count_ = new QLabel(this);
        count_->setObjectName(QStringLiteral("JOURNALVIEW_COUNT"));
        tools->addWidget(caption);
        tools->addWidget(filter_);
        tools->addSpacing(12);
        tools->addWidget(count_);
        tools->addStretch(1);
        layout->addLayout(tools);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("JOURNALVIEW_MESSAGE"));
        message_->setWordWrap(true);
        layout->addWidget(message_);
        table_ = new QTableWidget(this);
        table_->setObjectName(QStringLiteral("JOURNALVIEW_TABLE"));
        table_->setAccessibleName(QStringLiteral("CHANGE JOURNAL"));
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->verticalHeader()->setVisible(false);
        table_->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table_, 1);
        QObject::connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    }

    void setView(const JournalView &v)
    {
        setWindowTitle(QString::fromUtf8(v.title));
        // Must be set before applyFilter runs at the end, which reads this column.
        serialColumn_ = v.serialColumn;
        table_->clear();
        table_->setColumnCount((int)v.columns.size());
        QStringList captions;
        for (const std::string &c : v.columns) captions << QString::fromStdString(c);
        table_->setHorizontalHeaderLabels(captions);
        table_->setRowCount((int)v.rows.size());
        for (int r = 0; r < (int)v.rows.size(); r++)
            for (int c = 0; c < (int)v.rows[r].size(); c++)
                table_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(v.rows[r][c])));
        table_->resizeColumnsToContents();
        message_->setText(v.message ? QString::fromUtf8(v.message) : QString());
        message_->setVisible(v.message && v.message[0]);
        // Setting the text would otherwise run applyFilter through textChanged. The direct call
        // below is needed in any case, because an unchanged text sends no signal.
        const QSignalBlocker block(filter_);
        filter_->setText(QString::fromUtf8(v.serial ? v.serial : ""));
        applyFilter();
    }

private:
    // Matches the whole serial number, not a part: "12" does not show "123". Blanks around the
    // typed text are ignored.
    void applyFilter()
    {
        const QString serial = filter_->text().trimmed();
        int shown = 0;
        for (int r = 0; r < table_->rowCount(); r++) {
            // Null when the row has no cell in this column; such a row shows only while the filter
            // is empty.
            const QTableWidgetItem *item = table_->item(r, serialColumn_);
            const bool show = serial.isEmpty() || (item && item->text() == serial);
            // Set for each row in both directions, so nothing stays hidden from an earlier filter
            // or view.
            table_->setRowHidden(r, !show);
            shown += show;
        }
        count_->setText(QStringLiteral("%1 of %2 entries").arg(shown).arg(table_->rowCount()));
    }

    QLineEdit *filter_;
    QLabel *count_, *message_;
    QTableWidget *table_;
    int serialColumn_ = 0;
};

// Becomes null by itself when the window is deleted, so the checks on it stay valid.
QPointer<JournalWindow> g_window;

}  // namespace

int ShowJournalViewer(const JournalView *view)
{
    if (!appReady() || !view) return -1;
    // Closing the window only hides it, so a later call finds it here and refills it.
    if (!g_window) {
        g_window = new JournalWindow;
        // A top-level window is not deleted with the application object.
        qAddPostRoutine([] { delete g_window.data(); });
    }
    g_window->setView(*view);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return 0;
}

// Null until ShowJournalViewer has created the window.
void *JournalViewerWindow(void) { return g_window.data(); }
