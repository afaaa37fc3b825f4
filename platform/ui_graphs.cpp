// Graphs and strip charts on QCustomPlot: plots, traces, cursors, axis scaling.
// The loops redraw every cycle, so a deleted plot is hidden and reused by the next.
#include "ui_internal.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lcxui {
namespace {

// Draws curves, rectangles, cursors and strip charts on a QCustomPlot, with one state object per
// widget that keeps handles, histories and redraw timing. A drawing call finds that state through
// its control number, writes straight into the plot's graphs or items, and then asks for a redraw
// instead of painting itself. Requests pass through a rate limiter and end either in a whole
// replot or in a redraw of just the curve and cursor layers. The state must exist before a control
// call can work, and strip chart calls are refused on a plain graph.
constexpr int kMaxTraces = 64;
constexpr int kMaxPointsPerScreen = 100000;
const char *const kStateName = "_lcxGraphState";
// One token is regained every 20 ms, and up to four can be saved up for a burst.
constexpr double kReplotsPerSecond = 50;
constexpr double kReplotBurst = 4;

// The constructor picks from these with t % 6, so the divisor must follow the number of entries:
// the seventh trace is red again.
const QColor kTraceDefaults[] = {QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x00, 0x00, 0xFF),
                                 QColor(0x00, 0x00, 0x00), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0x80, 0x80)};

// A vertical axis label longer than its axis is drawn smaller, down to a
// limit, rather than cut off; base is the label's own font.
void fitAxisLabel(QCPAxis *a, const QFont &base)
{
    const int room = a->axisRect()->height() - 4;
    QFont f = base;
    if (!a->label().isEmpty() && room > 0) {
        const double need = QFontMetricsF(base).horizontalAdvance(a->label());
        if (need > room) f.setPointSizeF(std::max(6.0, base.pointSizeF() * room / need));
    }
    // Runs before every whole replot, so the font is set only when it really differs.
    if (a->labelFont() != f) a->setLabelFont(f);
}

// Belongs to its plot as a child object and dies with it. Changes are written to the plot right
// away; only the painting is put off, through queueReplot and replotNow.
class GraphState : public QObject {
public:
    // Holds either a graph or a rectangle, never both. With used false the object is hidden but
    // kept, waiting for freePlot to hand it out again.
    struct Plot {
        QCPGraph *graph = nullptr;
        QCPItemRect *rect = nullptr;
        bool used = false;
    };
    // hist is the master copy, and writeTrace copies its first n values to the graph. The graph
    // pointer stays null until applyTraces first needs the trace.
    struct Trace {
        QCPGraph *graph = nullptr;
        std::vector<double> hist;  // last points, oldest first, capacity = points per screen
        int n = 0;
        QColor color;
        bool visible = true;
    };

    explicit GraphState(QCustomPlot *p) : QObject(p), plot(p)
    {
        setObjectName(QLatin1String(kStateName));
        // Read once, here: the property has to be on the widget before its state is created, since
        // a later change is not noticed.
        strip = p->property("stripchart").toBool();
        p->setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
        p->setPlottingHint(QCP::phFastPolylines, true);  // fat curves redrawn every cycle
        // Sits directly above the main layer, so cursors are painted over the curves.
        p->addLayer(QStringLiteral("lcxcursor"), p->layer(QStringLiteral("main")), QCustomPlot::limAbove);
        // Curves, rectangles and cursors have buffers of their own: when only
        // they change, they alone are drawn again, not the axes, grid and labels.
        mainLayer = p->layer(QStringLiteral("main"));
        cursorLayer = p->layer(QStringLiteral("lcxcursor"));
        mainLayer->setMode(QCPLayer::lmBuffered);
        cursorLayer->setMode(QCPLayer::lmBuffered);
        // The overlay (a selection rectangle, never used here) shares the
        // axes' buffer: one buffer less to blend into every paint.
        if (QCPLayer *overlay = p->layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmLogical);
        replotTimer.setSingleShot(true);
        // Passes false because the wait itself changes nothing; a whole replot asked for earlier
        // is still remembered in fullNeeded.
        connect(&replotTimer, &QTimer::timeout, this, [this] { queueReplot(false); });
        connect(p, &QCustomPlot::beforeReplot, this, [this] {
            // The true limits rescaling to visible plottables, so deleted plots, which are only
            // hidden, do not stretch the axis. Rectangles and cursors are items and do not count
            // either.
            if (autoX) plot->xAxis->rescale(true);
            if (autoY) plot->yAxis->rescale(true);
        });
        // Taken after the replot, so the stored key holds the ranges that autoscaling has just
        // chosen. Redrawing single layers leaves it alone.
        connect(p, &QCustomPlot::afterReplot, this, [this] {
            drawnFrame = frameKey();
            fullNeeded = false;
        });
        if (strip) {
            traces.resize(kMaxTraces);
            for (int t = 0; t < kMaxTraces; ++t) traces[size_t(t)].color = kTraceDefaults[t % 6];
            // Gives each trace its buffer and sets the x range; it must come before any data is
            // written, as PlotStripChart indexes hist without growing it.
            setPointsPerScreen(100);
            applyTraces();
        }
        // A graph only a bar high has no room for value labels on its y axis.
        if (p->property("yTickLabels").isValid()) p->yAxis->setTickLabels(p->property("yTickLabels").toBool());
        // The label font is captured now, before any shrinking, and serves as the full size from
        // then on.
        connect(p, &QCustomPlot::beforeReplot, this, [this, base = p->yAxis->labelFont()] {
            fitAxisLabel(plot->yAxis, base);
        });
    }

    // An acquisition loop changes the data thousands of times a second: then
    // the graph is redrawn kReplotsPerSecond times a second, with the data of
    // that moment. Occasional changes are drawn at once (in the next event
    // pass): a few replots in a row are allowed before the rate applies.
    // full: something besides curves, rectangles and cursors changed.
    void queueReplot(bool full = true)
    {
        // Recorded before the early return, so a change made while paused or waiting still gets
        // its whole replot later.
        if (full) fullNeeded = true;
        // A queued redraw or a running timer will pick up the newest data anyway, so further
        // requests cost nothing.
        if (paused || replotQueued || replotTimer.isActive()) return;
        const double now = clock.isValid() ? clock.nsecsElapsed() / 1e9 : 0.0;
        if (!clock.isValid()) clock.start();
        // Refill by elapsed time, capped at the burst: after 30 ms an empty bucket holds 1.5
        // tokens, and from 80 ms on it holds 4.
        tokens = std::min(kReplotBurst, tokens + (now - lastRefill) * kReplotsPerSecond);
        lastRefill = now;
        if (tokens >= 1.0) {
            tokens -= 1.0;
            replotQueued = true;
            queuedReplots().push_back(this);
            // Being queued, the call lets all changes made before the next event pass share one
            // redraw. Qt drops it if this object is deleted first.
            QMetaObject::invokeMethod(this, [this] { replotNow(); }, Qt::QueuedConnection);
        } else {
            // Waits just until a whole token is there: with 0.25 left that is 0.75 * 1000 / 50 =
            // 15 ms. Rounding up keeps the timer from firing a fraction too early.
            replotTimer.start(int(std::ceil((1.0 - tokens) * 1000.0 / kReplotsPerSecond)));
        }
    }

    // What the axes, grid and labels are drawn from besides the data.
    struct AxisLook {
        QCPRange range;
        QString label;
        QString format;
        int precision = 0;
        bool visible = false, tickLabels = false, grid = false;
        bool operator==(const AxisLook &o) const
        {
            return range.lower == o.range.lower && range.upper == o.range.upper && label == o.label &&
                   format == o.format && precision == o.precision && visible == o.visible &&
                   tickLabels == o.tickLabels && grid == o.grid;
        }
    };
    struct FrameLook {
        AxisLook axes[4];
        QSize size;
        qint64 background = 0;
        bool operator==(const FrameLook &o) const
        {
            return std::equal(axes, axes + 4, o.axes) && size == o.size && background == o.background;
        }
    };
    FrameLook frameKey() const
    {
        FrameLook k;
        QCPAxis *const all[4] = {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2};
        for (int i = 0; i < 4; ++i) {
            const QCPAxis *a = all[i];
            // A missing axis keeps the default entry, which compares equal from one frame to the
            // next.
            if (!a) continue;
            k.axes[i] = {a->range(), a->label(), a->numberFormat(), a->numberPrecision(),
                         a->visible(), a->tickLabels(), a->grid()->visible()};
        }
        k.size = plot->size();
        // The cache key changes when the pixmap does, which spares comparing the pictures.
        k.background = plot->background().cacheKey();
        return k;
    }

    // Graphs with a redraw queued, for a display served before the event
    // pass comes (runQueuedReplots).
    static std::vector<QPointer<GraphState>> &queuedReplots()
    {
        static std::vector<QPointer<GraphState>> q;
        return q;
    }

    void replotNow()
    {
        if (!replotQueued) return;  // done already, by runQueuedReplots
        replotQueued = false;
        auto &q = queuedReplots();
        // Leaves the shared list before drawing, so a request made during the replot can enter it
        // afresh.
        q.erase(std::remove(q.begin(), q.end(), this), q.end());
        // The light path is right only if the axes would come out as last drawn. Autoscaling
        // always takes the whole replot, because the new ranges are computed in beforeReplot, too
        // late for this comparison.
        if (fullNeeded || autoX || autoY || !(frameKey() == drawnFrame)) {
            plot->replot(QCustomPlot::rpRefreshHint);
            return;
        }
        mainLayer->replot();  // a whole replot instead when the buffers are new
        cursorLayer->replot();
    }

    // Returns an index into plots, reusing the first hidden entry of the wanted kind. Adding an
    // entry may move the vector, so callers take their reference only afterwards. A reused object
    // still has its old data and look, which the caller must overwrite.
    int freePlot(bool wantRect)
    {
        for (size_t i = 0; i < plots.size(); ++i) {
            const Plot &p = plots[i];
            if (!p.used && (wantRect ? p.rect != nullptr : p.graph != nullptr)) return int(i);
        }
        Plot p;
        if (wantRect) {
            p.rect = new QCPItemRect(plot);
        } else {
            p.graph = plot->addGraph();
            p.graph->setAdaptiveSampling(true);
        }
        plots.push_back(p);
        return int(plots.size()) - 1;
    }

    void hidePlot(Plot &p)
    {
        p.used = false;
        if (p.graph) p.graph->setVisible(false);
        if (p.rect) p.rect->setVisible(false);
    }

    void setPointsPerScreen(int n)
    {
        pps = n;
        for (Trace &t : traces) {
            if (t.n > n) {
                // Has to happen before the resize, which cuts off the end, where the newest points
                // are. Going from 80 stored points to 50 moves the last 50 to the front and drops
                // the oldest 30.
                std::memmove(t.hist.data(), t.hist.data() + (t.n - n), sizeof(double) * size_t(n));
                t.n = n;
            }
            t.hist.resize(size_t(n));
            if (t.graph) writeTrace(t);
        }
        // Points are numbered from 0, so 100 of them span 0 to 99; the minimum of 1 keeps the
        // range from being empty.
        plot->xAxis->setRange(0, qMax(1, n - 1));
    }

    void setNumTraces(int n)
    {
        if (n == numTraces) return;  // re-applying the same count keeps the history
        numTraces = n;
        for (Trace &t : traces) {
            // All histories restart together: a new trace beginning at point 0 beside older ones
            // with 80 points would show the same moment at different x positions.
            t.n = 0;
            if (t.graph) t.graph->data()->clear();
        }
        applyTraces();
    }

    // Brings the graphs in line with numTraces and the trace settings. Graphs are created on first
    // need and only hidden when the count drops. Requires traces to have kMaxTraces entries, which
    // is so only on a strip chart.
    void applyTraces()
    {
        for (int i = 0; i < kMaxTraces; ++i) {
            Trace &t = traces[size_t(i)];
            if (i >= numTraces && !t.graph) continue;
            if (!t.graph) t.graph = plot->addGraph();
            if (t.graph->pen().color() != t.color) t.graph->setPen(QPen(t.color, 1));
            t.graph->setVisible(i < numTraces && t.visible);
        }
    }

    void writeTrace(Trace &t);

    QCustomPlot *plot;
    bool strip = false;
    bool refresh = true;
    bool autoX = false;
    bool autoY = false;
    bool paused = false;
    // Entries are never removed, so a handle keeps pointing at the same entry.
    std::vector<Plot> plots;  // plot handle = index + 1
    QCPItemStraightLine *cursorLine[3] = {};
    QCPItemTracer *cursorMark[3] = {};
    double cursorX[3] = {};
    double cursorY[3] = {};
    std::vector<Trace> traces;
    int numTraces = 1;
    int pps = 100;
    QTimer replotTimer;
    QElapsedTimer clock;
    double tokens = kReplotBurst;  // replots allowed now
    double lastRefill = 0;         // seconds on clock
    bool replotQueued = false;
    // Starts true because nothing has been drawn yet that drawnFrame could describe.
    bool fullNeeded = true;
    FrameLook drawnFrame;  // frameKey() of the last whole replot
    QCPLayer *mainLayer = nullptr;
    QCPLayer *cursorLayer = nullptr;
};

// Fills a graph with n points in place when it already holds n (the steady
// state of a redraw loop), so that no buffer is allocated per call.
template <class KeyFn, class ValueFn>
void writeGraph(QCPGraph *g, int n, KeyFn key, ValueFn value)
{
    // This is the graph's own container, not a copy, so writing through it changes the curve
    // directly.
    QSharedPointer<QCPGraphDataContainer> data = g->data();
    bool sorted = true;
    if (data->size() == n) {
        auto it = data->begin();
        double prev = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i, ++it) {
            it->key = key(i);
            it->value = value(i);
            if (it->key < prev) sorted = false;
            prev = it->key;
        }
        // The container must be ordered by key, as its lookups rely on it. Writing in place
        // bypasses its own ordering, so it is restored here, but only if a key ran backwards.
        if (!sorted) data->sort();
        return;
    }
    QVector<QCPGraphData> v(n);
    for (int i = 0; i < n; ++i) {
        v[i].key = key(i);
        v[i].value = value(i);
        if (i && v[i].key < v[i - 1].key) sorted = false;
    }
    // The flag tells the container whether it can skip sorting, so it must be true only for
    // ordered keys.
    data->set(v, sorted);
}

void GraphState::writeTrace(Trace &t)
{
    const double *h = t.hist.data();
    writeGraph(t.graph, t.n, [](int i) { return double(i); }, [h](int i) { return h[i]; });
}

// Returns null for an unknown control or one without graph state. The cast is unchecked: the
// stored object has to come from graphStateOf.
GraphState *stateOf(int control)
{
    const Ctrl *c = ctrl(control);
    return c ? static_cast<GraphState *>(c->graph.data()) : nullptr;
}

template <class T>
void plotArrays(QCPGraph *g, const double *x, const void *y, int n)
{
    const T *yy = static_cast<const T *>(y);
    writeGraph(g, n, [x](int i) { return x[i]; }, [yy](int i) { return double(yy[i]); });
}

// Null for any axis other than the bottom x and left y, which callers report as an error.
QCPAxis *axisOf(GraphState *g, int axis)
{
    if (axis == VAL_XAXIS) return g->plot->xAxis;
    if (axis == VAL_LEFT_YAXIS) return g->plot->yAxis;
    return nullptr;
}

void setPenIfChanged(QCPGraph *g, const QColor &c, int width)
{
    const QPen pen = g->pen();
    if (pen.color() != c || pen.width() != width) g->setPen(QPen(c, width));
}

}  // namespace

void runQueuedReplots()
{
    std::vector<QPointer<GraphState>> q;
    // Swapping first leaves replotNow an empty shared list to erase from, instead of the one being
    // walked. The calls still waiting in the event queue then find replotQueued cleared and
    // return.
    q.swap(GraphState::queuedReplots());
    for (const QPointer<GraphState> &g : q)
        if (g) g->replotNow();
}

QObject *graphStateOf(QWidget *w)
{
    auto *plot = qobject_cast<QCustomPlot *>(w);
    if (!plot) return nullptr;
    // Looked up by object name, as GraphState has no Q_OBJECT for a typed search. Finding it again
    // keeps a plot from getting a second state.
    if (QObject *s = plot->findChild<QObject *>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly)) return s;
    return new GraphState(plot);
}

// Returns 0 or -1. Cases that end in break ask for a whole replot; those returning 0 directly
// changed nothing visible.
int graphSetAttr(Ctrl &c, int attr, double v)
{
    auto *g = static_cast<GraphState *>(c.graph.data());
    if (!g) return -1;
    const int iv = int(std::lround(v));
    switch (attr) {
    case ATTR_XPRECISION:
    case ATTR_YPRECISION: {
        if (iv < 0 || iv > 15) return -1;
        QCPAxis *a = attr == ATTR_XPRECISION ? g->plot->xAxis : g->plot->yAxis;
        if (a->numberPrecision() == iv && a->numberFormat() == QLatin1String("f")) return 0;
        a->setNumberFormat(QStringLiteral("f"));
        a->setNumberPrecision(iv);
        break;
    }
    // Only stores the switch. What was plotted while it was off appears with the next redraw, for
    // instance through RefreshGraph.
    case ATTR_REFRESH_GRAPH: g->refresh = iv != 0; return 0;
    case ATTR_NUM_TRACES:
        if (!g->strip || iv < 1 || iv > kMaxTraces) return -1;
        g->setNumTraces(iv);
        break;
    case ATTR_POINTS_PER_SCREEN:
        if (!g->strip || iv < 2 || iv > kMaxPointsPerScreen) return -1;
        if (iv == g->pps) return 0;
        g->setPointsPerScreen(iv);
        break;
    // Pausing stops queueReplot, not the storing of data; the request after the switch shows on
    // resuming what arrived meanwhile.
    case ATTR_STRIP_CHART_PAUSED: g->paused = iv != 0; break;
    case ATTR_GRID_VISIBLE:
        g->plot->xAxis->grid()->setVisible(iv != 0);
        g->plot->yAxis->grid()->setVisible(iv != 0);
        break;
    default: return -1;
    }
    g->queueReplot();
    return 0;
}

int graphGetAttr(Ctrl &c, int attr, double *v)
{
    auto *g = static_cast<GraphState *>(c.graph.data());
    if (!g) return -1;
    switch (attr) {
    case ATTR_XPRECISION: *v = g->plot->xAxis->numberPrecision(); return 0;
    case ATTR_YPRECISION: *v = g->plot->yAxis->numberPrecision(); return 0;
    case ATTR_REFRESH_GRAPH: *v = g->refresh; return 0;
    // The value is written even for a plain graph, but the -1 marks it as not applicable.
    case ATTR_NUM_TRACES: *v = g->numTraces; return g->strip ? 0 : -1;
    case ATTR_POINTS_PER_SCREEN: *v = g->pps; return g->strip ? 0 : -1;
    case ATTR_STRIP_CHART_PAUSED: *v = g->paused; return 0;
    case ATTR_GRID_VISIBLE: *v = g->plot->xAxis->grid()->visible(); return 0;
    default: return -1;
    }
}

int graphSetText(Ctrl &c, int attr, const QString &s)
{
    auto *g = static_cast<GraphState *>(c.graph.data());
    if (!g || (attr != ATTR_XNAME && attr != ATTR_YNAME)) return -1;
    QCPAxis *a = attr == ATTR_XNAME ? g->plot->xAxis : g->plot->yAxis;
    if (a->label() == s) return 0;
    a->setLabel(s);
    g->queueReplot();
    return 0;
}

int graphGetText(Ctrl &c, int attr, QString *s)
{
    auto *g = static_cast<GraphState *>(c.graph.data());
    if (!g || (attr != ATTR_XNAME && attr != ATTR_YNAME)) return -1;
    *s = (attr == ATTR_XNAME ? g->plot->xAxis : g->plot->yAxis)->label();
    return 0;
}

}  // namespace lcxui

using namespace lcxui;

int PlotXY(int, int control, const double *x, const void *y, int count, int yType, int style, unsigned int color)
{
    GraphState *g = stateOf(control);
    if (!g || !x || !y || count < 1) return -1;
    // Checked before freePlot, so a refused call takes no plot entry.
    if (yType != VAL_DOUBLE && yType != VAL_SHORT_INTEGER && yType != VAL_UNSIGNED_SHORT_INTEGER &&
        yType != VAL_INTEGER)
        return -1;
    const int slot = g->freePlot(false);
    GraphState::Plot &p = g->plots[size_t(slot)];
    setPenIfChanged(p.graph, rgb(color), style == VAL_FAT_LINE ? 3 : 1);
    switch (yType) {
    case VAL_DOUBLE: plotArrays<double>(p.graph, x, y, count); break;
    case VAL_SHORT_INTEGER: plotArrays<qint16>(p.graph, x, y, count); break;
    case VAL_UNSIGNED_SHORT_INTEGER: plotArrays<quint16>(p.graph, x, y, count); break;
    default: plotArrays<qint32>(p.graph, x, y, count); break;
    }
    p.graph->setVisible(true);
    p.used = true;
    if (g->refresh) g->queueReplot(false);
    // Handles start at 1, and a handle freed by DeleteGraphPlot can be given out again for a later
    // plot.
    return slot + 1;
}

int PlotRectangle(int, int control, double x1, double y1, double x2, double y2, unsigned int frameColor,
                  unsigned int fillColor)
{
    GraphState *g = stateOf(control);
    if (!g) return -1;
    const int slot = g->freePlot(true);
    GraphState::Plot &p = g->plots[size_t(slot)];
    QCPItemRect *r = p.rect;
    // Corners may come in any order: the y axis grows upwards, so the top edge takes the larger y.
    r->topLeft->setCoords(qMin(x1, x2), qMax(y1, y2));
    r->bottomRight->setCoords(qMax(x1, x2), qMin(y1, y2));
    const QColor frame = rgb(frameColor), fill = rgb(fillColor);
    if (r->pen().color() != frame) r->setPen(QPen(frame));
    // A new item has an empty brush whose color is black, so comparing colors alone would leave a
    // black fill undrawn.
    if (r->brush().color() != fill || r->brush().style() != Qt::SolidPattern) r->setBrush(QBrush(fill));
    r->setVisible(true);
    p.used = true;
    if (g->refresh) g->queueReplot(false);
    return slot + 1;
}

int DeleteGraphPlot(int, int control, int plotHandle, int drawMode)
{
    GraphState *g = stateOf(control);
    if (!g) return -1;
    // -1 stands for all plots. Otherwise handle 3 means index 2, and a handle already deleted is
    // refused.
    if (plotHandle == -1) {
        for (GraphState::Plot &p : g->plots) g->hidePlot(p);
    } else {
        if (plotHandle < 1 || size_t(plotHandle) > g->plots.size() || !g->plots[size_t(plotHandle) - 1].used)
            return -1;
        g->hidePlot(g->plots[size_t(plotHandle) - 1]);
    }
    // Here the draw mode decides, not the refresh switch; without an immediate draw the plot stays
    // on screen until the next redraw.
    if (drawMode == VAL_IMMEDIATE_DRAW) g->queueReplot(false);
    return 0;
}

int RefreshGraph(int, int control)
{
    GraphState *g = stateOf(control);
    if (!g) return -1;
    g->queueReplot();
    return 0;
}

int SetAxisScalingMode(int, int control, int axis, int mode, double min, double max)
{
    GraphState *g = stateOf(control);
    QCPAxis *a = g ? axisOf(g, axis) : nullptr;
    if (!a) return -1;
    bool &autoFlag = axis == VAL_XAXIS ? g->autoX : g->autoY;
    if (mode == VAL_AUTOSCALE) {
        autoFlag = true;
    } else if (mode == VAL_MANUAL) {
        // Written as a negation so that NaN limits are refused too; the autoscale flag is then
        // also left as it was.
        if (!(max > min)) return -1;  // an empty or inverted range keeps the old one
        autoFlag = false;
        a->setRange(min, max);
    } else {
        return -1;
    }
    if (g->refresh) g->queueReplot(false);  // a new range shows in the frame key
    return 0;
}

int SetGraphCursor(int, int control, int cursor, double x, double y)
{
    GraphState *g = stateOf(control);
    if (!g || cursor < 1 || cursor > 3) return -1;
    const int i = cursor - 1;
    // Line and mark are created together on first use, so testing the line is enough for both.
    if (!g->cursorLine[i]) {
        const QColor col = i == 0 ? QColor(0xFF, 0x00, 0x00) : QColor(0x00, 0x00, 0xFF);
        auto *line = new QCPItemStraightLine(g->plot);
        line->setLayer(QStringLiteral("lcxcursor"));
        line->setPen(QPen(col, 1));
        auto *mark = new QCPItemTracer(g->plot);
        mark->setLayer(QStringLiteral("lcxcursor"));
        mark->setStyle(QCPItemTracer::tsCircle);
        mark->setSize(7);
        mark->setPen(QPen(col, 1));
        mark->setBrush(col);
        g->cursorLine[i] = line;
        g->cursorMark[i] = mark;
    }
    g->cursorX[i] = x;
    g->cursorY[i] = y;
    // Two points with the same x make the endless line vertical; their y values only have to
    // differ.
    g->cursorLine[i]->point1->setCoords(x, 0);
    g->cursorLine[i]->point2->setCoords(x, 1);
    g->cursorMark[i]->position->setCoords(x, y);
    if (g->refresh) g->queueReplot(false);
    return 0;
}

int GetGraphCursor(int, int control, int cursor, double *x, double *y)
{
    GraphState *g = stateOf(control);
    if (!g || cursor < 1 || cursor > 3) return -1;
    // Either pointer may be null if that coordinate is not wanted. A cursor never set reads as 0,
    // 0.
    if (x) *x = g->cursorX[cursor - 1];
    if (y) *y = g->cursorY[cursor - 1];
    return 0;
}

int PlotStripChart(int, int control, const double *values, int count)
{
    GraphState *g = stateOf(control);
    if (!g || !g->strip || !values || count < 0) return -1;
    const int nt = g->numTraces;
    // Values are interleaved, one per trace for each point. With 2 traces, 7 values make 3 points
    // and the last value is ignored; a single value makes none and is an error.
    const int points = count / nt;
    if (points == 0) return count == 0 ? 0 : -1;
    const int keep = qMin(points, g->pps);
    const int first = points - keep;  // older points would scroll out at once
    for (int t = 0; t < nt; ++t) {
        GraphState::Trace &tr = g->traces[size_t(t)];
        // Makes room for the new points: with 100 per screen, 80 stored and 30 arriving, the
        // oldest 10 go and the count ends at 100. So the index below stays within hist.
        const int drop = qMax(0, tr.n + keep - g->pps);
        if (drop > 0) {
            std::memmove(tr.hist.data(), tr.hist.data() + drop, sizeof(double) * size_t(tr.n - drop));
            tr.n -= drop;
        }
        for (int i = first; i < points; ++i) tr.hist[size_t(tr.n++)] = values[size_t(i) * size_t(nt) + size_t(t)];
        g->writeTrace(tr);
    }
    g->queueReplot(false);
    return 0;
}

int ClearStripChart(int, int control)
{
    GraphState *g = stateOf(control);
    if (!g || !g->strip) return -1;
    // Covers unused traces too, whose graph may not exist yet. Buffers keep their size for the
    // next points.
    for (GraphState::Trace &t : g->traces) {
        t.n = 0;
        if (t.graph) t.graph->data()->clear();
    }
    g->queueReplot(false);
    return 0;
}

int SetTraceAttribute(int, int control, int trace, int attribute, int value)
{
    GraphState *g = stateOf(control);
    if (!g || !g->strip || trace < 1 || trace > kMaxTraces) return -1;
    // A trace above the current count is accepted; its color and visibility are kept and take
    // effect once the count reaches it.
    GraphState::Trace &t = g->traces[size_t(trace) - 1];
    if (attribute == ATTR_TRACE_COLOR)
        t.color = rgb(unsigned(value));
    else if (attribute == ATTR_TRACE_VISIBLE)
        t.visible = value != 0;
    else
        return -1;
    g->applyTraces();
    g->queueReplot();
    return 0;
}
