// The project's figures in one run, one table (bench/all): start-up, memory,
// CPU while idle and while a reply never comes, the RUN and VIDEO rates over
// TCP and over the paced serial pty, the recorder's samples per second.
//
// Without --mode this program is the driver: it runs each measurement as a
// program start of its own (itself with --mode, bench/run's lcx-live-bench,
// bench_recorder), then prints the table and one "name: value" line per
// figure. With --mode it is one measurement and prints "name: value" lines.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Q-VOR-LCX-PilotV40.h"
#include "bareclient.h"
#include "globals.h"
#include "lcxsim.h"
#include "link/com232.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace {

// Driver starts the measurements one after another as child processes and merges the "name: value"
// lines they print into one map, from which it derives ratios, prints the table and chooses the
// exit code. ModeSession and ModeVideoTcp are such children: they start the real program inside
// their own process, press its buttons and print what they measured. The driver's Session adds the
// start-up time, which can only be taken from outside. In each measuring process a prepared
// program directory comes before StartProgram, and AppFinish comes after the last figure.
const QString kBinDir = QStringLiteral(LCX_BIN_DIR);

// User plus system time of the whole process with all its threads, so callers use the difference
// of two calls. User 1 s 200000 us and system 0 s 50000 us give 1.25.
double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Collect splits at the first ": ", so the format and the names must stay free of another one. The
// flush hands the line to the driver at once, since stdout is a pipe there and would otherwise be
// buffered.
void Print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

// Needs a fresh directory: QFile::copy does not overwrite, so a second call on the same one
// returns false. The port must already be known, hence the simulator starts first.
bool PrepareProgramDir(const QString &dir, int port)
{
    for (const char *f : {"Q-VOR-LCX-PilotV40.uir", "logo_vantor.bmp", "logo_kesslin.bmp", "logo_orbelec.bmp"})
        if (!QFile::copy(kBinDir + "/" + f, dir + "/" + f)) return false;
    // The file is closed and its buffer written when ini goes out of scope, which is before a
    // caller can reach StartProgram.
    QFile ini(dir + "/LCX-Pilot.ini");
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write(QString("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"%1\"\r\n\r\n")
                  .arg(port)
                  .toLatin1());
    return true;
}

// Start-up counts as successful only if AppStart returns 0 and err_flag is still clear; both modes
// take false as "did not connect".
bool StartProgram(const QString &dir)
{
    SetProjectDirOverride(dir.toLocal8Bit().constData());
    // Nobody is there to answer a dialog, so each popup gets a fixed reply: kind 2 returns an
    // empty path and "no file selected", the others return 1. An open dialog would block the
    // measurement.
    SetPopupResponder([](int kind, const char *, const char *, char *path) {
        if (kind == 2) path[0] = 0;
        return kind == 2 ? (int)VAL_NO_FILE_SELECTED : 1;
    });
    // Qt keeps referring to argv for the life of the application object, so the array and its text
    // are static and outlive this function.
    static char arg0[] = "Q-VOR-LCX-Pilot";
    static char *argv[] = {arg0, nullptr};
    return AppStart(1, argv) == 0 && err_flag == 0;
}

// Waits in a nested event loop rather than sleeping, so the program's timers and repaints go on
// and their CPU time is part of the idle figure.
void Idle(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Presses the button with a real click and STOP after `seconds`; the click
// returns when the loop has ended. Returns the loop's duration.
double RunLoop(int button, double seconds)
{
    QWidget *stop = PlatformCtrlWidget(pPA, PANEL_BTN_STOP);
    // Armed before the click on the start button, because that click does not return until the
    // loop has ended. The timer fires from the event processing inside the program's loop.
    QTimer::singleShot(int(seconds * 1000), [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(PlatformCtrlWidget(pPA, button), Qt::LeftButton);
    return t.nsecsElapsed() / 1e9;
}

// ---- the program's life against an external simulator ----------------------------------

class PaintSpy : public QObject {
public:
    // Set by the first paint event and not cleared again; ModeSession polls it.
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning false lets the event travel on to the window, so watching does not change the
        // drawing.
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The simulator never answers TEACH: the wait for that reply is the figure.
int ModeSession(const QString &dir, double seconds)
{
    if (!StartProgram(dir)) {
        std::fprintf(stderr, "session: the program did not connect\n");
        return 1;
    }
    QWidget *win = PlatformPanelWidget(pPA);
    // The spy lives on the stack and is removed from the window as soon as the wait is over.
    PaintSpy spy;
    win->installEventFilter(&spy);
    QElapsedTimer t;
    t.start();
    while (!spy.painted && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    win->removeEventFilter(&spy);
    // The marker that Session waits for to stop its start-up clock, flushed so that no buffering
    // is added to the time. It has no ": ", so Collect passes over it.
    std::printf("shown\n");
    std::fflush(stdout);

    double cpu = CpuSeconds();
    Idle(seconds);
    // CPU time over wall time, in percent of one core: 0.05 s used in 5 s gives 1.0.
    Print("idle_cpu_percent", 100.0 * (CpuSeconds() - cpu) / seconds);

    // The durations are not needed here; both loops run so that the peak memory read below
    // includes their work.
    RunLoop(PANEL_BTN_RUN, seconds);
    RunLoop(PANEL_BTN_VIDEO, seconds);

    cpu = CpuSeconds();
    t.restart();
    QTest::mouseClick(PlatformCtrlWidget(pPA, PARA1_BTN_TEACH), Qt::LeftButton);  // returns after the time-out
    // The wait is measured rather than taken from a setting, and the same value is the divisor of
    // the CPU figure below.
    const double waited = t.nsecsElapsed() / 1e9;
    Print("noreply_wait_s", waited);
    Print("noreply_cpu_percent", 100.0 * (CpuSeconds() - cpu) / waited);

    // ru_maxrss is a high-water mark, so reading it last covers start-up and both loops. Linux
    // gives it in kilobytes: 51200 prints as 50.0.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    Print("peak_rss_mb", ru.ru_maxrss / 1024.0);
    AppFinish();
    return 0;
}

// ---- VIDEO over TCP next to a bare client ------------------------------------------------

// A VIDEO cycle of the program is a measurement record and a video frame:
// the bare client makes the same two exchanges on a plain blocking socket,
// with a simulator of its own, in turns with the program.
int ModeVideoTcp(double seconds)
{
    QTemporaryDir dir;
    lcxsim::Simulator sim, bareSim;
    lcxsim::Options opt;
    // Port 0 lets the system choose a free port for each simulator; tcpPort() tells which one
    // after the start.
    opt.tcpPort = 0;
    std::string error;
    // The order of the conditions matters: PrepareProgramDir writes sim.tcpPort() into the ini, so
    // it has to come after sim.start.
    if (!dir.isValid() || !sim.start(opt, &error) || !bareSim.start(opt, &error) ||
        !PrepareProgramDir(dir.path(), sim.tcpPort())) {
        std::fprintf(stderr, "video-tcp: set-up failed %s\n", error.c_str());
        return 1;
    }
    const int bareFd = BareConnect(bareSim.tcpPort());
    if (bareFd < 0 || !StartProgram(dir.path())) {
        std::fprintf(stderr, "video-tcp: the program or the bare client did not connect\n");
        return 1;
    }
    // Both sides get alternating slices, five each: with 5 s in total, every slice is 1 s. The
    // 4096 is the largest reply data BareRate's buffer can hold.
    const SideBySide r = MeasureInTurns(
        [&](double s) { return BareRate(bareFd, {ORD_RAW, ORD_VIDEO}, 4096, s); },
        [&](double s) {
            // Cycles are counted by the simulator as the growth of its VIDEO frame counter during
            // the slice. One VIDEO frame belongs to each cycle, so the measurement records are not
            // counted as well.
            const uint64_t n0 = sim.framesReceived(ORD_VIDEO);
            const double t = RunLoop(PANEL_BTN_VIDEO, s);
            return std::make_pair(double(sim.framesReceived(ORD_VIDEO) - n0), t);
        },
        seconds);
    close(bareFd);
    Print("bare_video_tcp_cycles_per_s", r.bareRate);
    Print("video_tcp_cycles_per_s", r.programRate);
    AppFinish();
    sim.stop();
    bareSim.stop();
    return 0;
}

// ---- driver ------------------------------------------------------------------------------

using Figures = std::map<QString, double>;

// Takes a line only if there is a name before ": " and the whole rest is a number, so other text
// in a child's output does no harm. A name that comes again replaces the earlier value.
void Collect(const QByteArray &out, Figures &v)
{
    for (const QByteArray &line : out.split('\n')) {
        const int c = line.indexOf(": ");
        bool ok = false;
        const double d = line.mid(c + 2).trimmed().toDouble(&ok);
        if (c > 0 && ok) v[QString::fromLatin1(line.left(c))] = d;
    }
}

// True only for a child that finished in time with exit code 0. Figures printed before a non-zero
// exit are still collected, while a child that ran out of time adds none. The raw text goes to out
// for callers that parse it themselves.
bool RunChild(const QString &program, const QStringList &args, int timeoutMs, Figures &v, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        p.waitForFinished();
        std::fprintf(stderr, "all: %s did not finish\n", qPrintable(QFileInfo(program).fileName()));
        return false;
    }
    const QByteArray o = p.readAllStandardOutput();
    Collect(o, v);
    if (out) *out = o;
    return p.exitCode() == 0;
}

// The program against an external simulator process (so that the CPU and
// memory figures are the program's alone); start-up is timed from the
// process start to the first paint of the window.
void Session(double seconds, Figures &v)
{
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The fault option makes this simulator leave order 6 unanswered, which ModeSession relies on
    // for its no-reply figures. Port 0 again means a free port, which is read from the output
    // below.
    sim.start(kBinDir + "/lcx-sensor-sim", {"--tcp", "0", "--fault", "order=6,kind=noreply"});
    int port = 0;
    static const QRegularExpression re("TCP [0-9.]+:(\\d+)");
    QByteArray simOut;
    for (int i = 0; i < 100 && !port && sim.waitForReadyRead(100); i++) {
        // Output is gathered over several reads, since the line with the port may arrive in pieces
        // or after other text.
        simOut += sim.readAllStandardOutput();
        const auto m = re.match(QString::fromLatin1(simOut));
        if (m.hasMatch()) port = m.captured(1).toInt();
    }
    if (!port || !dir.isValid() || !PrepareProgramDir(dir.path(), port)) {
        std::fprintf(stderr, "all: session set-up failed\n");
        return;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The clock starts before the process does, so loading the executable and its libraries is
    // part of the start-up time.
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(),
            {"--mode", "session", "--dir", dir.path(), "--seconds", QString::number(seconds)});
    QByteArray out;
    while (!out.contains("shown\n") && p.waitForReadyRead(15000)) out += p.readAllStandardOutput();
    // Stored only if the marker came; otherwise the figure stays missing and Driver ends with 1.
    if (out.contains("shown\n")) v["startup_ms"] = t.nsecsElapsed() / 1e6;
    // Three times the measuring time covers idle, RUN and VIDEO, and 30 s are left for start-up
    // and the reply time-out: 5 s gives 45 s.
    p.waitForFinished(int(seconds * 3000) + 30000);
    out += p.readAllStandardOutput();
    Collect(out, v);
    sim.terminate();
    sim.waitForFinished();
}

// Returns the trimmed rest of the first line that starts with key, or an empty string if the file
// or the line is absent. Reading all at once suits files under /proc, which report a size of zero.
QString FirstLine(const QString &path, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key.toLatin1())) return QString::fromLatin1(line.mid(line.indexOf(key.toLatin1()) + key.size())).trimmed();
    return QString();
}

QString Machine()
{
    QString cpu = FirstLine("/proc/cpuinfo", "model name");
    // The key is followed by blanks and a colon in /proc/cpuinfo; FirstLine removes the blanks,
    // this the colon.
    if (cpu.startsWith(':')) cpu = cpu.mid(1).trimmed();
    // MemTotal is in kB, so dividing by 1048576 gives GiB: 16384000 kB is 15.6 and is shown as 16.
    const QString memKb = FirstLine("/proc/meminfo", "MemTotal:").section(' ', 0, 0);
    return QString("%1, %2 cores, %3 GiB, %4, Qt %5")
        .arg(cpu.isEmpty() ? QSysInfo::currentCpuArchitecture() : cpu)
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(qRound(memKb.toDouble() / 1048576.0))
        .arg(QSysInfo::prettyProductName())
        .arg(QString::fromLatin1(qVersion()));
}

// The measurements run strictly in sequence so that they do not compete for the processor. Results
// of the children are not checked one by one: a failure shows as a missing figure, which the table
// prints as n/a and the last check looks for.
int Driver(double seconds, int samples)
{
    // Other work on the machine lowers every figure: the table says how busy it was.
    const QString load = FirstLine("/proc/loadavg", "").section(' ', 0, 0);
    Figures v;
    const QString dir = QCoreApplication::applicationDirPath();
    // Allows four times the measuring time plus a minute, 80 s for 5 s, for children that measure
    // several things in a row.
    const int timeout = int(seconds * 1000) * 4 + 60000;
    Session(seconds, v);
    RunChild(QCoreApplication::applicationFilePath(), {"--mode", "video-tcp", "--seconds", QString::number(seconds)},
             timeout, v);
    for (const char *mode : {"tcp", "serial-run", "serial-video", "serial-record", "serial-record-tool"})
        RunChild(dir + "/lcx-live-bench", {"--mode", mode, "--seconds", QString::number(seconds)}, timeout, v);
    RunChild(dir + "/bench_sim", {QString::number(seconds)}, timeout, v);
    // bench_recorder reports in sentences, so its raw output is kept and two patterns pick the
    // figures out of it.
    QByteArray recOut;
    RunChild(dir + "/bench_recorder", {QString::number(samples)}, 120000, v, &recOut);
    static const QRegularExpression rec("= (\\d+) samples/s");
    const auto m = rec.match(QString::fromLatin1(recOut));
    if (m.hasMatch()) v["recorder_samples_per_s"] = m.captured(1).toDouble();
    static const QRegularExpression recCpu("([0-9.]+) ms CPU per sample");
    const auto mc = recCpu.match(QString::fromLatin1(recOut));
    if (mc.hasMatch()) v["recorder_cpu_ms_per_sample"] = mc.captured(1).toDouble();

    // Returns -1 for a missing figure. The count comes first because v[k] alone would insert a
    // zero, which would then pass as a measured value in the list and the last check.
    const auto get = [&v](const char *k) { return v.count(k) ? v[k] : -1.0; };
    // Both values must be positive, which also rules out a division by zero. 1800 against 2000
    // cycles/s gives 0.90; a missing side gives -1.
    const auto ratio = [&](const char *a, const char *b) { return get(a) > 0 && get(b) > 0 ? get(a) / get(b) : -1.0; };
    const auto num = [](double x, int prec) { return x < 0 ? QStringLiteral("n/a") : QString::number(x, 'f', prec); };
    // The goals are ratios to a bare client measured in the same run.
    const auto keep = [&v](const char *k, double x) {
        if (x >= 0) v[k] = x;
    };
    // Derived ratios join the map only when both sides were measured, so the list at the end shows
    // no placeholder values.
    keep("run_tcp_ratio_to_bare", ratio("run_tcp_cycles_per_s", "bare_tcp_cycles_per_s"));
    keep("video_tcp_ratio_to_bare", ratio("video_tcp_cycles_per_s", "bare_video_tcp_cycles_per_s"));
    keep("run_serial_ratio_to_bare", ratio("run_serial_cycles_per_s", "bare_run_serial_cycles_per_s"));
    keep("run_serial_cpu_ratio_to_bare", ratio("run_serial_cpu_percent", "bare_run_serial_cpu_percent"));
    keep("video_serial_ratio_to_bare", ratio("video_serial_cycles_per_s", "bare_video_serial_cycles_per_s"));

    std::printf("\nQ-VOR-LCX-Pilot figures, %s\nMachine: %s (load average %s at the start)\nEach figure measured "
                "over %.0f s; headless (offscreen); simulator on the same machine.\n\n",
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), qPrintable(Machine()),
                qPrintable(load.isEmpty() ? QStringLiteral("?") : load), seconds);
    std::printf("| Figure | Measured | Reference | Ratio |\n|---|---|---|---|\n");
    const auto row = [](const QString &a, const QString &b, const QString &c, const QString &d) {
        std::printf("| %s | %s | %s | %s |\n", qPrintable(a), qPrintable(b), qPrintable(c), qPrintable(d));
    };
    row("Start-up to window shown (process start to first paint, with connect handshake over TCP)",
        num(get("startup_ms"), 0) + " ms", "", "");
    row("Peak memory (resident, after start-up, RUN, VIDEO)", num(get("peak_rss_mb"), 1) + " MB", "", "");
    row("CPU while idle (connected, window shown)", num(get("idle_cpu_percent"), 2) + " % of one core", "", "");
    row("CPU while waiting for a reply that never comes", num(get("noreply_cpu_percent"), 2) + " % of one core",
        "time-out after " + num(get("noreply_wait_s"), 2) + " s", "");
    row("RUN over TCP loopback", num(get("run_tcp_cycles_per_s"), 0) + " cycles/s",
        "bare client " + num(get("bare_tcp_cycles_per_s"), 0) + " cycles/s",
        num(ratio("run_tcp_cycles_per_s", "bare_tcp_cycles_per_s"), 2));
    row("VIDEO over TCP loopback", num(get("video_tcp_cycles_per_s"), 0) + " cycles/s",
        "bare client " + num(get("bare_video_tcp_cycles_per_s"), 0) + " cycles/s",
        num(ratio("video_tcp_cycles_per_s", "bare_video_tcp_cycles_per_s"), 2));
    // The limits follow from 11520 bytes per second at 115200 baud with ten bits per byte: 56
    // bytes per RUN cycle give 205.7, 584 per VIDEO cycle 19.7.
    row("RUN over the serial pty, 115200 baud paced", num(get("run_serial_cycles_per_s"), 1) + " cycles/s",
        "line limit 205.7 cycles/s", num(get("run_serial_ratio_to_line"), 3));
    row("VIDEO over the serial pty, 115200 baud paced", num(get("video_serial_cycles_per_s"), 1) + " cycles/s",
        "line limit 19.7 cycles/s", num(get("video_serial_ratio_to_line"), 3));
    row("RUN over the serial pty against a bare client on the same line",
        num(get("run_serial_cycles_per_s"), 1) + " cycles/s",
        "bare client " + num(get("bare_run_serial_cycles_per_s"), 1) + " cycles/s",
        num(get("run_serial_ratio_to_bare"), 3));
    row("CPU during RUN over the serial pty", num(get("run_serial_cpu_percent"), 1) + " % of one core",
        "bare client " + num(get("bare_run_serial_cpu_percent"), 1) + " %", num(get("run_serial_cpu_ratio_to_bare"), 2));
    row("Recorder over the serial pty at 10 ms, 2000 samples: mean interval",
        num(get("recorder_interval_mean_ms"), 3) + " ms", "set 10 ms",
        QString::asprintf("%+.2f %%", get("recorder_interval_error_percent")));
    row("Recorder: 99th percentile of the interval's deviation", num(get("recorder_interval_p99_ms"), 2) + " ms",
        "largest " + num(get("recorder_interval_max_ms"), 1) + " ms", "");
    row("lcx-pilot record over the serial pty at 10 ms, 2000 samples: mean interval",
        num(get("tool_recorder_interval_mean_ms"), 3) + " ms", "set 10 ms",
        QString::asprintf("%+.2f %%", get("tool_recorder_interval_error_percent")));
    row("lcx-pilot record: 99th percentile of the interval's deviation",
        num(get("tool_recorder_interval_p99_ms"), 2) + " ms", "largest " + num(get("tool_recorder_interval_max_ms"), 1) + " ms",
        "");
    row(QString("Recorder, %1 samples at interval 0 over TCP").arg(samples),
        num(get("recorder_samples_per_s"), 0) + " samples/s",
        num(get("recorder_cpu_ms_per_sample"), 2) + " ms CPU per sample", "");
    row("Simulator alone, measurement-record round trips over TCP loopback (bare client)",
        num(get("sim_roundtrips_per_s"), 0) + " round trips/s",
        "trivial server " + num(get("trivial_server_roundtrips_per_s"), 0) + " round trips/s",
        num(ratio("sim_roundtrips_per_s", "trivial_server_roundtrips_per_s"), 2));
    std::printf("\n");
    // The map is sorted by name, so the order of this list is the same in each run.
    for (const auto &[k, x] : v) std::printf("%s: %.3f\n", qPrintable(k), x);
    // These figures decide the exit code: the first one missing ends with 1. Ratios to the bare
    // client may be absent without failing the run.
    for (const char *k : {"startup_ms", "peak_rss_mb", "idle_cpu_percent", "noreply_cpu_percent",
                          "run_tcp_cycles_per_s", "video_tcp_cycles_per_s", "run_serial_ratio_to_line",
                          "video_serial_ratio_to_line", "recorder_samples_per_s"})
        if (!v.count(k)) {
            std::fprintf(stderr, "all: no figure %s\n", k);
            return 1;
        }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QString mode, dir;
    double seconds = 5.0;
    int samples = 5000;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) mode = argv[++i];
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--samples") && i + 1 < argc) samples = std::atoi(argv[++i]);
    }
    // The driver shows no window, so a QCoreApplication is enough for its processes and paths.
    if (mode.isEmpty()) {
        QCoreApplication app(argc, argv);
        return Driver(seconds, samples);
    }
    // The program creates its own QApplication in AppStart.
    if (mode == "session") return ModeSession(dir, seconds);
    if (mode == "video-tcp") return ModeVideoTcp(seconds);
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
