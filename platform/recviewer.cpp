// The recorded-series viewer window: the chart with zoom and pan, the file's
// header values beside it and the statistics line of the shown range.
#include "recviewer.h"

#include "ui_internal.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lcxui;

namespace {

// Every change of the shown time range ends in rangeChanged, which refits the value axis and asks
// the caller's callback for the statistics text. Buttons, keys and the plot's own drag and wheel
// only move the time axis; its signal does the rest. setSeries replaces the samples, and values()
// picks the pixel or millimetre array that matches them index by index.
class Viewer : public QWidget {
public:
    Viewer()
    {
        setObjectName(QStringLiteral("RECVIEW"));
        // Closing only hides the window, so the next series reuses it with the chosen unit still
        // set.
        setAttribute(Qt::WA_DeleteOnClose, false);
        resize(900, 560);

        auto *outer = new QHBoxLayout(this);
        auto *left = new QVBoxLayout;
        outer->addLayout(left, 3);

        auto *tools = new QHBoxLayout;
        auto *unitCaption = new QLabel(QStringLiteral("UNIT"), this);
        unit_ = new QComboBox(this);
        unit_->setObjectName(QStringLiteral("RECVIEW_UNIT"));
        unit_->addItem(QStringLiteral("PIXEL"));
        unit_->addItem(QStringLiteral("MM"));
        unitCaption->setBuddy(unit_);
        tools->addWidget(unitCaption);
        tools->addWidget(unit_);
        tools->addSpacing(12);
        // The key sequence given here only appears in the tooltip; keyPressEvent does the actual
        // key handling, so change both together.
        addButton(tools, QStringLiteral("ZOOM IN"), QKeySequence(Qt::Key_Plus), QStringLiteral("RECVIEW_ZOOMIN"),
                  [this] { zoom(0.5); });
        addButton(tools, QStringLiteral("ZOOM OUT"), QKeySequence(Qt::Key_Minus), QStringLiteral("RECVIEW_ZOOMOUT"),
                  [this] { zoom(2.0); });
        addButton(tools, QStringLiteral("<<"), QKeySequence(Qt::CTRL | Qt::Key_Left), QStringLiteral("RECVIEW_PANLEFT"),
                  [this] { pan(-0.25); }, QStringLiteral("PAN LEFT"));
        addButton(tools, QStringLiteral(">>"), QKeySequence(Qt::CTRL | Qt::Key_Right), QStringLiteral("RECVIEW_PANRIGHT"),
                  [this] { pan(0.25); }, QStringLiteral("PAN RIGHT"));
        addButton(tools, QStringLiteral("FULL RANGE"), QKeySequence(Qt::Key_Home), QStringLiteral("RECVIEW_FULL"),
                  [this] { fullRange(); });
        tools->addStretch(1);
        left->addLayout(tools);

        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("RECVIEW_MESSAGE"));
        message_->setWordWrap(true);
        message_->setStyleSheet(QStringLiteral("QLabel { border: 2px solid black; padding: 3px; font-weight: bold; }"));
        left->addWidget(message_);

        plot_ = new QCustomPlot(this);
        plot_->setObjectName(QStringLiteral("RECVIEW_CHART"));
        plot_->setAccessibleName(QStringLiteral("CHART"));
        plot_->setAccessibleDescription(
            QStringLiteral("Measured value over time. Arrow keys pan, + and - zoom, Home shows everything."));
        plot_->setFocusPolicy(Qt::StrongFocus);
        plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        // Mouse drag and wheel act on time only, since rangeChanged sets the value axis itself and
        // would overwrite a vertical change.
        plot_->axisRect()->setRangeDrag(Qt::Horizontal);
        plot_->axisRect()->setRangeZoom(Qt::Horizontal);
        plot_->xAxis->setLabel(QStringLiteral("TIME [s]"));
        graph_ = plot_->addGraph();
        graph_->setPen(QPen(QColor(0xFF, 0, 0), 1));
        plot_->installEventFilter(this);
        left->addWidget(plot_, 1);

        auto *statsRow = new QHBoxLayout;
        auto *statsCaption = new QLabel(QStringLiteral("SHOWN RANGE:"), this);
        stats_ = new QLabel(this);
        stats_->setObjectName(QStringLiteral("RECVIEW_STATS"));
        stats_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        statsCaption->setBuddy(stats_);
        statsRow->addWidget(statsCaption);
        statsRow->addWidget(stats_, 1);
        left->addLayout(statsRow);

        auto *right = new QVBoxLayout;
        auto *headerCaption = new QLabel(QStringLiteral("HEADER"), this);
        header_ = new QPlainTextEdit(this);
        header_->setObjectName(QStringLiteral("RECVIEW_HEADER"));
        header_->setReadOnly(true);
        header_->setAccessibleName(QStringLiteral("HEADER"));
        header_->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Header lines are "caption\tvalue", so one wide tab stop lines the values up in a column.
        header_->setTabStopDistance(QFontMetricsF(header_->font()).horizontalAdvance(QLatin1Char('x')) * 26);
        headerCaption->setBuddy(header_);
        right->addWidget(headerCaption);
        right->addWidget(header_, 1);
        outer->addLayout(right, 2);

        // Connected only after the widgets exist, because both handlers use the plot, the unit box
        // and the statistics label. Filling the unit box above already changed its index, with
        // nothing listening yet.
        connect(plot_->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
                [this](const QCPRange &r) { rangeChanged(r); });
        connect(unit_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { showUnit(); });
        auto *close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    void setSeries(const RecViewSeries &s)
    {
        const int n = std::max(0, s.count);
        // The samples are copied, so the caller may release its arrays afterwards. The
        // describeRange pointer is kept and called on later zooms and unit changes, so it must
        // stay usable as long as the window can be operated.
        t_.assign(s.t, s.t + n);
        pixels_.assign(s.pixels, s.pixels + n);
        mm_.assign(s.mm, s.mm + n);
        describe_ = s.describeRange;
        setWindowTitle(qs(s.title));
        header_->setPlainText(qs(s.headerText));
        message_->setText(qs(s.message));
        message_->setVisible(s.message && *s.message);
        // Runs after all arrays and the callback are replaced, since it uses them together. It
        // still works with the previous time range; fullRange then sets the one for the new
        // series.
        showUnit();
        fullRange();
    }

protected:
    // Keys that a control of the window does not use itself arrive here.
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        switch (e->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is the shifted equals key, so zooming in works without Shift.
        case Qt::Key_Equal: zoom(0.5); break;
        case Qt::Key_Minus: zoom(2.0); break;
        case Qt::Key_Home: fullRange(); break;
        case Qt::Key_Left: pan(ctrl ? -0.25 : -0.1); break;
        case Qt::Key_Right: pan(ctrl ? 0.25 : 0.1); break;
        // Returns before accept(), so keys not used here keep their default handling.
        default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
    }

    // Sees keys before the focused chart does. Returning true ends the event there, so an arrow
    // does not pan a second time in keyPressEvent; other keys go on their normal way.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == plot_ && e->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent *>(e)->key()) {
            case Qt::Key_Left: pan(-0.1); return true;
            case Qt::Key_Right: pan(0.1); return true;
            case Qt::Key_Up: zoom(0.5); return true;
            case Qt::Key_Down: zoom(2.0); return true;
            default: break;
            }
        }
        return QWidget::eventFilter(o, e);
    }

private:
    template <class F>
    void addButton(QHBoxLayout *row, const QString &text, const QKeySequence &key, const QString &name, F fn,
                   const QString &accessible = QString())
    {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAccessibleName(accessible.isEmpty() ? text : accessible);
        b->setToolTip(QStringLiteral("%1 (%2)").arg(accessible.isEmpty() ? text : accessible,
                                                    key.toString(QKeySequence::NativeText)));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        row->addWidget(b);
    }

    double tMin() const { return t_.empty() ? 0.0 : t_.front(); }
    // At least one second wide, because the axis refuses an empty range: a single sample at 0
    // gives 0 to 1, and so does an empty series.
    double tMax() const { return t_.empty() ? 1.0 : std::max(t_.back(), t_.front() + 1.0); }

    void fullRange()
    {
        plot_->xAxis->setRange(tMin(), tMax());
        // Called directly because setRange emits no signal when the range stays the same, as when
        // a new series spans the same time as the last.
        rangeChanged(plot_->xAxis->range());
        plot_->replot();
    }

    void zoom(double factor)
    {
        const QCPRange r = plot_->xAxis->range();
        // Keeps the centre: 0 to 100 s with factor 0.5 gives half = 25, so 25 to 75 s. The lower
        // limit stops repeated zooming in at a 2 ms window.
        const double half = std::max(r.size() * factor / 2, 1e-3);
        plot_->xAxis->setRange(r.center() - half, r.center() + half);
        plot_->replot();
    }

    void pan(double fraction)
    {
        const QCPRange r = plot_->xAxis->range();
        // Shifts by a share of the visible width, so 25 to 75 s with 0.25 becomes 37.5 to 87.5 s.
        // It does not stop at the ends of the series.
        plot_->xAxis->setRange(r.lower + r.size() * fraction, r.upper + r.size() * fraction);
        plot_->replot();
    }

    // Index 1 is MM by the order in which the items were added; the callback receives the same
    // index as its unit.
    const std::vector<double> &values() const { return unit_->currentIndex() == 1 ? mm_ : pixels_; }

    void showUnit()
    {
        const std::vector<double> &v = values();
        QVector<double> keys(t_.begin(), t_.end()), vals(v.begin(), v.end());
        // The last argument says the keys are already sorted, which relies on the caller's times
        // rising.
        graph_->setData(keys, vals, true);
        plot_->yAxis->setLabel(unit_->currentIndex() == 1 ? QStringLiteral("M-VAL [mm]")
                                                          : QStringLiteral("M-VALUE [pixel]"));
        // A new unit leaves the time range alone, so no signal comes to refresh the statistics and
        // value axis.
        rangeChanged(plot_->xAxis->range());
        plot_->replot();
    }

    // The samples inside the shown time range: their statistics, and the
    // value axis fitted to them.
    void rangeChanged(const QCPRange &r)
    {
        // Both ends count as inside: times 0, 1, 2, 3, 4 with range 1 to 3 give first = 1 and n =
        // 3. The binary search needs rising times.
        const auto lo = std::lower_bound(t_.begin(), t_.end(), r.lower);
        const auto hi = std::upper_bound(t_.begin(), t_.end(), r.upper);
        const int first = int(lo - t_.begin());
        const int n = std::max(0, int(hi - lo));
        char text[512] = "";
        // Also called with n = 0 when no sample is in view, so the callback must cope with that.
        // Text it leaves unwritten shows as blank.
        if (describe_) describe_(first, n, unit_->currentIndex(), text, sizeof text);
        stats_->setText(qs(text));
        // With nothing in view there is no minimum to read, so the value axis stays as it was.
        if (n > 0) {
            const std::vector<double> &v = values();
            const auto mm = std::minmax_element(v.begin() + first, v.begin() + first + n);
            double lo2 = *mm.first, hi2 = *mm.second;
            // Pixel values 100 to 200 get a margin of 8, so the axis runs from 92 to 208. The
            // fixed minimum keeps a flat line from producing an axis of no height.
            const double margin = std::max((hi2 - lo2) * 0.08, unit_->currentIndex() == 1 ? 0.05 : 1.0);
            plot_->yAxis->setRange(lo2 - margin, hi2 + margin);
        }
    }

    QComboBox *unit_;
    QLabel *message_;
    QCustomPlot *plot_;
    QCPGraph *graph_;
    QLabel *stats_;
    QPlainTextEdit *header_;
    std::vector<double> t_, pixels_, mm_;
    void (*describe_)(int, int, int, char *, int) = nullptr;
};

// Turns null by itself when the window is destroyed, so the functions below can test it.
QPointer<Viewer> g_viewer;

}  // namespace

// A count of 0 is accepted and shows an empty chart. The window is created on the first successful
// call and reused after that.
int ShowRecordViewer(const RecViewSeries *series)
{
    if (!appReady() || !series || series->count < 0) return -1;
    if (!g_viewer) {
        g_viewer = new Viewer;
        // A top-level window is not deleted with the application object.
        qAddPostRoutine([] { delete g_viewer.data(); });
    }
    g_viewer->setSeries(*series);
    g_viewer->show();
    g_viewer->raise();
    g_viewer->activateWindow();
    return 0;
}

// Returns -1 only when no window exists; hiding one already hidden succeeds, and its series is
// kept.
int HideRecordViewer(void)
{
    if (!g_viewer) return -1;
    g_viewer->hide();
    return 0;
}

void *RecordViewerWindow(void)
{
    return g_viewer.data();
}
