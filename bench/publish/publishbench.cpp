// The edge node at scale: for 1, 10 and 50 simulated sensors in one run,
// the node (lcx-pilot publish and its sensor processes) against a local
// mosquitto with a subscriber that decodes every message. Prints CPU (in %
// of one core) and memory (resident, and proportional: shared pages divided
// among the processes that share them) of the node in all and per sensor,
// the readings the sensors answered, DDATA messages per second, and the
// delay from the sensor's reply (the metric's time of taking) to the
// subscriber's receipt. With --baseline PROGRAM another build of lcx-pilot
// (an earlier tree) is measured the same way in the same run, each size
// alternately with both, and the ratios are printed.
// A benchmark, not a test: it states, it does not judge.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "publish_util.h"

using namespace pubtest;

namespace {

double Ticks() { return double(sysconf(_SC_CLK_TCK)); }

// utime + stime of a process, in seconds.
double CpuSeconds(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    double ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) ut = std::atof(field.c_str());
        if (i == 15) st = std::atof(field.c_str());
    }
    return (ut + st) / Ticks();
}

// A /proc/PID/status or smaps_rollup figure in kB.
double KbOf(qint64 pid, const char *file, const char *key)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, std::strlen(key), key) == 0) return std::atof(line.c_str() + std::strlen(key));
    return 0;
}

// The processes whose parent is pid (from their stat lines).
QVector<qint64> Children(qint64 pid)
{
    QVector<qint64> out;
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 p = e.toLongLong(&number);
        if (!number) continue;
        std::ifstream f("/proc/" + e.toStdString() + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t close = s.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream in(s.substr(close + 2));
        std::string state;
        qint64 ppid = 0;
        in >> state >> ppid;
        if (ppid == pid) out << p;
    }
    return out;
}

double LoadAverage()
{
    std::ifstream f("/proc/loadavg");
    double l = 0;
    f >> l;
    return l;
}

double Percentile(QVector<double> v, double p)
{
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    const int i = std::min<int>(v.size() - 1, int(p * (v.size() - 1) + 0.5));
    return v[i];
}

struct Row {
    QString build;  // "before" (the baseline program), "after", or empty without one
    int sensors = 0;
    double cpuNode = 0, cpuSensors = 0;   // % of one core
    double rssNode = 0, rssSensors = 0;   // MB
    double pssNode = 0, pssSensors = 0;   // MB
    double ussNode = 0, ussSensors = 0;   // MB, pages of the process's own
    double messages = 0, metrics = 0;     // per second
    double median = 0, p99 = 0, max = 0;  // ms
    double load = 0;
    int births = 0;
    double scans = 0;  // the sensors' scans per second (one reading each)
    double readings = 0;  // replies each simulator sent per second
};

// Data segments the simulators listening on these ports have sent so far on
// their connections (from ss): one per reply, as each reply is one write.
// (Their write calls on a socket are not in /proc/PID/io.)
double RepliesSent(const QSet<int> &ports)
{
    QProcess ss;
    ss.start("ss", {"-tinH", "state", "established"});
    if (!ss.waitForFinished(10000) || ss.exitCode() != 0) {
        static bool told = false;
        if (!told) std::fprintf(stderr, "bench: no readings counted: ss (Debian's iproute2) did not run\n");
        told = true;
        return 0;
    }
    const QList<QByteArray> lines = ss.readAllStandardOutput().split('\n');
    double sum = 0;
    bool ours = false;
    for (const QByteArray &line : lines) {
        if (!line.startsWith('\t') && !line.startsWith(' ')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            ours = f.size() >= 4 && ports.contains(f[2].mid(f[2].lastIndexOf(':') + 1).toInt());
            continue;
        }
        const int at = line.indexOf("data_segs_out:");
        if (ours && at >= 0) sum += line.mid(at + 14, line.indexOf(' ', at) - at - 14).toDouble();
        ours = false;
    }
    return sum;
}

// exposureUs > 0: the sensors' RAM set gets that Exposure-Time first, which
// sets their scan rate (the scan period is the exposure plus 40 us).
void SetExposure(const QStringList &targets, int exposureUs, const QString &dir)
{
    if (exposureUs <= 0) return;
    QFile f(dir + "/exposure.ini");
    f.open(QIODevice::WriteOnly);
    f.write(QString("[PARA]\nExposure-Time = %1\n").arg(exposureUs).toUtf8());
    f.close();
    for (const QString &t : targets) {
        const auto r = clitest::Pilot({"params", "set", t, "--to", "ram", f.fileName()});
        if (r.code != 0) std::fprintf(stderr, "bench: %s: %s", qPrintable(t), r.err.constData());
    }
}

// program: the lcx-pilot to run (empty: this build's).
Row Measure(Broker &broker, int n, double seconds, int exposureUs, const QString &dir, const QString &program = {})
{
    Row row;
    row.sensors = n;
    std::vector<std::unique_ptr<Sim>> sims;
    QStringList targets;
    for (int i = 0; i < n; i++) {
        sims.emplace_back(new Sim({"--serial", QString::number(3000 + i)}));
        targets << sims.back()->target();
    }
    SetExposure(targets, exposureUs, dir);
    Subscriber sub(broker.port());
    Node node(QStringList(targets) << "--broker" << broker.url() << "--group" << "bench" << "--node"
                                   << QString("n%1").arg(n) << "--deadband" << "0",
              {}, program);
    WaitFor([&] {
        int b = 0;
        for (const Message &m : sub.messages()) b += m.type() == "DBIRTH";
        row.births = b;
        return b >= n;
    }, 60000);
    QTest::qWait(2000);  // settled

    // The node's process and its sensor processes.
    const qint64 nodePid = [&] {
        // The node is the one child of ours running "lcx-pilot publish".
        for (qint64 c : Children(QCoreApplication::applicationPid())) {
            std::ifstream f("/proc/" + std::to_string(c) + "/cmdline");
            std::string cmd((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            const size_t arg1 = cmd.find('\0');
            if (arg1 != std::string::npos && cmd.compare(arg1 + 1, 8, "publish\0", 8) == 0) return c;
        }
        return qint64(0);
    }();
    const QVector<qint64> sensors = Children(nodePid);
    auto cpuNow = [&](double &nodeCpu, double &sensorCpu) {
        nodeCpu = CpuSeconds(nodePid);
        sensorCpu = 0;
        for (qint64 s : sensors) sensorCpu += CpuSeconds(s);
    };
    QSet<int> ports;
    for (const QString &t : targets) ports << t.section(':', -1).toInt();
    auto replies = [&] { return RepliesSent(ports); };
    double n0, s0, n1, s1;
    const int from = sub.count();
    QElapsedTimer t;
    t.start();
    cpuNow(n0, s0);
    const double w0 = replies();
    QTest::qWait(int(seconds * 1000));
    cpuNow(n1, s1);
    const double w1 = replies();
    const double elapsed = t.elapsed() / 1000.0;
    row.readings = (w1 - w0) / elapsed / n;
    const QVector<Message> window = sub.messages().mid(from);

    row.cpuNode = (n1 - n0) / elapsed * 100;
    row.cpuSensors = (s1 - s0) / elapsed * 100;
    row.rssNode = KbOf(nodePid, "status", "VmRSS:") / 1024;
    row.pssNode = KbOf(nodePid, "smaps_rollup", "Pss:") / 1024;
    auto uss = [](qint64 pid) {
        return (KbOf(pid, "smaps_rollup", "Private_Clean:") + KbOf(pid, "smaps_rollup", "Private_Dirty:")) / 1024;
    };
    row.ussNode = uss(nodePid);
    for (qint64 s : sensors) {
        row.rssSensors += KbOf(s, "status", "VmRSS:") / 1024;
        row.pssSensors += KbOf(s, "smaps_rollup", "Pss:") / 1024;
        row.ussSensors += uss(s);
    }
    for (const Message &m : sub.messages())
        if (m.type() == "DBIRTH" && m.decoded.find("Measurement/Scans per Second")) {
            row.scans = m.decoded.find("Measurement/Scans per Second")->d;
            break;
        }
    QVector<double> delays;
    long metrics = 0, data = 0;
    for (const Message &m : window) {
        if (m.type() != "DDATA" || m.decoded.metrics.isEmpty()) continue;
        data++;
        metrics += m.decoded.metrics.size();
        uint64_t taken = 0;
        for (const auto &x : m.decoded.metrics) taken = std::max(taken, x.timestamp);
        delays << m.receivedPreciseMs - double(taken);
    }
    row.messages = data / elapsed;
    row.metrics = metrics / elapsed;
    row.median = Percentile(delays, 0.5);
    row.p99 = Percentile(delays, 0.99);
    row.max = Percentile(delays, 1.0);
    row.load = LoadAverage();
    if (sensors.size() != n) std::fprintf(stderr, "bench: %d sensor processes seen for %d sensors\n", int(sensors.size()), n);
    node.stop();
    return row;
}


// ---- the floor: what the bare exchanges cost on this machine, now ---------------------------
// A process per sensor that does nothing but what a sensor process must do
// per reading: sleep to the next scan, take the reply to the request sent
// before the sleep, send the next request. No event loop, no link code, no
// pipe: the rest of the sensor process's cost is what lies above this.

volatile sig_atomic_t g_floorStop = 0;

double MonoNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The reply to the request on s, whole: false when the link fails.
bool FloorReply(int s, unsigned char *buf, int need)
{
    int got = 0;
    while (got < need) {
        const ssize_t r = ::recv(s, buf + got, size_t(need - got), MSG_DONTWAIT);
        if (r > 0) {
            got += int(r);
            continue;
        }
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        pollfd p = {s, POLLIN, 0};
        if (::poll(&p, 1, 2500) <= 0 && !g_floorStop) return false;
        if (g_floorStop) return false;
    }
    return true;
}

// bench_publish --floor-client PORT: until SIGTERM, then prints its readings per second.
int FloorClient(int port)
{
    signal(SIGTERM, [](int) { g_floorStop = 1; });
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return 1;
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The measurement record request (order 8, no data) as the link frames it.
    static const unsigned char kRequest[8] = {0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76};
    const int kReply = 8 + 40;
    unsigned char reply[64];
    if (::send(s, kRequest, 8, MSG_NOSIGNAL) != 8 || !FloorReply(s, reply, kReply)) return 1;
    const unsigned char *p = reply + 8 + 36;  // the record's scan period, little-endian
    const uint32_t periodUs = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    const double period = periodUs > 0 ? std::min(periodUs / 1e6, 1.0) : 0.001;
    long readings = 0;
    bool asked = false;
    double last = 0;
    const double t0 = MonoNow();
    while (!g_floorStop) {
        const double wait = last + period - MonoNow();
        if (wait > 0) {
            const timespec pause = {time_t(wait), long((wait - std::floor(wait)) * 1e9)};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (asked) {
            if (!FloorReply(s, reply, kReply)) break;
            readings++;
        }
        last = MonoNow();
        asked = ::send(s, kRequest, 8, MSG_NOSIGNAL | MSG_DONTWAIT) == 8;
    }
    std::printf("%.1f\n", readings / (MonoNow() - t0));
    return 0;
}

struct FloorRow {
    int sensors = 0;
    double cpu = 0;       // % of one core, all clients
    double readings = 0;  // per second, each
    double load = 0;
};

FloorRow MeasureFloor(int n, double seconds, int exposureUs, const QString &dir)
{
    FloorRow row;
    row.sensors = n;
    std::vector<std::unique_ptr<Sim>> sims;
    std::vector<std::unique_ptr<QProcess>> clients;
    QStringList targets;
    for (int i = 0; i < n; i++) {
        sims.emplace_back(new Sim({"--serial", QString::number(3000 + i)}));
        targets << sims.back()->target();
    }
    SetExposure(targets, exposureUs, dir);
    for (int i = 0; i < n; i++) {
        clients.emplace_back(new QProcess);
        clients.back()->start(QCoreApplication::applicationFilePath(),
                              {"--floor-client", sims[size_t(i)]->target().section(':', 2)});
        clients.back()->waitForStarted(5000);
    }
    QTest::qWait(2000);
    double c0 = 0, c1 = 0;
    for (auto &c : clients) c0 += CpuSeconds(c->processId());
    QElapsedTimer t;
    t.start();
    QTest::qWait(int(seconds * 1000));
    for (auto &c : clients) c1 += CpuSeconds(c->processId());
    row.cpu = (c1 - c0) / (t.elapsed() / 1000.0) * 100;
    row.load = LoadAverage();
    for (auto &c : clients) {
        c->terminate();
        c->waitForFinished(5000);
        row.readings += c->readAllStandardOutput().trimmed().toDouble() / n;
    }
    return row;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--floor-client")) return FloorClient(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    double seconds = 10;
    int exposure = 0, rounds = 1;
    bool floor = true;
    QString baseline;
    QList<int> sizes = {1, 10, 50};
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString a = argv[i], v = argv[i + 1];
        if (a == "--seconds") seconds = v.toDouble();
        if (a == "--exposure") exposure = v.toInt();
        if (a == "--baseline") baseline = QFileInfo(v).absoluteFilePath();
        if (a == "--rounds") rounds = std::max(1, v.toInt());
        if (a == "--floor") floor = v != "0";
        if (a == "--sizes") {
            sizes.clear();
            for (const QString &s : v.split(',')) sizes << s.toInt();
        }
    }
    QTemporaryDir dir;
    Broker broker(dir.path());
    if (!broker.ok()) {
        std::fprintf(stderr, "bench: the broker did not start:\n%s\n", broker.log().constData());
        return 1;
    }
    if (!baseline.isEmpty() && !QFileInfo(baseline).isExecutable()) {
        std::fprintf(stderr, "bench: the baseline %s is no program\n", qPrintable(baseline));
        return 1;
    }
    std::printf("lcx-pilot publish, --deadband 0, %.0f s per size, local mosquitto; %ld cores, load %.2f at the start\n",
                seconds, sysconf(_SC_NPROCESSORS_ONLN), LoadAverage());
    if (!baseline.isEmpty())
        std::printf("before: %s, after: %s; %d round(s) per size, the order alternating\n", qPrintable(baseline),
                    qPrintable(clitest::PilotBin()), rounds);
    std::printf("\n");
    QVector<Row> rows;
    for (int n : sizes) {
        if (baseline.isEmpty()) {
            rows << Measure(broker, n, seconds, exposure, dir.path());
            continue;
        }
        for (int k = 0; k < rounds; k++)
            for (int j = 0; j < 2; j++) {
                const bool before = (j == 0) == (k % 2 == 0);
                Row r = Measure(broker, n, seconds, exposure, dir.path(), before ? baseline : QString());
                r.build = before ? "before" : "after";
                rows << r;
            }
    }

    QVector<FloorRow> floors;
    if (floor)
        for (int n : sizes) floors << MeasureFloor(n, seconds, exposure, dir.path());

    const bool compare = !baseline.isEmpty();
    std::printf("|%s Sensors | scans/s each | readings/s each | CPU node | CPU sensor processes | CPU per sensor | CPU per reading | RSS in all | PSS in all | PSS per sensor | "
                "USS per sensor | DDATA/s | metrics/s | delay median | delay p99 | delay max | load |\n",
                compare ? " Build |" : "");
    std::printf("|%s---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n", compare ? "---|" : "");
    for (const Row &r : rows) {
        const double cpu = r.cpuNode + r.cpuSensors;
        const double pss = r.pssNode + r.pssSensors;
        if (compare) std::printf("| %s ", qPrintable(r.build));
        std::printf("| %d | %.0f | %.0f | %.1f %% | %.1f %% | %.1f %% | %.0f us | %.1f MB | %.1f MB | %.1f MB | %.1f MB | %.0f | %.0f | %.1f ms | "
                    "%.1f ms | %.1f ms | %.2f |\n",
                    r.sensors, r.scans, r.readings, r.cpuNode, r.cpuSensors, cpu / r.sensors,
                    r.readings > 0 ? cpu / 100 / (r.readings * r.sensors) * 1e6 : 0.0, r.rssNode + r.rssSensors, pss,
                    pss / r.sensors, (r.ussNode + r.ussSensors) / r.sensors, r.messages, r.metrics, r.median, r.p99, r.max, r.load);
        if (r.births < r.sensors) std::printf("  (only %d of %d sensors were born)\n", r.births, r.sensors);
    }
    if (compare) {
        // Per size, the means of each build's rounds, after against before.
        std::printf("\n| Sensors | CPU in all, after / before | CPU node | CPU sensor processes | readings/s | DDATA/s | delay median | delay p99 |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (int n : sizes) {
            Row a, b;
            int na = 0, nb = 0;
            for (const Row &r : rows) {
                if (r.sensors != n) continue;
                Row &m = r.build == "after" ? a : b;
                (r.build == "after" ? na : nb)++;
                m.cpuNode += r.cpuNode;
                m.cpuSensors += r.cpuSensors;
                m.messages += r.messages;
                m.readings += r.readings;
                m.median += r.median;
                m.p99 += r.p99;
            }
            auto ratio = [&](double x, double y) { return y > 0 && na > 0 && nb > 0 ? (x / na) / (y / nb) : 0.0; };
            std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", n,
                        ratio(a.cpuNode + a.cpuSensors, b.cpuNode + b.cpuSensors), ratio(a.cpuNode, b.cpuNode),
                        ratio(a.cpuSensors, b.cpuSensors), ratio(a.readings, b.readings), ratio(a.messages, b.messages), ratio(a.median, b.median),
                        ratio(a.p99, b.p99));
        }
    }
    if (!floors.isEmpty()) {
        std::printf("\nThe floor: a bare process per sensor that only sleeps to the next scan, takes the reply and sends "
                    "the next request (no event loop, no link code, no pipe):\n\n");
        std::printf("| Sensors | readings/s each | CPU in all | CPU per reading | load |\n|---|---|---|---|---|\n");
        for (const FloorRow &f : floors)
            std::printf("| %d | %.0f | %.1f %% | %.0f us | %.2f |\n", f.sensors, f.readings, f.cpu,
                        f.readings > 0 ? f.cpu / 100 / (f.readings * f.sensors) * 1e6 : 0.0, f.load);
    }
    std::printf("\nCPU in %% of one core (node process alone, then its sensor processes); delays count from the metric time, a whole ms (up to 1 ms early); RSS counts shared "
                "libraries once per process, PSS shares them out, USS is what each process holds alone.\n");
    return 0;
}
