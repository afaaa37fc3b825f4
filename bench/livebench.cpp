// Live-display benchmark: how fast RUN and VIDEO cycle against the sensor
// simulator, next to a bare client without GUI (TCP loopback) and next to the
// line limit of a paced 115200-baud serial line, and what RUN costs in CPU
// on that line.
//
// Without arguments the program is the driver: it runs itself once per
// measurement (a fresh program directory and program start each time, the
// way a user starts it) and prints the table and one "name: value" line per
// figure. With --mode it is one measurement and prints "name: value" lines;
// --mode draw and --mode calls are diagnostics (the drawing routines without
// the link, and the cost of each platform call a cycle makes).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Q-VOR-LCX-PilotV40.h"
#include "bareclient.h"
#include "globals.h"
#include "gui/gui.h"
#include "lcxsim.h"
#include "link/com232.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace {

// Each measuring mode fills a temporary program directory, writes the ini for its kind of link,
// starts the program inside this process and drives it by clicks or direct calls; Driver starts
// the modes as children and merges what they print. Cycles are counted at the simulator's end:
// from its frame counters over TCP, where it runs in this process, and from its log on the serial
// line, where it is a process of its own. Ini files must be written before StartProgram, and only
// one client at a time may use the serial line.
double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Writes the form that RunChild splits at ": ". The flush keeps figures already measured from
// being lost in the buffer if a later step ends the process abnormally.
void Print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

// The same exchanges as a RUN (order 8) or VIDEO (orders 8 and 9) cycle on
// the serial pty, with plain blocking reads: the reference for the
// program's rate and CPU on the same kind of line.
struct BareFigures {
    // Both fields stay at -1 if the line cannot be opened, which the driver's ratios treat as
    // missing.
    double rate = -1;
    double cpuPercent = -1;
};

// Has the line to itself: it opens the pty, measures and closes it again, so ModeSerial can start
// the program on the same line afterwards.
BareFigures BarePtyClient(const QString &pty, bool video, double seconds)
{
    BareFigures f;
    const int fd = open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) return f;
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode switches off echo, line buffering and character translation, any of which would
    // alter or hold back binary frames.
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    // With these two values a read blocks until at least one byte is there, without a time-out, so
    // the client uses no CPU while it waits for the paced line.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    // Drops bytes left over on the line, so that the first reply read starts at its header.
    tcflush(fd, TCIOFLUSH);
    // Room for a header of 8 bytes and the 4096 data bytes that are passed to BareExchange as the
    // limit.
    static unsigned char reply[8 + 4096];
    long cycles = 0;
    QElapsedTimer t;
    const double cpu0 = CpuSeconds();
    t.start();
    // A cycle counts only when all its exchanges succeeded. A failed one ends the loop early, and
    // the rate then covers the time up to that point.
    while (t.nsecsElapsed() < qint64(seconds * 1e9) && BareExchange(fd, ORD_RAW, reply, 4096) &&
           (!video || BareExchange(fd, ORD_VIDEO, reply, 4096)))
        cycles++;
    const double s = t.nsecsElapsed() / 1e9;
    f.cpuPercent = 100.0 * (CpuSeconds() - cpu0) / s;
    f.rate = cycles / s;
    close(fd);
    return f;
}

QString g_binDir = QStringLiteral(LCX_BIN_DIR);

// Copies the resources only; the ini files are left to the modes, since each needs a different
// connection. The directory must be fresh, because QFile::copy refuses to replace a file.
bool PrepareProgramDir(const QString &dir)
{
    for (const char *f : {"Q-VOR-LCX-PilotV40.uir", "logo_vantor.bmp", "logo_kesslin.bmp", "logo_orbelec.bmp"})
        if (!QFile::copy(g_binDir + "/" + f, dir + "/" + f)) return false;
    return true;
}

// Replaces any earlier content. The file is closed on return, so the text is on disk before the
// program starts and reads it.
bool WriteFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toLatin1());
    return true;
}

// True only if AppStart succeeded, err_flag is clear and the RUN button exists, because RunLoop
// clicks on widgets without testing them.
bool StartProgram(const QString &dir)
{
    SetProjectDirOverride(dir.toLocal8Bit().constData());
    // Answers popups without a user: kind 2 gets an empty path and "no file selected", the others
    // get 1. A dialog waiting for a click would stop the run.
    SetPopupResponder([](int kind, const char *, const char *, char *path) {
        if (kind == 2) path[0] = 0;
        return kind == 2 ? (int)VAL_NO_FILE_SELECTED : 1;
    });
    // Static because the application object goes on using argv after this function has returned.
    static char arg0[] = "Q-VOR-LCX-Pilot";
    static char *argv[] = {arg0, nullptr};
    if (AppStart(1, argv) != 0 || err_flag != 0) return false;
    return PlatformCtrlWidget(pPA, PANEL_BTN_RUN) != nullptr;
}

struct LoopFigures {
    // Wall time from the click on the start button until the loop has ended; the divisor for rates
    // and percentages.
    double seconds = 0;
    // CPU seconds of this whole process during the loop, so in ModeTcp the simulators' work is
    // included.
    double cpu = 0;
    long paints = 0;  // paint events delivered to widgets: the drawing work of the loop
};

// With LCX_BENCH_PAINTS set, the paints per widget are printed to stderr.
class PaintCounter : public QObject {
public:
    long paints = 0;
    // Filled only when the environment variable is set, keyed by class name and object name.
    std::map<QString, long> byWidget;
    // Installed on the application object, it sees the events of all widgets without being
    // attached to each. It returns false so that the paints are still carried out.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            paints++;
            if (g_paintsByWidget) byWidget[QString("%1 %2").arg(o->metaObject()->className(), o->objectName())]++;
        }
        return false;
    }
    // Prints once per RunLoop, since the counter is a local there. Without the variable the map is
    // empty and nothing appears.
    ~PaintCounter()
    {
        for (const auto &p : byWidget) std::fprintf(stderr, "paints %6ld %s\n", p.second, qPrintable(p.first));
    }
    // Read once at program start, so the filter does not look into the environment on each paint.
    static inline const bool g_paintsByWidget = qEnvironmentVariableIsSet("LCX_BENCH_PAINTS");
};

// Presses the button with real clicks and STOP after `seconds`; the click
// returns when the loop has ended.
LoopFigures RunLoop(int button, double seconds)
{
    QWidget *start = PlatformCtrlWidget(pPA, button);
    QWidget *stop = PlatformCtrlWidget(pPA, PANEL_BTN_STOP);
    // Has to be armed before the start click, which blocks until the loop ends; the event
    // processing within that loop delivers the timeout and so the click on STOP.
    QTimer::singleShot(int(seconds * 1000), [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    LoopFigures f;
    PaintCounter counter;
    // Installed just before the clock starts, so paints from start-up are not counted.
    qApp->installEventFilter(&counter);
    QElapsedTimer t;
    const double cpu0 = CpuSeconds();
    t.start();
    QTest::mouseClick(start, Qt::LeftButton);
    f.seconds = t.nsecsElapsed() / 1e9;
    f.cpu = CpuSeconds() - cpu0;
    // Removed before the counter goes out of scope.
    qApp->removeEventFilter(&counter);
    f.paints = counter.paints;
    return f;
}

int ModeTcp(double seconds)
{
    QTemporaryDir dir;
    lcxsim::Simulator sim, bareSim;  // the bare client has a simulator of its own
    lcxsim::Options opt;
    // Port 0 gives each simulator a free port of its own, known from tcpPort() after the start.
    opt.tcpPort = 0;
    std::string error;
    if (!dir.isValid() || !PrepareProgramDir(dir.path()) || !sim.start(opt, &error) || !bareSim.start(opt, &error)) {
        std::fprintf(stderr, "tcp: set-up failed %s\n", error.c_str());
        return 1;
    }
    const int bareFd = BareConnect(bareSim.tcpPort());
    // Written only now because the port is not known before the simulator runs, and not later
    // because StartProgram connects with it.
    WriteFile(dir.path() + "/LCX-Pilot.ini", QString("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                                                     "PORT NUMBER = \"%1\"\r\n\r\n")
                                                 .arg(sim.tcpPort()));
    if (bareFd < 0 || !StartProgram(dir.path())) {
        std::fprintf(stderr, "tcp: program or bare client did not connect\n");
        return 1;
    }
    // The link alone: the program's own request/reply exchange without any drawing.
    {
        // Each pass builds the request anew and waits for the reply, as a cycle does, but draws
        // nothing. The first result other than 1 ends the loop, and the rate is taken over the
        // time until then.
        QElapsedTimer t;
        long n = 0;
        t.start();
        while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
            FillTxBuf(ORD_RAW, 0, nullptr, 0);
            if (DataExchange(8) != 1) break;
            n++;
        }
        Print("exchange_tcp_cycles_per_s", n / (t.nsecsElapsed() / 1e9));
    }
    // MeasureInTurns returns only the two rates, so the CPU time, paints and cycles of the
    // program's five slices are added up here.
    LoopFigures all;
    double cycles = 0;
    const SideBySide r = MeasureInTurns(
        [&](double s) { return BareRate(bareFd, {ORD_RAW}, 64, s); },
        [&](double s) {
            // The counter runs on across slices, so each slice uses its growth: from 5000 to 6200
            // is 1200 cycles.
            const uint64_t n0 = sim.framesReceived(ORD_RAW);
            const LoopFigures f = RunLoop(PANEL_BTN_RUN, s);
            const double n = double(sim.framesReceived(ORD_RAW) - n0);
            all.seconds += f.seconds;
            all.cpu += f.cpu;
            all.paints += f.paints;
            cycles += n;
            return std::make_pair(n, f.seconds);
        },
        seconds);
    close(bareFd);
    Print("bare_tcp_cycles_per_s", r.bareRate);
    Print("run_tcp_cycles_per_s", r.programRate);
    Print("run_tcp_cpu_percent", 100.0 * all.cpu / all.seconds);
    // CPU seconds turned into milliseconds and spread over the cycles: 2 s for 4000 cycles is 0.5
    // ms.
    Print("run_tcp_cpu_ms_per_cycle", 1e3 * all.cpu / cycles);
    Print("run_tcp_widget_paints_per_s", all.paints / all.seconds);
    AppFinish();
    sim.stop();
    bareSim.stop();
    return 0;
}

// Drawing cost without the link: the two drawing routines and one pass of
// event processing (where repaints happen), per cycle, over a changing record.
int ModeDraw(double seconds)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !PrepareProgramDir(dir.path())) return 1;
    WriteFile(dir.path() + "/LCX-Pilot.ini", "[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                                             "PORT NUMBER = \"1\"\r\n\r\n");
    // The result is not checked: drawing needs the panels that start-up creates, not a connection,
    // and the ini names a port only to be complete.
    StartProgram(dir.path());
    // Stands in for what a connected sensor would report, so that the drawing covers the full
    // range of pixels 1 to 1024.
    hwinfo.pixelCount = 1024;
    pixB = 1;
    pixE = 1024;
    QElapsedTimer t;
    qint64 bar = 0, strip = 0, events = 0;
    long n = 0;
    t.start();
    while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
        // The edges move with periods 7 and 5, so a pair repeats only after 35 cycles and the
        // drawing meets changing values. For n = 8 they are 301 and 703, which makes mValue 402.
        raw.leftEdge = uint16_t(300 + n % 7);
        raw.rightEdge = uint16_t(700 + n % 5);
        raw.mValue = uint16_t(raw.rightEdge - raw.leftEdge);
        raw.edgeCount = 2;
        raw.teachPos = 512;
        raw.scanPeriod = 1400;
        // Four time stamps bound three parts, each ending where the next begins, so no time
        // between them is lost.
        qint64 a = t.nsecsElapsed();
        PlotVIDEOBarGraph();
        qint64 b = t.nsecsElapsed();
        PlotRAWGraph();
        qint64 c = t.nsecsElapsed();
        // Widgets repaint when events are processed, so this part holds the painting that the two
        // routines above only requested.
        ProcessSystemEvents();
        qint64 d = t.nsecsElapsed();
        bar += b - a;
        strip += c - b;
        events += d - c;
        n++;
    }
    Print("draw_cycles", n);
    // The sums are nanoseconds: divided by 1e3 and by the cycles they are microseconds per cycle.
    Print("draw_bargraph_us", bar / 1e3 / n);
    Print("draw_stripchart_us", strip / 1e3 / n);
    Print("draw_events_us", events / 1e3 / n);
    AppFinish();
    return 0;
}

// Cost of each platform call a RUN cycle makes, without event processing.
int ModeCalls()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !PrepareProgramDir(dir.path())) return 1;
    WriteFile(dir.path() + "/LCX-Pilot.ini", "[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                                             "PORT NUMBER = \"1\"\r\n\r\n");
    // As in ModeDraw, the calls need the panels and not a link, so a failed connection does not
    // matter.
    StartProgram(dir.path());
    const int n = 2000;
    QElapsedTimer t;
    // Times n calls in a row and prints the mean, as a single call is too short to measure well:
    // 20 ms for 2000 calls is 10 us. The index is passed in so that a call can vary its value.
    auto report = [&](const char *name, auto fn) {
        t.restart();
        for (int i = 0; i < n; i++) fn(i);
        std::printf("call_%s_us: %.2f\n", name, t.nsecsElapsed() / 1e3 / n);
    };
    // Paired with the next line: this one sets the same value each time, the next steps through
    // 400, 401 and 402. The difference is what a real change costs.
    report("SetCtrlVal_dblnum_same", [](int) { SetCtrlVal(pPA, PANEL_NUM_MVALUE, 400); });
    report("SetCtrlVal_dblnum_changing", [](int i) { SetCtrlVal(pPA, PANEL_NUM_MVALUE, 400 + i % 3); });
    report("SetCtrlVal_intnum_changing", [](int i) { SetCtrlVal(pPara1, PARA1_NUM_TEACH, 400 + i % 3); });
    report("SetCtrlVal_string", [](int i) { SetCtrlVal(pPA, PANEL_NUM_SCANRATE, i % 2 ? "714" : "715"); });
    report("SetCtrlVal_led", [](int i) { SetCtrlVal(pPA, PANEL_LED_IN0, i % 2); });
    report("SetCtrlAttribute_bgcolor", [](int i) { SetCtrlAttribute(pPA, PANEL_NUM_MVALUE, ATTR_TEXT_BGCOLOR, i % 2 ? 0xFF0000 : 0x008000); });
    // The counterpart of the line above with a constant colour, to show the cost of setting what
    // is already set.
    report("SetCtrlAttribute_bgcolor_same", [](int) { SetCtrlAttribute(pPA, PANEL_NUM_MVALUE, ATTR_TEXT_BGCOLOR, 0x008000); });
    report("SetCtrlAttribute_labeltext", [](int) { SetCtrlAttribute(pPA, PANEL_LED_IN1, ATTR_LABEL_TEXT, "IN1"); });
    report("GetCtrlVal_toggle", [](int) { int v; GetCtrlVal(pPA, PANEL_TOGG_ZOOM, &v); });
    report("SetGraphCursor", [](int i) { SetGraphCursor(pPA, PANEL_BARGRAPH, 1, 300 + i % 3, 0.5); });
    report("SetAxisScalingMode", [](int) { SetAxisScalingMode(pPA, PANEL_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, 1024); });
    // Timed as one unit because a redraw of the bar graph consists of these steps: the old plots
    // go with drawing delayed, then two rectangles are added.
    report("DeleteGraphPlot_and_2_rects", [](int i) {
        DeleteGraphPlot(pPA, PANEL_BARGRAPH, -1, VAL_DELAYED_DRAW);
        PlotRectangle(pPA, PANEL_BARGRAPH, 300 + i % 3, 0.5, 700, 1.0, 0xFF0000, 0xFF0000);
        PlotRectangle(pPA, PANEL_BARGRAPH, 400, 0.0, 600, 0.5, 0x00FF00, 0x00FF00);
    });
    report("Strip_attrs", [](int) {
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_POINTS_PER_SCREEN, 101);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YPRECISION, 0);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YNAME, "Measurement-Value [pixel]");
    });
    report("PlotStripChart_600", [](int) { PlotStripChart(pPA, PANEL_STRIPCHART, arrayNORM, 600); });
    report("Slider", [](int i) { SetCtrlVal(pPara2, PARA2_SLIDE_POWER, 500 + i % 3); });
    AppFinish();
    return 0;
}

// Request frames of an order the simulator logged as received.
long CountLoggedRequests(const QString &log, int order)
{
    // An unreadable log gives -1, which differs from 0, a log without such requests.
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The order is written as two upper-case hex digits between spaces, as in the log: order 8
    // becomes "08", order 10 would be "0A". The blank at the end closes the field.
    const QByteArray head =
        QByteArray(" RX frame 55 ") + QByteArray::number(order, 16).rightJustified(2, '0').toUpper() + ' ';
    long n = 0;
    while (!f.atEnd())
        if (f.readLine().contains(head)) n++;
    return n;
}

// Times (microseconds, the simulator's clock) at which request frames of an
// order arrived complete.
std::vector<double> LoggedRequestTimes(const QString &log, int order)
{
    // Stays empty if the log cannot be opened; callers then find too few entries and report that
    // there are no samples.
    std::vector<double> out;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray head =
        QByteArray(" RX frame 55 ") + QByteArray::number(order, 16).rightJustified(2, '0').toUpper() + ' ';
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        // The time is the text before the line's first blank.
        if (line.contains(head)) out.push_back(line.left(line.indexOf(' ')).toDouble());
    }
    return out;
}

// The intervals between the requests after `before` against the set one:
// mean, its error, the 99th percentile and the largest deviation.
void PrintIntervals(const QByteArray &name, const std::vector<double> &all, size_t before, double interval)
{
    // Absolute deviations in ms. At least two entries after `before` are needed, or there would be
    // no interval to average and no last element; both callers check this first.
    std::vector<double> dev;
    double sum = 0;
    // Begins at before + 1 so that the gap between the last earlier request and the first new one
    // is left out. 2000 samples therefore give 1999 intervals.
    for (size_t i = before + 1; i < all.size(); i++) {
        // The log counts in microseconds and `interval` is in seconds, so both are brought to
        // milliseconds.
        const double d = (all[i] - all[i - 1]) / 1e3;  // ms
        sum += d;
        dev.push_back(std::fabs(d - interval * 1e3));
    }
    std::sort(dev.begin(), dev.end());
    const double mean = sum / double(dev.size());
    Print((name + "_serial_samples").constData(), double(all.size() - before));
    Print((name + "_interval_mean_ms").constData(), mean);
    // Signed, so a recorder that runs slow gives a positive value: a mean of 10.02 ms against 10
    // ms is 0.2 %.
    Print((name + "_interval_error_percent").constData(), 100.0 * (mean - interval * 1e3) / (interval * 1e3));
    // Nearest rank in the sorted list: for 1999 deviations 0.99 * 1999 is 1979.01, rounded up to
    // 1980, which is index 1979. The min keeps the index within the list.
    Print((name + "_interval_p99_ms").constData(), dev[std::min(dev.size() - 1, size_t(std::ceil(0.99 * double(dev.size()))) - 1)]);
    Print((name + "_interval_max_ms").constData(), dev.back());
}

// The recorder in static mode at 10 ms for 2000 samples, started with a real
// click: the intervals between the requests as the simulator received them.
int RecordAtInterval(const QString &log, const QString &dir, double)
{
    // Both values are fixed, so a run takes about 20 s whatever --seconds says; the last parameter
    // is not used.
    const int samples = 2000;
    const double interval = 0.010;
    // The output goes into the temporary directory and disappears with it, unless that is kept.
    std::snprintf(rec_fname, sizeof rec_fname, "%s/REC.DAT", dir.toLocal8Bit().constData());
    SetCtrlVal(pRec, REC_NUM_INTERVAL, interval);
    SetCtrlVal(pRec, REC_NUM_SAMPLES, samples);
    SetCtrlVal(pRec, REC_RING_RS232MODE, 0);
    // The log may already hold requests made before the recording; their number marks where the
    // new ones begin.
    const size_t before = LoggedRequestTimes(log, ORD_RAW).size();
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(PlatformCtrlWidget(pRec, REC_BTN_START), Qt::LeftButton);  // returns when the run ends
    const double took = t.nsecsElapsed() / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    QThread::msleep(200);  // the simulator's log is written behind
    const std::vector<double> all = LoggedRequestTimes(log, ORD_RAW);
    // Two requests are the least that form one interval.
    if (all.size() < before + 2) {
        std::fprintf(stderr, "record: no samples\n");
        return 1;
    }
    PrintIntervals("recorder", all, before, interval);
    Print("recorder_serial_cpu_percent", 100.0 * cpu / took);
    return 0;
}

// lcx-pilot's record on the same line, 2000 samples at 10 ms: the same
// figures from the simulator's log, beside the window's.
int ToolRecordAtInterval(const QString &log, const QString &dir, const QString &pty)
{
    // No window is started in this mode, so the tool has the serial line to itself.
    const size_t before = LoggedRequestTimes(log, ORD_RAW).size();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(g_binDir + "/lcx-pilot", {"record", "serial:" + pty, "--samples", "2000", "--interval", "0.01", "-o",
                                          dir + "/TOOL.DAT"});
    // The recording itself lasts about 20 s; the limit of 120 s only catches a tool that hangs. No
    // figures are printed after a failure.
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "tool record: did not complete\n");
        return 1;
    }
    QThread::msleep(200);  // the simulator's log is written behind
    const std::vector<double> all = LoggedRequestTimes(log, ORD_RAW);
    if (all.size() < before + 2) {
        std::fprintf(stderr, "tool record: no samples\n");
        return 1;
    }
    PrintIntervals("tool_recorder", all, before, 0.010);
    return 0;
}

// Starts the simulator, then lets one client after another use the line: either the tool alone, or
// the bare client and then the program. The recorder mode leaves out the bare client.
int ModeSerial(const QString &loop, double seconds)
{
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("LCX_BENCH_KEEP"));  // keep the frame log to study it
    if (!dir.isValid() || !PrepareProgramDir(dir.path())) return 1;
    const QString pty = dir.path() + "/ttyLCX", log = dir.path() + "/sim.log";
    // A process of its own, so that the CPU figure is the program's alone.
    QProcess sim;
    sim.setProgram(g_binDir + "/lcx-sensor-sim");
    // Pacing holds the pty to the speed of a real line. The value after --baud is the same that
    // the program gets as RS232 BAUDRATE below, so the two must be changed together.
    sim.setArguments({"--no-tcp", "--pty", pty, "--baud-pacing", "--baud", "4", "--log", log});
    // Keeps the simulator's messages out of this process's stdout, which the driver parses.
    sim.setStandardOutputFile(QProcess::nullDevice());
    qint64 simPid = 0;
    // A detached process does not end with the QProcess object, so its id is kept and used to stop
    // it once measuring is done.
    if (!sim.startDetached(&simPid)) return 1;
    // The pty's path appears when the simulator is ready; the wait is at most 100 times 20 ms,
    // which is 2 s.
    for (int i = 0; i < 100 && !QFile::exists(pty); i++) QThread::msleep(20);
    if (!QFile::exists(pty)) {
        std::fprintf(stderr, "serial: simulator did not start\n");
        return 1;
    }
    const bool video = loop == "video";
    const QByteArray name = video ? "video_serial" : "run_serial";
    if (loop == "record-tool") {
        const int rc = ToolRecordAtInterval(log, dir.path(), pty);
        kill(pid_t(simPid), SIGTERM);
        return rc;
    }
    // Must be over before StartProgram: two readers on one pty would take parts of each other's
    // replies.
    if (loop != "record") {
        const BareFigures bare = BarePtyClient(pty, video, seconds);
        Print("bare_" + name + "_cycles_per_s", bare.rate);
        Print("bare_" + name + "_cpu_percent", bare.cpuPercent);
    }
    // Maps COM7 to the pty; the second file then selects port 7, so the program opens the
    // simulator's line like an ordinary serial port.
    WriteFile(dir.path() + "/serial-ports.ini", QString("[PORTS]\r\nCOM7 = \"%1\"\r\n\r\n").arg(pty));
    WriteFile(dir.path() + "/LCX-Pilot.ini",
              "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 7\r\nRS232 BAUDRATE = 4\r\n\r\n");
    if (!StartProgram(dir.path())) {
        std::fprintf(stderr, "serial: program did not connect\n");
        return 1;
    }
    if (loop == "record") {
        const int rc = RecordAtInterval(log, dir.path(), seconds);
        AppFinish();
        kill(pid_t(simPid), SIGTERM);
        return rc;
    }
    const int order = video ? ORD_VIDEO : ORD_RAW;
    // The log also holds the bare client's requests, so only the growth between the two counts
    // belongs to the program. In VIDEO order 9 is counted, which occurs once per cycle.
    const long n0 = CountLoggedRequests(log, order);
    const LoopFigures f = RunLoop(video ? PANEL_BTN_VIDEO : PANEL_BTN_RUN, seconds);
    const long n1 = CountLoggedRequests(log, order);
    // Bytes per cycle on the line: requests of 8 bytes, replies of 8 + 40 and 8 + 512.
    const double lineLimit = 11520.0 / (video ? 584 : 56);
    // At ten bits per byte 115200 baud carry 11520 bytes/s. RUN needs 8 + 48 = 56 bytes, so at
    // most 205.7 cycles/s; VIDEO adds 8 + 520 for 584 bytes and 19.7. A measured 200 RUN cycles/s
    // is a ratio of 0.972.
    const double rate = (n1 - n0) / f.seconds;
    Print(name + "_cycles_per_s", rate);
    Print(name + "_ratio_to_line", rate / lineLimit);
    Print(name + "_cpu_percent", 100.0 * f.cpu / f.seconds);
    Print(name + "_widget_paints_per_s", f.paints / f.seconds);
    AppFinish();
    kill(pid_t(simPid), SIGTERM);
    return 0;
}

// ---- driver ----------------------------------------------------------------------------

std::map<std::string, double> RunChild(const QString &mode, double seconds)
{
    // A child that fails or runs out of time simply contributes fewer names; the driver notices by
    // what is missing. For 5 s the limit is 65 s, which leaves room for the recorder modes with
    // their fixed length.
    std::map<std::string, double> out;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--mode", mode, "--seconds", QString::number(seconds)});
    p.waitForFinished(int(seconds * 1000) + 60000);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const int c = line.indexOf(": ");
        if (c > 0) out[line.left(c).toStdString()] = line.mid(c + 2).toDouble();
    }
    return out;
}

int Driver(double seconds)
{
    std::map<std::string, double> v;
    // Each mode uses names of its own, so merging into one map overwrites nothing.
    for (const char *mode : {"tcp", "serial-run", "serial-video", "serial-record", "serial-record-tool"})
        for (const auto &kv : RunChild(mode, seconds)) v[kv.first] = kv.second;
    // Gives -1 for a missing name. Looking with count first avoids v[k] creating an entry of 0,
    // which the check at the end would accept.
    auto get = [&v](const char *k) { return v.count(k) ? v[k] : -1.0; };
    // Guards against missing values and division by zero: 190 against 200 cycles/s gives 0.95,
    // anything incomplete -1.
    auto per = [&](const char *a, const char *b) { return get(a) > 0 && get(b) > 0 ? get(a) / get(b) : -1.0; };
    const double ratio = get("bare_tcp_cycles_per_s") > 0 ? get("run_tcp_cycles_per_s") / get("bare_tcp_cycles_per_s") : -1;
    // The derived ratios are stored even when they are -1, so the presence of these four says
    // nothing; the last check uses measured names only.
    v["run_tcp_ratio_to_bare"] = ratio;
    v["run_serial_ratio_to_bare"] = per("run_serial_cycles_per_s", "bare_run_serial_cycles_per_s");
    v["run_serial_cpu_ratio_to_bare"] = per("run_serial_cpu_percent", "bare_run_serial_cpu_percent");
    v["video_serial_ratio_to_bare"] = per("video_serial_cycles_per_s", "bare_video_serial_cycles_per_s");

    // The targets are printed for the reader and not enforced: a figure that misses its target
    // does not change the exit code.
    std::printf("\n| Figure | Measured | Reference | Ratio | Target |\n|---|---|---|---|---|\n");
    std::printf("| RUN over TCP loopback | %.0f cycles/s | bare client %.0f cycles/s | %.2f | >= 0.8 |\n",
                get("run_tcp_cycles_per_s"), get("bare_tcp_cycles_per_s"), ratio);
    std::printf("| (the program's exchange alone, no drawing, TCP) | %.0f cycles/s | bare client | %.2f | |\n",
                get("exchange_tcp_cycles_per_s"),
                get("bare_tcp_cycles_per_s") > 0 ? get("exchange_tcp_cycles_per_s") / get("bare_tcp_cycles_per_s") : -1);
    std::printf("| RUN over pty, 115200 baud paced | %.1f cycles/s | line limit 205.7 cycles/s | %.3f | >= 0.95 |\n",
                get("run_serial_cycles_per_s"), get("run_serial_ratio_to_line"));
    std::printf("| VIDEO over pty, 115200 baud paced | %.1f cycles/s | line limit 19.7 cycles/s | %.3f | >= 0.95 |\n",
                get("video_serial_cycles_per_s"), get("video_serial_ratio_to_line"));
    std::printf("| Process CPU, RUN over paced pty | %.1f %% of one core | | | well under 100 %% |\n",
                get("run_serial_cpu_percent"));
    std::printf("| (Process CPU, RUN over TCP, unpaced, simulator in-process) | %.1f %% | | | |\n",
                get("run_tcp_cpu_percent"));
    std::printf("| RUN over pty against a bare client on the same line | %.1f cycles/s | bare %.1f cycles/s | %.3f | >= 0.98 |\n",
                get("run_serial_cycles_per_s"), get("bare_run_serial_cycles_per_s"), get("run_serial_ratio_to_bare"));
    std::printf("| CPU during RUN over pty against the bare client | %.1f %% | bare %.1f %% | %.2f | <= 1.5 |\n",
                get("run_serial_cpu_percent"), get("bare_run_serial_cpu_percent"), get("run_serial_cpu_ratio_to_bare"));
    std::printf("| Recorder over pty at 10 ms, 2000 samples: mean interval | %.3f ms | set 10 ms | %+.2f %% | within 0.5 %% |\n",
                get("recorder_interval_mean_ms"), get("recorder_interval_error_percent"));
    std::printf("| Recorder: 99th percentile of the deviation | %.2f ms | | | <= 2 ms |\n",
                get("recorder_interval_p99_ms"));
    std::printf("| lcx-pilot record over pty at 10 ms, 2000 samples: mean interval | %.3f ms | set 10 ms | %+.2f %% | within 0.5 %% |\n",
                get("tool_recorder_interval_mean_ms"), get("tool_recorder_interval_error_percent"));
    std::printf("| lcx-pilot record: 99th percentile of the deviation | %.2f ms | | | <= 2 ms |\n\n",
                get("tool_recorder_interval_p99_ms"));
    // Read through get, so a missing figure appears as -1.000 and the list of lines keeps its
    // length.
    for (const char *k : {"run_serial_ratio_to_bare", "run_serial_cpu_ratio_to_bare", "recorder_interval_error_percent",
                          "recorder_interval_p99_ms", "tool_recorder_interval_error_percent", "tool_recorder_interval_p99_ms"})
        std::printf("%s: %.3f\n", k, get(k));

    std::printf("run_tcp_cycles_per_s: %.1f\n", get("run_tcp_cycles_per_s"));
    std::printf("bare_tcp_cycles_per_s: %.1f\n", get("bare_tcp_cycles_per_s"));
    std::printf("run_tcp_ratio_to_bare: %.3f\n", ratio);
    std::printf("run_serial_ratio_to_line: %.3f\n", get("run_serial_ratio_to_line"));
    std::printf("video_serial_ratio_to_line: %.3f\n", get("video_serial_ratio_to_line"));
    std::printf("run_serial_cpu_percent: %.1f\n", get("run_serial_cpu_percent"));
    std::printf("exchange_tcp_cycles_per_s: %.1f\n", get("exchange_tcp_cycles_per_s"));
    // Fails the run if one of the main figures was not delivered, whatever its size.
    for (const char *k : {"run_tcp_cycles_per_s", "bare_tcp_cycles_per_s", "run_serial_ratio_to_line",
                          "video_serial_ratio_to_line", "run_serial_cpu_percent"})
        if (!v.count(k)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QString mode;
    double seconds = 5.0;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) mode = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    }
    // The driver only starts processes and prints, so it needs no GUI application object.
    if (mode.isEmpty()) {
        QCoreApplication app(argc, argv);
        return Driver(seconds);
    }
    // The program creates its own QApplication in AppStart.
    if (mode == "tcp") return ModeTcp(seconds);
    // The two diagnostic modes are reached only by naming them here; Driver does not run them.
    if (mode == "draw") return ModeDraw(seconds);
    if (mode == "calls") return ModeCalls();
    if (mode == "serial-run") return ModeSerial("run", seconds);
    if (mode == "serial-video") return ModeSerial("video", seconds);
    if (mode == "serial-record") return ModeSerial("record", seconds);
    if (mode == "serial-record-tool") return ModeSerial("record-tool", seconds);
    // The exit code 2 sets a wrong mode apart from a measurement that failed, which gives 1.
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
