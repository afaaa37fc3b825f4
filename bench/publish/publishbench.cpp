// The edge node at scale: for 1, 10 and 50 simulated sensors in one run,
// the node (lcx-pilot publish and its sensor processes) against a local
// mosquitto with a subscriber that decodes every message. Prints CPU (in %
// of one core) and memory (resident, and proportional: shared pages divided
// among the processes that share them) of the node in all and per sensor,
// the readings the sensors answered, DDATA messages per second, and the
// delay from the sensor's reply (the metric's time of taking) to the
// subscriber's receipt. A benchmark, not a test: it states, it does not judge.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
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
};

// exposureUs > 0: the sensors' RAM set gets that Exposure-Time first, which
// sets their scan rate (the scan period is the exposure plus 40 us).
Row Measure(Broker &broker, int n, double seconds, int exposureUs, const QString &dir)
{
    Row row;
    row.sensors = n;
    std::vector<std::unique_ptr<Sim>> sims;
    QStringList targets;
    for (int i = 0; i < n; i++) {
        sims.emplace_back(new Sim({"--serial", QString::number(3000 + i)}));
        targets << sims.back()->target();
    }
    if (exposureUs > 0) {
        QFile f(dir + "/exposure.ini");
        f.open(QIODevice::WriteOnly);
        f.write(QString("[PARA]\nExposure-Time = %1\n").arg(exposureUs).toUtf8());
        f.close();
        for (const QString &t : targets) {
            const auto r = clitest::Pilot({"params", "set", t, "--to", "ram", f.fileName()});
            if (r.code != 0) std::fprintf(stderr, "bench: %s: %s", qPrintable(t), r.err.constData());
        }
    }
    Subscriber sub(broker.port());
    Node node(QStringList(targets) << "--broker" << broker.url() << "--group" << "bench" << "--node"
                                   << QString("n%1").arg(n) << "--deadband" << "0");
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
    double n0, s0, n1, s1;
    const int from = sub.count();
    QElapsedTimer t;
    t.start();
    cpuNow(n0, s0);
    QTest::qWait(int(seconds * 1000));
    cpuNow(n1, s1);
    const double elapsed = t.elapsed() / 1000.0;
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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 10;
    int exposure = 0;
    QList<int> sizes = {1, 10, 50};
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString a = argv[i], v = argv[i + 1];
        if (a == "--seconds") seconds = v.toDouble();
        if (a == "--exposure") exposure = v.toInt();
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
    std::printf("lcx-pilot publish, --deadband 0, %.0f s per size, local mosquitto; %ld cores, load %.2f at the start\n\n",
                seconds, sysconf(_SC_NPROCESSORS_ONLN), LoadAverage());
    QVector<Row> rows;
    for (int n : sizes) rows << Measure(broker, n, seconds, exposure, dir.path());

    std::printf("| Sensors | scans/s each | CPU node | CPU sensor processes | CPU per sensor | RSS in all | PSS in all | PSS per sensor | "
                "USS per sensor | DDATA/s | metrics/s | delay median | delay p99 | delay max | load |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row &r : rows) {
        const double cpu = r.cpuNode + r.cpuSensors;
        const double pss = r.pssNode + r.pssSensors;
        std::printf("| %d | %.0f | %.1f %% | %.1f %% | %.1f %% | %.1f MB | %.1f MB | %.1f MB | %.1f MB | %.0f | %.0f | %.1f ms | "
                    "%.1f ms | %.1f ms | %.2f |\n",
                    r.sensors, r.scans, r.cpuNode, r.cpuSensors, cpu / r.sensors, r.rssNode + r.rssSensors, pss,
                    pss / r.sensors, (r.ussNode + r.ussSensors) / r.sensors, r.messages, r.metrics, r.median, r.p99, r.max, r.load);
        if (r.births < r.sensors) std::printf("  (only %d of %d sensors were born)\n", r.births, r.sensors);
    }
    std::printf("\nCPU in %% of one core (node process alone, then its sensor processes); delays count from the metric time, a whole ms (up to 1 ms early); RSS counts shared "
                "libraries once per process, PSS shares them out, USS is what each process holds alone.\n");
    return 0;
}
