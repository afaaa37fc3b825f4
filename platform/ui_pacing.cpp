// When the window draws: read-only displays take a value and panels repaint at
// most once a frame; frame calls and ServeDisplayNow put the drawing where the line is busy.
#include "nesting.h"
#include "ui_internal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Frame calls of PostFrameCall: a persistent single-shot timer per slot.
struct FrameCall {
    QPointer<QTimer> timer;  // gone with the application that owned it
    QElapsedTimer last;  // when the slot's call last ran
    void (*fn)(void *) = nullptr;
    void *data = nullptr;
    bool pending = false;
};
constexpr int kFrameSlots = 8;
constexpr qint64 kFrameMs = 16;
FrameCall g_frameCalls[kFrameSlots];

// While a link loop serves the display right after each request it writes
// (ServeDisplayNow), the timers only stand in for it when that does not
// come: then they wait a frame longer, so that the drawing happens while
// the line is busy anyway and not when the next reply has just come in.
QElapsedTimer g_servedAt;
constexpr qint64 kServedRecentlyMs = 100;
bool g_servingDisplay = false;  // the paint pacer lets the served paints pass

bool displayServedByLink() { return g_servedAt.isValid() && g_servedAt.elapsed() < kServedRecentlyMs; }

void runFrameCall(int slot)
{
    FrameCall &f = g_frameCalls[slot];
    if (!f.pending) return;
    f.pending = false;
    if (f.timer) f.timer->stop();
    f.last.start();
    f.fn(f.data);
}

}  // namespace

namespace lcxui {

qint64 displayFallbackDelay(qint64 ms) { return displayServedByLink() ? ms + kFrameMs : ms; }

}  // namespace lcxui

namespace {

// Window repaints at most once per interval. An acquisition loop changes the
// displays in every cycle and handles events between cycles; painting in every
// pass would cost more than the exchange itself. A repaint asked for too early
// is held back and done, with everything that is dirty by then, once the
// interval is over.
class PaintPacer : public QObject {
public:
    static constexpr qint64 kIntervalMs = 16;

    PaintPacer()
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (const QPointer<QWidget> &w : held_)
                if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
            held_.clear();
        });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only the program's own panels: dialogs keep Qt's timing.
        if (e->type() != QEvent::UpdateRequest || !lcxui::S().panelOf.contains(o)) return false;
        if (g_servingDisplay || !last_.isValid() || last_.elapsed() >= kIntervalMs) {
            last_.start();
            held_.removeAll(QPointer<QWidget>(static_cast<QWidget *>(o)));
            return false;
        }
        auto *w = static_cast<QWidget *>(o);
        if (!held_.contains(w)) held_.append(w);
        // The clock reads again here and may have passed the interval meanwhile:
        // a negative interval would not start the timer and leave the held paints.
        if (!timer_.isActive())
            timer_.start(int(lcxui::displayFallbackDelay(std::max<qint64>(0, kIntervalMs - last_.elapsed()))));
        return true;
    }

public:
    // A paint now would come at most kEarlyMs before its time.
    bool due() const { return !last_.isValid() || last_.elapsed() >= kIntervalMs - kEarlyMs; }
    // The held paints are posted again, to be sent at once.
    void releaseHeld()
    {
        if (held_.isEmpty()) return;
        timer_.stop();
        const QList<QPointer<QWidget>> held = held_;
        held_.clear();
        for (const QPointer<QWidget> &w : held)
            if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    static constexpr qint64 kEarlyMs = 2;  // a frame served up to this much early is as good

private:
    QElapsedTimer last_;
    QTimer timer_;
    QList<QPointer<QWidget>> held_;
};

PaintPacer *g_paintPacer = nullptr;

}  // namespace

void lcxui::installPaintPacer()
{
    g_paintPacer = new PaintPacer;
    qApp->installEventFilter(g_paintPacer);
}

namespace lcxui {

namespace {

// Displays that only the program writes: a status line, read-only numbers.
bool deferrable(const Ctrl &c)
{
    QWidget *w = c.w;
    if (!w) return false;
    switch (c.kind) {
    case Kind::Label: return true;
    case Kind::String: return static_cast<QLineEdit *>(w)->isReadOnly();
    case Kind::IntNum:
    case Kind::DblNum: return static_cast<QAbstractSpinBox *>(w)->isReadOnly();
    default: return false;
    }
}

// A measuring loop sets its displays thousands of times a second; laying
// out a new text costs more than the exchange that brought it. So a display
// that has taken a value less than a refresh interval ago keeps the next one
// pending until the interval is over; reading the control gives the pending
// value. A display written now and then (start-up, a button) shows at once.
class DisplayPacer : public QObject {
public:
    static constexpr qint64 kIntervalMs = 16;
    bool enabled = true;

    DisplayPacer()
    {
        clock_.start();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { flush(); });
        ids_.reserve(64);
    }

    // True when the value must wait; the caller then stores it in the control.
    bool defer(int id, Ctrl &c)
    {
        const qint64 now = clock_.elapsed();
        if (c.pending == Ctrl::Pending::None) {
            if (!enabled || c.shownAt < 0 || now - c.shownAt >= kIntervalMs) {
                c.shownAt = now;
                return false;
            }
            ids_.push_back(id);
        }
        if (!timer_.isActive()) timer_.start(int(displayFallbackDelay(kIntervalMs)));
        return true;
    }

    void flush()
    {
        timer_.stop();
        if (ids_.empty()) return;
        const qint64 now = clock_.elapsed();
        std::deque<Ctrl> &all = S().ctrls;
        for (int id : ids_) {
            if (id < 0 || size_t(id) >= all.size()) continue;
            Ctrl &c = all[size_t(id)];
            const Ctrl::Pending kind = c.pending;
            c.pending = Ctrl::Pending::None;
            if (!c.w) continue;
            c.shownAt = now;
            if (kind == Ctrl::Pending::Number)
                setNumber(c, c.pendingNumber, c.pendingIntegral);
            else if (kind == Ctrl::Pending::Text)
                setText(c, c.pendingText);
        }
        ids_.clear();
    }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    std::vector<int> ids_;
};

DisplayPacer &pacer()
{
    static DisplayPacer *p = new DisplayPacer;  // lives as long as the application
    return *p;
}

}  // namespace

int setNumberPaced(int id, Ctrl &c, double v, bool integral)
{
    if (deferrable(c) && pacer().defer(id, c)) {
        c.pending = Ctrl::Pending::Number;
        c.pendingNumber = v;
        c.pendingIntegral = integral;
        return 0;
    }
    c.pending = Ctrl::Pending::None;  // an older pending value must not win later
    return setNumber(c, v, integral);
}

int setTextPaced(int id, Ctrl &c, const QString &t)
{
    if (deferrable(c) && (c.kind == Kind::String || c.kind == Kind::Label) && pacer().defer(id, c)) {
        c.pending = Ctrl::Pending::Text;
        c.pendingText = t;
        return 0;
    }
    c.pending = Ctrl::Pending::None;
    return setText(c, t);
}

namespace {

// What a spin box would show after setValue: bounded, and rounded to its
// decimals the way QDoubleSpinBox rounds.
double pendingAsShownImpl(const Ctrl &c)
{
    const double v = c.pendingNumber;
    if (c.kind == Kind::IntNum) {
        auto *sb = static_cast<QSpinBox *>(c.w.data());
        const double r = double(std::lround(v));
        return sb ? std::min<double>(std::max<double>(r, sb->minimum()), sb->maximum()) : r;
    }
    auto *sb = static_cast<QDoubleSpinBox *>(c.w.data());
    if (!sb) return v;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", sb->decimals(), v);
    const double r = std::strtod(text, nullptr);
    return std::min(std::max(r, sb->minimum()), sb->maximum());
}

}  // namespace

double pendingAsShown(const Ctrl &c) { return pendingAsShownImpl(c); }

void flushPacedDisplays() { pacer().flush(); }

void setDisplayPacing(bool on)
{
    pacer().enabled = on;
    if (!on) pacer().flush();
}

}  // namespace lcxui

void SetDisplayPacing(bool on) { lcxui::setDisplayPacing(on); }

int PostFrameCall(int slot, void (*fn)(void *data), void *data)
{
    if (!fn || slot < 0 || slot >= kFrameSlots || !QCoreApplication::instance()) return -1;
    FrameCall &f = g_frameCalls[slot];
    f.fn = fn;
    f.data = data;
    if (f.pending && f.timer) return 0;
    f.pending = true;
    if (!f.timer) {
        f.timer = new QTimer(QCoreApplication::instance());
        f.timer->setSingleShot(true);
        f.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(f.timer, &QTimer::timeout, f.timer, [slot] { runFrameCall(slot); });
    }
    // The first call after a quiet spell runs in the next event pass.
    const qint64 wait = f.last.isValid() ? std::max<qint64>(0, kFrameMs - f.last.elapsed()) : 0;
    f.timer->start(int(lcxui::displayFallbackDelay(wait)));
    return 0;
}

int ServeDisplayNow(void)
{
    if (!lcxui::appReady()) return 0;
    g_servedAt.start();
    // The values, redraws and paints of a frame go together, once the
    // window may paint again: one serve per frame, not one for each part.
    if (!g_paintPacer || !g_paintPacer->due()) return 0;
    // Whoever the request woke up (a sensor simulator, a driver's thread)
    // may be queued on this processor: it goes first, not after the drawing.
    QThread::yieldCurrentThread();
    bool ran = false;
    for (int i = 0; i < kFrameSlots; ++i) {
        FrameCall &f = g_frameCalls[i];
        if (f.pending && (!f.last.isValid() || f.last.elapsed() >= kFrameMs - PaintPacer::kEarlyMs)) {
            runFrameCall(i);
            ran = true;
        }
    }
    // The graphs' queued redraws, then the window's paints, here and now.
    lcxnest::Scope nested;
    g_paintPacer->releaseHeld();
    lcxui::flushPacedDisplays();
    g_servingDisplay = true;
    lcxui::runQueuedReplots();  // only the display's own work: no other queued calls run here
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    g_servingDisplay = false;
    return ran ? 1 : 0;
}

int FlushFrameCall(int slot)
{
    if (slot < 0 || slot >= kFrameSlots || !g_frameCalls[slot].pending) return 0;
    runFrameCall(slot);
    return 1;
}
