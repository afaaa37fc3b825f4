// Start-up of the toolkit (window or headless), the event loop and its waits,
// idle calls, nesting levels, the quit and the wait cursor.
#include "nesting.h"
#include "system.h"
#include "ui_internal.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

std::vector<QEventLoop *> g_loops;  // running RunUserInterface calls, innermost last
bool g_waitCursor = false;
bool g_quitPending = false;  // QuitUserInterface came before RunUserInterface
int g_quitCode = 0;

struct IdleCall {
    void (*fn)(void *);
    void *data;
};
std::deque<IdleCall> g_idleCalls;
QTimer *g_idleTimer = nullptr;  // looks for the top level while calls wait

// One persistent precise single-shot timer per nesting level of
// WaitForEventOrTimeout: a wait started by a callback inside another wait
// must not disturb the outer deadline.
struct WaitTimer {
    QTimer *timer = nullptr;
    bool fired = false;
};
std::vector<WaitTimer> g_waitTimers;
size_t g_waitDepth = 0;

// The style caches the frames it draws (spin boxes, combo boxes, buttons)
// under a key that includes the palette's cache key, and every setPalette
// makes a new key, even for colours the widget had before. A display that
// turns red and green with the measurement would add a new set of frames
// each time until the pixmap cache is full. So the style draws with one
// stable palette object per set of colours.
class StablePaletteStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override
    {
        if (const auto *sb = qstyleoption_cast<const QStyleOptionSpinBox *>(opt)) {
            QStyleOptionSpinBox o(*sb);
            o.palette = stable(sb->palette);
            QProxyStyle::drawComplexControl(cc, &o, p, w);
        } else if (const auto *cb = qstyleoption_cast<const QStyleOptionComboBox *>(opt)) {
            QStyleOptionComboBox o(*cb);
            o.palette = stable(cb->palette);
            QProxyStyle::drawComplexControl(cc, &o, p, w);
        } else {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
        }
    }

    // The option keeps its own type: a line edit's frame is drawn only from a
    // frame option (a plain copy loses its line width, and the box vanishes).
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        if (opt && (pe == PE_FrameLineEdit || pe == PE_PanelLineEdit)) {
            if (const auto *f = qstyleoption_cast<const QStyleOptionFrame *>(opt)) {
                QStyleOptionFrame o(*f);
                o.palette = stable(f->palette);
                QProxyStyle::drawPrimitive(pe, &o, p, w);
                return;
            }
        } else if (opt && pe == PE_PanelButtonCommand) {
            if (const auto *b = qstyleoption_cast<const QStyleOptionButton *>(opt)) {
                QStyleOptionButton o(*b);
                o.palette = stable(b->palette);
                QProxyStyle::drawPrimitive(pe, &o, p, w);
                return;
            }
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

private:
    const QPalette &stable(const QPalette &pal) const
    {
        for (const QPalette &known : known_)
            if (known == pal) return known;
        if (known_.size() >= 64) known_.erase(known_.begin());  // a bound, never reached in practice
        known_.push_back(pal);
        return known_.back();
    }

    mutable std::vector<QPalette> known_;
};

// Levels of event processing above the one that runs the program's loop:
// pop-ups and other nested loops.
int nestedLoops()
{
    const int base = g_loops.empty() ? 0 : 1;
    const int level = QThread::currentThread()->loopLevel();
    return level > base ? level - base : 0;
}

// Modal pop-ups are answered "no"/"cancel", so that the callbacks waiting
// for them go on.
void cancelPopups()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->isModal()) d->reject();
}

}  // namespace

namespace lcxnest {

void runIdleCalls()
{
    while (!g_idleCalls.empty() && EventNestingLevel() == 0) {
        const IdleCall c = g_idleCalls.front();
        g_idleCalls.pop_front();
        // Runs as a callback: whatever it starts nests above the top level.
        ++lcxui::S().callbackDepth;
        c.fn(c.data);
        --lcxui::S().callbackDepth;
    }
    if (g_idleCalls.empty() && g_idleTimer) g_idleTimer->stop();
}

}  // namespace lcxnest

int PostIdleCall(void (*fn)(void *data), void *data)
{
    if (!fn || !lcxui::appReady()) return -1;
    g_idleCalls.push_back({fn, data});
    if (!g_idleTimer) {
        g_idleTimer = new QTimer(QCoreApplication::instance());
        // Found at the end of the outermost callback at once; the timer is
        // for calls posted from waits outside any callback.
        g_idleTimer->setInterval(10);
        QObject::connect(g_idleTimer, &QTimer::timeout, g_idleTimer, [] { lcxnest::runIdleCalls(); });
    }
    if (!g_idleTimer->isActive()) g_idleTimer->start();
    return 0;
}

int EventNestingLevel(void)
{
    return lcxui::S().callbackDepth + lcxnest::depth + nestedLoops();
}

namespace {

// While the application object is made: Qt's messages are held back, and
// its fatal one (no platform plugin could start, for example because DISPLAY
// names a server that is not there) becomes the one "no display" line and
// exit status 1 instead of Qt's explanation and an abort.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;

void StartupMessage(QtMsgType type, const QMessageLogContext &ctx, const QString &text)
{
    if (type == QtFatalMsg) {
        QByteArray where;
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            const char *value = std::getenv(v);
            if (value && *value) where += (where.isEmpty() ? "" : ", ") + QByteArray(v) + "=" + value;
        }
        std::fprintf(stderr,
                     "No display: the window system cannot be reached (%s); set DISPLAY or WAYLAND_DISPLAY to a "
                     "running one, or QT_QPA_PLATFORM=offscreen.\n",
                     where.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.push_back({type, ctx.file, ctx.function, ctx.category, ctx.line, text});
}

}  // namespace

int InitCVIRTE(int argc, char **argv)
{
    if (QCoreApplication::instance()) return lcxui::appReady() ? 0 : -1;
#if defined(Q_OS_LINUX) || defined(__linux__)
    // QApplication aborts the process when it finds no display.
    const char *d = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY"), *qpa = std::getenv("QT_QPA_PLATFORM");
    if ((!d || !*d) && (!wl || !*wl) && (!qpa || !*qpa)) {
        std::fprintf(stderr, "No display: set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen.\n");
        return -1;
    }
#endif
    static int s_argc = 1;
    static char s_name[] = "Q-VOR-LCX-Pilot";
    static char *s_fallback[] = {s_name, nullptr};
    static char **s_argv = s_fallback;
    if (argc > 0 && argv) {
        s_argc = argc;
        s_argv = argv;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
    new QApplication(s_argc, s_argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage &m : g_heldMessages) {
        const QMessageLogContext ctx(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                     m.function.isEmpty() ? nullptr : m.function.constData(),
                                     m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, ctx, m.text);
    }
    g_heldMessages.clear();
    QApplication::setStyle(new StablePaletteStyle);
    lcxui::installAccessibility();
    lcxui::installPaintPacer();
    QApplication::setQuitOnLastWindowClosed(false);
    // Numbers look the same on every machine, as in the sensor's documentation.
    QLocale::setDefault(QLocale::c());
    return 0;
}

// A program without windows (the command-line tool) runs the same link, file
// and timing code on a plain core application: no display is needed.
int InitHeadlessRTE(int argc, char **argv)
{
    if (QCoreApplication::instance()) return 0;
    static int s_argc = 1;
    static char s_name[] = "lcx-pilot";
    static char *s_fallback[] = {s_name, nullptr};
    static char **s_argv = s_fallback;
    if (argc > 0 && argv) {
        s_argc = argc;
        s_argv = argv;
    }
    new QCoreApplication(s_argc, s_argv);
    QLocale::setDefault(QLocale::c());
    return 0;
}

// The event loop needs only the core application; widgets need the full one.
static bool loopReady() { return QCoreApplication::instance() != nullptr; }

int RunUserInterface(void)
{
    if (!loopReady()) return -1;
    if (g_quitPending) {
        g_quitPending = false;
        return g_quitCode;
    }
    QEventLoop loop;
    g_loops.push_back(&loop);
    const int code = loop.exec();
    g_loops.pop_back();
    return code;
}

// The innermost RunUserInterface returns once the callback that asked for it
// (and any wait it is nested in) has returned to the loop.
int QuitUserInterface(int code)
{
    if (!lcxui::appReady()) return -1;
    cancelPopups();
    if (g_loops.empty()) {
        // Start-up is still running (a pop-up of the handshake, say).
        g_quitPending = true;
        g_quitCode = code;
        return 0;
    }
    g_loops.back()->exit(code);
    return 0;
}

int ProcessSystemEvents(void)
{
    if (!loopReady()) return -1;
    lcxnest::Scope nested;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

int WaitForEventOrTimeout(double seconds)
{
    if (!loopReady()) return -1;
    if (!(seconds > 0)) {
        lcxnest::Scope nested;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return 0;
    }
    const size_t level = g_waitDepth;
    if (g_waitTimers.size() <= level) {
        auto *t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        g_waitTimers.push_back({t, false});
        QObject::connect(t, &QTimer::timeout, t, [level] { g_waitTimers[level].fired = true; });
    }
    const double ms = std::ceil(seconds * 1000.0);
    g_waitTimers[level].fired = false;
    g_waitTimers[level].timer->start(ms > INT_MAX ? INT_MAX : int(ms));
    ++g_waitDepth;
    lcxnest::Scope nested;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // blocks until something happened
    lcxsys::AfterEventWait();
    --g_waitDepth;
    WaitTimer &w = g_waitTimers[level];
    w.timer->stop();
    return w.fired ? 0 : 1;
}

int SetWaitCursor(int on)
{
    if (!lcxui::appReady()) return -1;
    if (on && !g_waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!on && g_waitCursor) QApplication::restoreOverrideCursor();
    g_waitCursor = on != 0;
    return 0;
}
