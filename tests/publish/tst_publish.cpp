// lcx-pilot publish against a real broker: mosquitto started here, the
// simulators as sensors, and a subscriber of the tests' own that decodes
// every message from the wire format.
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <functional>

#include "publish_util.h"

using namespace pubtest;

namespace {

const QString kGroup = "line1";
const QString kNode = "edge1";

QString Topic(const char *type, const QString &device = {})
{
    QString t = QString("spBv1.0/%1/%2/%3").arg(kGroup, type, kNode);
    if (!device.isEmpty()) t += "/" + device;
    return t;
}

// The parameter file of a memory, read with lcx-pilot params get: key -> value.
QMap<QString, qint64> StoredSet(const QString &target, const char *memory)
{
    const auto r = clitest::Pilot({"params", "get", target, "--from", memory, "-o", "-"});
    QMap<QString, qint64> set;
    const QRegularExpression line("^\\s*([A-Za-z0-9-]+)\\s*=\\s*\"?(\\d+)\"?\\s*$");
    for (const QByteArray &l : r.out.split('\n')) {
        const auto m = line.match(QString::fromLatin1(l).trimmed());
        if (m.hasMatch()) set[m.captured(1)] = m.captured(2).toLongLong();
    }
    return set;
}

// The measurement records the simulator sent (order 8), from its frame log:
// left edge, right edge, measured value, edge count, measured value in um.
QSet<QString> LoggedRecords(const QString &logPath)
{
    QSet<QString> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int at = line.indexOf(" TX frame 55 08 ");
        if (at < 0) continue;
        const QList<QByteArray> hex = line.mid(at + 10).trimmed().split(' ');
        if (hex.size() < 8 + 12) continue;
        auto u16 = [&](int i) { return hex[8 + i].toUInt(nullptr, 16) | (hex[9 + i].toUInt(nullptr, 16) << 8); };
        const quint32 um = u16(8) | (quint32(u16(10)) << 16);
        out.insert(QString("%1 %2 %3 %4 %5").arg(u16(0)).arg(u16(2)).arg(u16(4)).arg(u16(6)).arg(um));
    }
    return out;
}

// Values of a device as a subscriber sees them: its birth, then each data
// message applied on top.
struct DeviceView {
    QMap<QString, sptest::Metric> values;
    void apply(const sptest::Payload &p)
    {
        for (const auto &m : p.metrics) values[m.name] = m;
    }
    QString record() const
    {
        auto u = [&](const char *n) { return values.value(n).u; };
        return QString("%1 %2 %3 %4 %5")
            .arg(u("Measurement/Left Edge"))
            .arg(u("Measurement/Right Edge"))
            .arg(u("Measurement/M-Value [pixel]"))
            .arg(u("Measurement/Edge Count"))
            .arg(qRound64(values.value("Measurement/M-Value [mm]").d * 1000));
    }
};

QStringList NodeArgs(const Broker &b, const QStringList &targets, const QStringList &more = {})
{
    return QStringList(targets) << "--broker" << b.url() << "--group" << kGroup << "--node" << kNode << more;
}

bool IsNodeMessage(const Message &m) { return m.topic.startsWith(QString("spBv1.0/%1/").arg(kGroup)) && m.topic.section('/', 3, 3) == kNode; }

// Every message of the node after the first NBIRTH carries seq+1 (mod 256),
// an NBIRTH starts again at 0, an NDEATH has none. wraps: how often 255 was
// followed by 0.
void CheckSeq(const QVector<Message> &all, int *wraps = nullptr)
{
    int expect = -1;
    if (wraps) *wraps = 0;
    for (const Message &m : all) {
        if (!IsNodeMessage(m)) continue;
        QVERIFY2(m.decoded.ok, qPrintable(m.topic));
        const QString type = m.type();
        if (type == "NCMD" || type == "DCMD") continue;
        if (type == "NDEATH") {
            QVERIFY(!m.decoded.hasSeq);
            expect = -1;
            continue;
        }
        QVERIFY2(m.decoded.hasSeq, qPrintable(m.topic));
        if (type == "NBIRTH") {
            QCOMPARE(m.decoded.seq, uint64_t(0));
        } else {
            QVERIFY2(expect >= 0, qPrintable("message before NBIRTH: " + m.topic));
            QCOMPARE(m.decoded.seq, uint64_t(expect));
            if (wraps && expect == 0) ++*wraps;
        }
        expect = int((m.decoded.seq + 1) % 256);
    }
}

uint64_t BdSeq(const Message &m)
{
    const auto *b = m.decoded.find("bdSeq");
    return b && b->datatype == 8 ? b->u : ~uint64_t(0);
}

// A copy of lcx-pilot in dir, whose settings directory (where a node keeps
// the bdSeq of its next session) is then dir: a node that starts from it
// starts as on a machine of its own. Empty when the copy failed.
QString PilotIn(const QString &dir)
{
    const QString tool = dir + "/" + QFileInfo(NodeProgram()).fileName();
    const QDir bin = QFileInfo(NodeProgram()).dir();
    if (!QFile::copy(NodeProgram(), tool) ||
        !QFile::copy(bin.filePath("Q-VOR-LCX-PilotV40.uir"), dir + "/Q-VOR-LCX-PilotV40.uir"))
        return {};
    return tool;
}

// The file in which a node started from a copy in dir keeps its bdSeq.
QString BdSeqFile(const QString &dir) { return dir + "/LCX-Publish-" + kGroup + "+" + kNode + ".bdseq"; }

}  // namespace

class TestPublish : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLine();
    void birthsDataAndFaults();
    void brokerRestart();
    void passwords();
    void writes();
    void tls();
    void sameSerialTwice();
    void sensorStopsAnswering();
    void bdSeqAcrossRestarts();
    void slowSensorReadAtOnce();

private:
    QTemporaryDir dir_;
};

void TestPublish::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(Broker::Program()) || !QStandardPaths::findExecutable("mosquitto").isEmpty(),
             "mosquitto is not installed (scripts/setup installs it)");
}

// A wrong command line is said in one line, exit 2, before any sensor or
// broker is touched (the target and broker here do not exist).
void TestPublish::commandLine()
{
    const QString t = "tcp:127.0.0.1:1";
    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{t, "--group", "g"}, "needs --broker"},
        {{t, "--broker", "mqtt://127.0.0.1:1"}, "needs --group"},
        {{"--broker", "mqtt://127.0.0.1:1", "--group", "g"}, "needs a TARGET"},
        {{t, "--broker", "http://127.0.0.1", "--group", "g"}, "mqtt://HOST"},
        {{t, "--broker", "mqtt://127.0.0.1:70000", "--group", "g"}, "port must be 1 to 65535"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "line/1"}, "--group: an id"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--node", "a+b"}, "--node: an id"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--cafile", "/etc/hostname"}, "--cafile needs --tls"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--tls", "--cafile", "/nonexistent/ca.pem"}, "cannot read the CA file"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--password-file", "/etc/hostname"}, "needs --username"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--username", "u", "--password-file", "/nonexistent"}, "cannot read the password file"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--interval", "0"}, "--interval takes"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--deadband", "-1"}, "--deadband takes"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--keep", "x"}, "--keep takes"},
        {{t, "--broker", "mqtt://127.0.0.1:1", "--group", "g", "--json"}, "unknown option '--json'"},
        {{t, t, "--broker", "mqtt://127.0.0.1:1", "--group", "g"}, "given twice"},
        {{"tcp:", "--broker", "mqtt://127.0.0.1:1", "--group", "g"}, "tcp:"},
    };
    for (const auto &c : cases) {
        const auto r = RunNode(QStringList("publish") << c.args, 10000);
        QVERIFY2(r.code == 2 && r.err.contains(c.says), qPrintable(c.args.join(' ') + " -> " + r.err));
        QCOMPARE(r.err.count('\n'), 2);  // the reason and where to find help
        QVERIFY(r.out.isEmpty());
    }
    const auto help = RunNode({"publish", "--help"}, 10000);
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("--allow-writes") && help.out.contains("LCX_MQTT_PASSWORD"));
}

// Births before data, seq continuity, every value against the simulator,
// rebirth on NCMD, a sensor going and coming (and a new one in its place),
// and the will's NDEATH after SIGKILL with the NBIRTH's bdSeq.
void TestPublish::birthsDataAndFaults()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    const QString log = d.path() + "/sim-a.log";
    Sim a({"--serial", "2101", "--log", log});
    Sim b({"--serial", "2102", "--pixels", "2048", "--firmware", "Q-VOR-LCX V4.0.3 17.03.2016 a\\b\tc\nd"});
    const auto ramA = StoredSet(a.target(), "ram"), eepromB = StoredSet(b.target(), "eeprom");
    QCOMPARE(ramA.size(), 29);
    QCOMPARE(eepromB.size(), 29);

    Subscriber sub(broker.port());
    QVERIFY(sub.ready());
    const QString pilot = PilotIn(d.path());  // a fresh node: bdSeq 0
    QVERIFY(!pilot.isEmpty());
    Node node(NodeArgs(broker, {a.target(), b.target()}, {"--interval", "1"}), {}, pilot);
    const auto dataOf = [&](const QString &dev, int n) {
        return [dev, n, &sub] {
            int c = 0;
            for (const Message &m : sub.messages()) c += m.topic == Topic("DDATA", dev);
            return c >= n;
        };
    };
    QVERIFY2(WaitFor(dataOf("2101", 40), Ms(15000)) && WaitFor(dataOf("2102", 5), Ms(5000)), node.out() + node.err());

    auto all = sub.messages();
    QCOMPARE(all.first().topic, Topic("NBIRTH"));
    const auto &nb = all.first().decoded;
    const uint64_t bdSeq = BdSeq(all.first());
    QCOMPARE(bdSeq, uint64_t(0));
    QVERIFY(nb.find("Node Control/Rebirth") && nb.find("Node Control/Rebirth")->datatype == 11);
    QCOMPARE(nb.find("Node Control/Rebirth")->u, uint64_t(0));
    CheckSeq(all);

    QMap<QString, DeviceView> views;
    QMap<QString, int> births;
    int checked = 0;
    const QSet<QString> logged = LoggedRecords(log);
    QVERIFY(logged.size() > 10);
    for (const Message &m : all) {
        const QString dev = m.device();
        if (m.type() == "DBIRTH") {
            births[dev]++;
            views[dev] = DeviceView();
            views[dev].apply(m.decoded);
        } else if (m.type() == "DDATA") {
            QVERIFY2(births.value(dev) > 0, qPrintable("DDATA before DBIRTH for " + dev));
            QVERIFY(m.decoded.timestamp >= m.decoded.metrics.first().timestamp);
            // A device sends in DDATA only metrics its DBIRTH announced, with their types.
            for (const auto &x : m.decoded.metrics) {
                QVERIFY2(views[dev].values.contains(x.name), qPrintable(x.name));
                QCOMPARE(x.datatype, views[dev].values[x.name].datatype);
            }
            views[dev].apply(m.decoded);
            // Every state the subscriber sees is a record the sensor sent.
            const bool measured = m.decoded.find("Measurement/M-Value [pixel]") || m.decoded.find("Measurement/Left Edge") ||
                                  m.decoded.find("Measurement/Right Edge") || m.decoded.find("Measurement/Edge Count");
            if (dev == "2101" && measured) {
                QVERIFY2(logged.contains(views[dev].record()), qPrintable(views[dev].record()));
                checked++;
            }
        }
    }
    QVERIFY2(checked >= 15, qPrintable(QString::number(checked)));

    // The births: identity, link, calibration, both parameter sets with captions.
    const Message &birthA = all[sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2101"); }, 0)];
    const Message &birthB = all[sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2102"); }, 0)];
    const auto &pa = birthA.decoded, &pb = birthB.decoded;
    QCOMPARE(pa.find("Identity/Serial Number")->u, uint64_t(2101));
    QCOMPARE(pa.find("Identity/Serial Number")->datatype, 6u);
    QCOMPARE(pb.find("Identity/Pixels")->u, uint64_t(2048));
    QCOMPARE(pa.find("Identity/Model")->s, QString("Q-VOR-LCX"));
    QCOMPARE(pb.find("Identity/Firmware")->s, QString("Q-VOR-LCX V4.0.3 17.03.2016 a\\b\tc\nd"));
    QCOMPARE(pa.find("Identity/Firmware Version")->u, uint64_t(403));
    QCOMPARE(pa.find("Link/Target")->s, a.target());
    QCOMPARE(pa.find("Link/State")->s, QString("connected"));
    QCOMPARE(pa.find("Calibration/Objective")->datatype, 12u);
    QVERIFY(pa.find("Measurement/Scans per Second")->d > 10);
    for (auto it = ramA.begin(); it != ramA.end(); ++it) {
        const auto *m = pa.find("Parameters/RAM/" + it.key());
        QVERIFY2(m, qPrintable(it.key()));
        QCOMPARE(qint64(m->u), it.value());
        QVERIFY(!m->props.value("caption").isEmpty());
    }
    for (auto it = eepromB.begin(); it != eepromB.end(); ++it)
        QCOMPARE(qint64(pb.find("Parameters/EEPROM/" + it.key())->u), it.value());
    QCOMPARE(pa.find("Parameters/RAM/Teach-Value")->props.value("caption"), QString("TEACH-VALUE [Pixel]"));

    // Rebirth on NCMD: NBIRTH (seq 0, same session, same bdSeq), then both devices.
    int from = sub.count();
    sub.publish(Topic("NCMD"), sptest::Encode(NowMs(), {{"Node Control/Rebirth", 11, 1}}));
    const int nb2 = sub.waitFor([](const Message &m) { return m.topic == Topic("NBIRTH"); }, Ms(5000), from);
    QVERIFY(nb2 > 0);
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2101"); }, Ms(5000), nb2) > nb2);
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2102"); }, Ms(5000), nb2) > nb2);
    QCOMPARE(BdSeq(sub.messages()[nb2]), bdSeq);

    // A sensor that goes: DDEATH; back with its serial number: DBIRTH again.
    from = sub.count();
    b.stop();
    QVERIFY2(sub.waitFor([](const Message &m) { return m.topic == Topic("DDEATH", "2102"); }, Ms(10000), from) >= 0,
             node.out());
    from = sub.count();
    b.start();
    QVERIFY2(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2102"); }, Ms(10000), from) >= 0,
             node.out());
    // Another sensor at that target is a new device; the old one stays dead.
    b.stop();
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DDEATH", "2102"); }, Ms(10000), from) >= 0);
    from = sub.count();
    b.start({"--serial", "2199"});
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2199"); }, Ms(10000), from) >= 0);
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DDATA", "2199"); }, Ms(10000), from) >= 0);
    for (const Message &m : sub.messages().mid(from)) QVERIFY(m.device() != "2102");

    // Enough messages for seq to wrap from 255 to 0 (a message other than
    // NBIRTH with seq 0); a slower node, as under Wine, takes longer to get there.
    QVERIFY2(sub.waitFor([](const Message &m) {
        const QString t = m.type();
        return IsNodeMessage(m) && t != "NBIRTH" && t != "NDEATH" && t != "NCMD" && t != "DCMD" && m.decoded.hasSeq &&
               m.decoded.seq == 0;
    }, Ms(30000)) >= 0, "seq never wrapped from 255 to 0");

    // SIGKILL: the broker delivers the will, with the NBIRTH's bdSeq.
    from = sub.count();
    node.kill9();
    const int death = sub.waitFor([](const Message &m) { return m.topic == Topic("NDEATH"); }, Ms(10000), from);
    QVERIFY(death >= 0);
    QCOMPARE(BdSeq(sub.messages()[death]), bdSeq);
    int wraps = 0;
    CheckSeq(sub.messages(), &wraps);
    QVERIFY2(wraps > 0, "seq never wrapped from 255 to 0");
}

// The broker goes and comes: the node reconnects, is born again with the next
// bdSeq, and sends what it measured meanwhile (bounded by --keep) as history.
void TestPublish::brokerRestart()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "2301"});
    std::unique_ptr<Subscriber> sub(new Subscriber(broker.port()));
    const QString pilot = PilotIn(d.path());  // a fresh node: bdSeq 0
    QVERIFY(!pilot.isEmpty());
    Node node(NodeArgs(broker, {a.target()}, {"--keep", "20"}), {}, pilot);
    QVERIFY2(sub->waitFor([](const Message &m) { return m.topic == Topic("DDATA", "2301"); }, Ms(15000)) >= 0,
             node.out() + node.err());
    QCOMPARE(BdSeq(sub->messages().first()), uint64_t(0));

    const uint64_t away = NowMs();
    sub.reset();
    broker.stop();
    QTest::qWait(2500);  // the sensor goes on measuring
    QVERIFY(broker.start());
    sub.reset(new Subscriber(broker.port()));
    const int nb = sub->waitFor([](const Message &m) { return m.topic == Topic("NBIRTH"); }, Ms(15000));
    QVERIFY2(nb >= 0, node.out());
    QCOMPARE(BdSeq(sub->messages()[nb]), uint64_t(1));
    const int db = sub->waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2301"); }, Ms(5000), nb);
    QVERIFY(db > nb);
    // History: after the birth, marked, taken while the broker was away, at most 20 messages.
    QVERIFY(WaitFor([&] {
        for (const Message &m : sub->messages())
            if (m.type() == "DDATA" && !m.decoded.metrics.isEmpty() && !m.decoded.metrics.first().historical) return true;
        return false;
    }, Ms(10000)));
    int historical = 0;
    for (const Message &m : sub->messages().mid(db + 1)) {
        if (m.type() != "DDATA") continue;
        const bool hist = m.decoded.metrics.first().historical;
        for (const auto &x : m.decoded.metrics) QCOMPARE(x.historical, hist);
        if (!hist) break;  // history comes first, then the live values
        historical++;
        QVERIFY(m.decoded.metrics.first().timestamp >= away);
        QVERIFY(m.decoded.metrics.first().timestamp <= sub->messages()[nb].decoded.timestamp);
    }
    QVERIFY2(historical > 0 && historical <= 20, qPrintable(QString::number(historical)));
    CheckSeq(sub->messages());
    QVERIFY(node.out().contains("lost the broker"));
    QCOMPARE(node.stop(), 0);
}

// A wrong password is refused with a clear message and ends the node; a
// password is never taken from the command line and never printed.
void TestPublish::passwords()
{
    QTemporaryDir d;
    const QString pw = d.path() + "/passwords";
    QCOMPARE(QProcess::execute("mosquitto_passwd", {"-b", "-c", pw, "lcx", "s3cret-right"}), 0);
    Broker broker(d.path(), {"allow_anonymous false", "password_file " + pw});
    QVERIFY2(broker.ok(), broker.log());

    QFile wrong(d.path() + "/wrong");
    QVERIFY(wrong.open(QIODevice::WriteOnly));
    wrong.write("s3cret-wrong\n");
    wrong.close();
    Sim a({"--serial", "2401"});
    {
        Node node(NodeArgs(broker, {a.target()}, {"--username", "lcx", "--password-file", wrong.fileName()}));
        QVERIFY2(node.finished(Ms(15000)), node.out() + node.err() + broker.log());
        QCOMPARE(node.exitCode(), 1);
        const QByteArray said = node.out() + node.err();
        QVERIFY2(node.err().contains("refused") && node.err().contains("lcx"), said);
        QVERIFY(!said.contains("s3cret"));
    }
    {
        Node node(NodeArgs(broker, {a.target()}, {"--username", "lcx", "--password", "s3cret-right"}));
        QVERIFY(node.finished(Ms(5000)));
        QCOMPARE(node.exitCode(), 2);
        QVERIFY(node.err().contains("--password-file"));
        QVERIFY(!node.err().contains("s3cret"));
    }
    // The right one from the environment.
    {
        QProcess sub;
        // The broker listens on 127.0.0.1; "localhost" need not resolve (a fresh root has no /etc/hosts).
        sub.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-u", "lcx", "-P", "s3cret-right", "-t",
                                    "spBv1.0/#", "-C", "2", "-v"});
        QVERIFY(sub.waitForStarted(5000));
        QTest::qWait(300);
        Node node(NodeArgs(broker, {a.target()}, {"--username", "lcx"}), {"LCX_MQTT_PASSWORD=s3cret-right"});
        QVERIFY2(sub.waitForFinished(Ms(15000)), node.out() + node.err());
        const QByteArray got = sub.readAllStandardOutput();
        QVERIFY2(got.contains(Topic("NBIRTH").toUtf8()) && got.contains(Topic("DBIRTH", "2401").toUtf8()), got);
        QCOMPARE(node.stop(), 0);
        QVERIFY(!(node.out() + node.err()).contains("s3cret"));
    }
}

// DCMD parameter writes: refused without --allow-writes (the sensor keeps
// its set), carried out with it through the verified path, repairs listed,
// outcome and new values published.
void TestPublish::writes()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "2501"});
    const auto before = StoredSet(a.target(), "eeprom");
    QVERIFY(before.value("Teach-Value") != 460);
    const QByteArray cmd = sptest::Encode(NowMs(), {{"Parameters/EEPROM/Teach-Value", 6, 460},
                                                    {"Parameters/EEPROM/Upper-Tolerance", 6, 33},
                                                    {"Parameters/EEPROM/Power", 6, 2000}});
    auto result = [](Subscriber &s, int from) {
        const int i = s.waitFor([](const Message &m) { return m.decoded.find("Write/Result") && m.type() == "DDATA"; },
                                20000, from);
        return i < 0 ? sptest::Payload() : s.messages()[i].decoded;
    };
    {
        Subscriber sub(broker.port());
        Node node(NodeArgs(broker, {a.target()}));
        QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2501"); }, Ms(15000)) >= 0);
        sub.publish(Topic("DCMD", "2501"), cmd);
        const auto r = result(sub, 0);
        QVERIFY(r.ok);
        QCOMPARE(r.find("Write/Result")->s, QString("refused"));
        QVERIFY(r.find("Write/Message")->s.contains("--allow-writes"));
        QCOMPARE(node.stop(), 0);
    }
    QCOMPARE(StoredSet(a.target(), "eeprom"), before);
    {
        Subscriber sub(broker.port());
        Node node(NodeArgs(broker, {a.target()}, {"--allow-writes"}));
        QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2501"); }, Ms(15000)) >= 0);
        // Not a parameter: refused as a whole, nothing written.
        sub.publish(Topic("DCMD", "2501"),
                    sptest::Encode(NowMs(), {{"Parameters/EEPROM/Teach-Value", 6, 470}, {"Parameters/EEPROM/No-Such", 6, 1}}));
        auto r = result(sub, 0);
        QVERIFY(r.ok);
        QCOMPARE(r.find("Write/Result")->s, QString("refused"));
        QVERIFY(r.find("Write/Message")->s.contains("No-Such"));
        const int from = sub.count();
        sub.publish(Topic("DCMD", "2501"), cmd);
        r = result(sub, from);
        QVERIFY(r.ok);
        QCOMPARE(r.find("Write/Result")->s, QString("verified"));
        const QString text = r.find("Write/Message")->s;
        QVERIFY2(text.contains("Teach-Value") && text.contains("Power repaired: the command gives 2000, 1000 is written"), qPrintable(text));
        QCOMPARE(r.find("Parameters/EEPROM/Teach-Value")->u, uint64_t(460));
        QCOMPARE(r.find("Parameters/EEPROM/Upper-Tolerance")->u, uint64_t(33));
        QCOMPARE(r.find("Parameters/EEPROM/Power")->u, uint64_t(1000));
        QCOMPARE(node.stop(), 0);
        CheckSeq(sub.messages());
    }
    auto after = StoredSet(a.target(), "eeprom");
    QCOMPARE(after.value("Teach-Value"), 460);
    QCOMPARE(after.value("Upper-Tolerance"), 33);
    QCOMPARE(after.value("Power"), 1000);
    after["Teach-Value"] = before["Teach-Value"];
    after["Upper-Tolerance"] = before["Upper-Tolerance"];
    after["Power"] = before["Power"];
    QCOMPARE(after, before);  // nothing else changed
}

// TLS: the node checks the broker against the CA it is given; without it
// (the system's CAs) the broker's certificate is refused.
void TestPublish::tls()
{
    QTemporaryDir d;
    const QString p = d.path();
    auto run = [&](const QStringList &args) {
        QProcess o;
        o.setWorkingDirectory(p);
        o.start("openssl", args);
        o.waitForFinished(20000);
        return o.exitStatus() == QProcess::NormalExit && o.exitCode() == 0;
    };
    QVERIFY(run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=lcx test CA"}));
    QVERIFY(run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
                 "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    QFile ext(p + "/ext.cnf");
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    QVERIFY(run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                 "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    Broker broker(p, {"cafile " + p + "/ca.pem", "certfile " + p + "/server.pem", "keyfile " + p + "/server.key"});
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "2601"});
    {
        Subscriber sub(broker.port(), p + "/ca.pem");
        QVERIFY2(sub.ready(), broker.log());
        Node node(QStringList{a.target(), "--broker", broker.url("mqtts"), "--cafile", p + "/ca.pem", "--group", kGroup,
                              "--node", kNode});
        QVERIFY2(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2601"); }, Ms(15000)) >= 0,
                 node.out() + node.err());
        QCOMPARE(node.stop(), 0);
    }
    {
        Node node(QStringList{a.target(), "--broker", broker.url(), "--tls", "--group", kGroup, "--node", kNode});
        QVERIFY(WaitFor([&] { return node.out().contains("cannot reach the broker"); }, Ms(10000)));
        QVERIFY(!node.out().contains("connected to"));
        QCOMPARE(node.stop(), 0);
    }
}

// Device ids are unique under a node: two sensors with one serial number
// are two devices, the second named with its target too.
void TestPublish::sameSerialTwice()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "2701"}), b({"--serial", "2701"});
    Subscriber sub(broker.port());
    Node node(NodeArgs(broker, {a.target(), b.target()}));
    const auto born = [&](int n) {
        return WaitFor([&] {
            int c = 0;
            for (const Message &m : sub.messages()) c += m.type() == "DBIRTH";
            return c >= n;
        }, Ms(15000));
    };
    QVERIFY2(born(2), node.out());
    QSet<QString> ids;
    for (const Message &m : sub.messages())
        if (m.type() == "DBIRTH") ids.insert(m.device());
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.contains("2701"));
    const QString port = b.target().section(':', 2);
    const QString portA = a.target().section(':', 2);
    QVERIFY2(ids.contains("2701-tcp-127.0.0.1-" + port) || ids.contains("2701-tcp-127.0.0.1-" + portA),
             qPrintable(QStringList(ids.values()).join(' ')));
    QCOMPARE(node.stop(), 0);
}

// A sensor that falls silent with its connection open (a pulled cable, a
// hung gateway): "no reply" after the first failed reading, DDEATH after the
// second, DBIRTH again once it answers.
void TestPublish::sensorStopsAnswering()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "2801"});
    Subscriber sub(broker.port());
    Node node(NodeArgs(broker, {a.target()}));
    QVERIFY(sub.waitFor([](const Message &m) { return m.topic == Topic("DDATA", "2801"); }, Ms(15000)) >= 0);
    int from = sub.count();
    a.pause(true);
    const int death = sub.waitFor([](const Message &m) { return m.topic == Topic("DDEATH", "2801"); }, Ms(10000), from);
    a.pause(false);
    QVERIFY2(death >= 0, node.out());
    const auto all = sub.messages();
    bool noReply = false;
    for (int i = from; i < death; i++) {
        const auto *state = all[i].decoded.find("Link/State");
        noReply = noReply || (state && state->s == "no reply");
    }
    QVERIFY(noReply);
    // Two time-outs of 2 s: not sooner.
    QVERIFY(all[death].receivedMs - all[from > 0 ? from - 1 : 0].receivedMs >= 3500);
    from = sub.count();
    QVERIFY2(sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "2801"); }, Ms(15000), from) >= 0,
             node.out());
    CheckSeq(sub.messages());
    QCOMPARE(node.stop(), 0);
}

// A restarted node goes on with the next bdSeq, in its NBIRTH and in its
// will, whether it was killed or stopped, past 255 to 0; a file it cannot
// read is said and the count starts at 0.
void TestPublish::bdSeqAcrossRestarts()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    const QString pilot = PilotIn(d.path());
    QVERIFY(!pilot.isEmpty());
    Sim a({"--serial", "2901"});
    Subscriber sub(broker.port());
    QVERIFY(sub.ready());
    // One life of the node: its NBIRTH's bdSeq, and that of its NDEATH (the
    // will after SIGKILL, its own after SIGTERM).
    const auto life = [&](bool kill, uint64_t &birth, uint64_t &death, QByteArray &said) {
        const int from = sub.count();
        Node node(NodeArgs(broker, {a.target()}), {}, pilot);
        const int nb = sub.waitFor([](const Message &m) { return m.topic == Topic("NBIRTH"); }, Ms(15000), from);
        birth = nb >= 0 ? BdSeq(sub.messages()[nb]) : ~uint64_t(0);
        if (kill)
            node.kill9();
        else
            node.stop();
        const int nd = sub.waitFor([](const Message &m) { return m.topic == Topic("NDEATH"); }, Ms(10000), from);
        death = nd >= 0 ? BdSeq(sub.messages()[nd]) : ~uint64_t(0);
        said = node.out() + node.err();
    };
    auto writeFile = [&](const QByteArray &bytes) {
        QFile f(BdSeqFile(d.path()));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    uint64_t birth = 0, death = 0;
    QByteArray said;
    struct Step {
        bool kill;
        uint64_t bdSeq;
    };
    // Fresh, killed, stopped, killed: 0, 1, 2, 3.
    for (const Step &step : {Step{true, 0}, Step{false, 1}, Step{true, 2}, Step{true, 3}}) {
        life(step.kill, birth, death, said);
        QVERIFY2(birth == step.bdSeq && death == step.bdSeq,
                 qPrintable(QString("expected %1, NBIRTH %2, NDEATH %3: ").arg(step.bdSeq).arg(birth).arg(death) + said));
    }
    QFile kept(BdSeqFile(d.path()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("4\n"));
    kept.close();

    // 255 is followed by 0.
    QVERIFY(writeFile("255\n"));
    life(true, birth, death, said);
    QCOMPARE(birth, uint64_t(255));
    QCOMPARE(death, uint64_t(255));
    life(true, birth, death, said);
    QCOMPARE(birth, uint64_t(0));
    QCOMPARE(death, uint64_t(0));

    // What is not a bdSeq starts at 0, said in the log, and is replaced.
    for (const QByteArray &bad : {QByteArray("256\n"), QByteArray("seven\n"), QByteArray(""), QByteArray("-1")}) {
        QVERIFY(writeFile(bad));
        life(true, birth, death, said);
        QCOMPARE(birth, uint64_t(0));
        QCOMPARE(death, uint64_t(0));
        QVERIFY2(said.contains("holds no bdSeq") && said.contains(NodeSidePath(BdSeqFile(d.path())).toUtf8()), said);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("1\n"));
        kept.close();
    }
    // A file that cannot be read (a directory in its place): said, 0, and
    // that it cannot be kept either; the node runs all the same.
    QVERIFY(QFile::remove(BdSeqFile(d.path())));
    QVERIFY(QDir().mkpath(BdSeqFile(d.path())));
    life(true, birth, death, said);
    QCOMPARE(birth, uint64_t(0));
    QCOMPARE(death, uint64_t(0));
    QVERIFY2(said.contains("cannot read the bdSeq from") && said.contains("cannot keep the bdSeq"), said);
}

// A slow sensor (here 100 scans a second, the slowest) is read at once, not a reading
// ahead: its measured values do not wait a scan period in the sensor
// process before they reach the node.
void TestPublish::slowSensorReadAtOnce()
{
    QTemporaryDir d;
    Broker broker(d.path());
    QVERIFY2(broker.ok(), broker.log());
    Sim a({"--serial", "3001"});
    QFile set(d.path() + "/slow.ini");
    QVERIFY(set.open(QIODevice::WriteOnly));
    set.write("[PARA]\nExposure-Time = 10000\n");  // the scan period is the exposure and 40 us
    set.close();
    const auto r = clitest::Pilot({"params", "set", a.target(), "--to", "ram", set.fileName()});
    QVERIFY2(r.code == 0, r.err);
    Subscriber sub(broker.port());
    Node node(NodeArgs(broker, {a.target()}));
    const auto measured = [](const Message &m) {
        return m.topic == Topic("DDATA", "3001") && m.decoded.find("Measurement/M-Value [pixel]");
    };
    QVERIFY2(WaitFor([&] {
        int n = 0;
        for (const Message &m : sub.messages()) n += measured(m);
        return n >= 20;
    }, Ms(20000)), node.out() + node.err());
    const int birth = sub.waitFor([](const Message &m) { return m.topic == Topic("DBIRTH", "3001"); }, 0);
    QVERIFY(birth >= 0);
    const double scans = sub.messages()[birth].decoded.find("Measurement/Scans per Second")->d;
    QVERIFY2(scans > 90 && scans < 100, qPrintable(QString::number(scans)));
    // From the time of taking to the node's payload: read ahead, at least
    // the scan period of 10 ms; read at once, the reply's and the node's
    // round trip: 1-3 ms, under Wine on a loaded two-core machine 5.
    QVector<qint64> lag;
    for (const Message &m : sub.messages())
        if (measured(m))
            lag << qint64(m.decoded.timestamp) - qint64(m.decoded.find("Measurement/M-Value [pixel]")->timestamp);
    std::sort(lag.begin(), lag.end());
    QVERIFY2(lag[lag.size() / 2] < 8, qPrintable(QString("median %1 ms").arg(lag[lag.size() / 2])));
    QCOMPARE(node.stop(), 0);
}

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
