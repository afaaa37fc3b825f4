// A real broker (Debian's mosquitto, on a free loopback port with a
// configuration of its own), an independent subscriber that keeps every
// message with its time of receipt, simulators on ports that stay theirs
// across a stop and a start, and the edge node as its own program.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <mosquitto.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "../cli/cli_util.h"
#include "sparkplug_decode.h"

namespace pubtest {

using clitest::WaitFor;

// The edge node under test: this build's lcx-pilot, or another build of it
// (LCX_PUBLISH_TEST_PILOT, e.g. the Windows lcx-pilot.exe) started through
// a runner (LCX_PUBLISH_TEST_RUNNER, e.g. scripts/windows/wine-run). The
// broker, the subscriber, the simulators and the reference lcx-pilot that
// reads the sensors' parameter sets stay this system's own.
inline QString NodeProgram()
{
    const QString p = qEnvironmentVariable("LCX_PUBLISH_TEST_PILOT");
    return p.isEmpty() ? clitest::PilotBin() : p;
}
inline QString NodeRunner() { return qEnvironmentVariable("LCX_PUBLISH_TEST_RUNNER"); }
inline bool ThroughRunner() { return !NodeRunner().isEmpty(); }
// Waits for the node, longer for a slower runner (LCX_PUBLISH_TEST_WAIT_SCALE:
// under Wine every system call of the node costs more, and the broker saw a
// killed node's connection end up to 25 s after the kill).
inline int Ms(int ms)
{
    static const double scale = qEnvironmentVariable("LCX_PUBLISH_TEST_WAIT_SCALE").toDouble();
    return scale > 1 ? int(ms * scale) : ms;
}
// Wine ends a Windows program at once on SIGTERM and hands it SIGINT as
// Ctrl+C: through a runner the node is stopped the Windows way, by Ctrl+C.
inline int StopSignal() { return ThroughRunner() ? SIGINT : SIGTERM; }
// A path of this system as the node names it (through Wine: on drive Z:).
inline QString NodeSidePath(const QString &path) { return ThroughRunner() ? "Z:" + path : path; }

// The node program run to its end (its command line checks).
inline clitest::Run RunNode(const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(clitest::Headless());
    if (ThroughRunner()) return clitest::RunToEnd(p, NodeRunner(), QStringList(NodeProgram()) << args, Ms(timeoutMs));
    return clitest::RunToEnd(p, NodeProgram(), args, timeoutMs);
}

inline uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

inline double NowPreciseMs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

inline int FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

inline bool Accepts(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

class Broker {
public:
    // extra: more configuration lines for the listener (TLS, passwords).
    explicit Broker(const QString &dir, const QStringList &extra = {}) : dir_(dir), port_(FreePort())
    {
        // The free port may be taken by someone else before the broker binds it: another one then.
        for (int tries = 0; tries < 5 && !ok_; tries++) {
            if (tries) port_ = FreePort();
            QFile f(dir_ + "/mosquitto.conf");
            f.open(QIODevice::WriteOnly);
            QStringList lines = {QString("listener %1 127.0.0.1").arg(port_), "persistence false"};
            // As root the broker would change to its own user, who may not read our files.
            if (geteuid() == 0) lines << "user root";
            if (!extra.join("\n").contains("allow_anonymous")) lines << "allow_anonymous true";
            lines << extra;
            f.write(lines.join("\n").toUtf8() + "\n");
            f.close();
            ok_ = start();
            if (!ok_) stop();
        }
    }
    ~Broker() { stop(); }
    bool ok() const { return ok_; }
    static QString Program()
    {
        const QString p = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
        return p.isEmpty() ? QString("mosquitto") : p;
    }
    bool start()
    {
        p_.reset(new QProcess);
        p_->setProcessChannelMode(QProcess::MergedChannels);
        p_->start(Program(), {"-c", dir_ + "/mosquitto.conf"});
        p_->waitForStarted(5000);
        return WaitFor([&] { return p_->state() != QProcess::Running || Accepts(port_); }, 10000) &&
               p_->state() == QProcess::Running;
    }
    void stop()
    {
        if (!p_) return;
        p_->terminate();
        if (!p_->waitForFinished(5000)) p_->kill();
        p_->waitForFinished();
        log_ += p_->readAll();
        p_.reset();
    }
    int port() const { return port_; }
    QString url(const char *scheme = "mqtt") const { return QString("%1://127.0.0.1:%2").arg(scheme).arg(port_); }
    QByteArray log()
    {
        if (p_) log_ += p_->readAll();
        return log_;
    }

private:
    QString dir_;
    int port_;
    std::unique_ptr<QProcess> p_;
    QByteArray log_;
    bool ok_ = false;
};

struct Message {
    QString topic;
    QByteArray payload;
    uint64_t receivedMs;
    double receivedPreciseMs;  // with its fraction
    sptest::Payload decoded;
    QString type() const { return topic.section('/', 2, 2); }
    QString device() const { return topic.section('/', 4, 4); }
};

// A client of its own (libmosquitto, its own thread), subscribed to spBv1.0/#.
class Subscriber {
public:
    explicit Subscriber(int port, const QString &cafile = {})
    {
        mosquitto_lib_init();
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        if (!cafile.isEmpty()) mosquitto_tls_set(m_, cafile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
        mosquitto_connect_callback_set(m_, [](mosquitto *m, void *self, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "spBv1.0/#", 1);
            static_cast<Subscriber *>(self)->subscribed_ = rc == 0;
        });
        mosquitto_subscribe_callback_set(m_, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<Subscriber *>(self)->ready_ = true;
        });
        mosquitto_message_callback_set(m_, [](mosquitto *, void *self, const mosquitto_message *msg) {
            auto *s = static_cast<Subscriber *>(self);
            Message m;
            m.topic = QString::fromUtf8(msg->topic);
            m.payload = QByteArray(static_cast<const char *>(msg->payload), msg->payloadlen);
            m.receivedPreciseMs = NowPreciseMs();
            m.receivedMs = uint64_t(m.receivedPreciseMs);
            m.decoded = sptest::Parse(m.payload);
            std::lock_guard<std::mutex> lock(s->mutex_);
            s->messages_.push_back(m);
        });
        mosquitto_connect(m_, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_);
        WaitFor([&] { return bool(ready_); }, 10000);
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    bool ready() const { return ready_; }
    QVector<Message> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Waits for a message satisfying cond among those from index `from` on;
    // its index, or -1.
    int waitFor(const std::function<bool(const Message &)> &cond, int ms, int from = 0)
    {
        int found = -1;
        WaitFor([&] {
            const auto all = messages();
            for (int i = from; i < all.size(); i++)
                if (cond(all[i])) {
                    found = i;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    void publish(const QString &topic, const QByteArray &payload)
    {
        mosquitto_publish(m_, nullptr, topic.toUtf8().constData(), payload.size(), payload.constData(), 1, false);
    }

private:
    mosquitto *m_ = nullptr;
    std::atomic<bool> ready_{false}, subscribed_{false};
    std::mutex mutex_;
    QVector<Message> messages_;
};

// lcx-sensor-sim on a port that stays its own: stop() and start() again
// (or with another serial number) play a sensor that goes and comes.
class Sim {
public:
    explicit Sim(const QStringList &args, int port = 0) : args_(args), port_(port ? port : FreePort())
    {
        // As for the broker: a port taken meanwhile, another one.
        for (int tries = 0; tries < 5 && !start() && !port; tries++) port_ = FreePort();
    }
    ~Sim() { stop(); }
    bool start(const QStringList &args = {})
    {
        if (!args.isEmpty()) args_ = args;
        p_.reset(new QProcess);
        p_->setProcessChannelMode(QProcess::MergedChannels);
        p_->start(clitest::SimBin(), QStringList(args_) << "--tcp" << QString::number(port_));
        p_->waitForStarted(5000);
        bool up = false;
        WaitFor([&] { return (up = p_->readAll().contains("TCP")) || p_->state() != QProcess::Running; }, 10000);
        return up;
    }
    void stop()
    {
        if (!p_) return;
        p_->terminate();
        if (!p_->waitForFinished(5000)) p_->kill();
        p_->waitForFinished();
        p_.reset();
    }
    QString target() const { return QString("tcp:127.0.0.1:%1").arg(port_); }
    // SIGSTOP / SIGCONT: a sensor that stops answering with its connection open.
    void pause(bool on) { ::kill(pid_t(p_->processId()), on ? SIGSTOP : SIGCONT); }

private:
    QStringList args_;
    int port_;
    std::unique_ptr<QProcess> p_;
};

class Node {
public:
    // program: another copy of lcx-pilot (one with a settings directory of its own).
    explicit Node(const QStringList &args, const QStringList &env = {}, const QString &program = {})
    {
        QProcessEnvironment e = clitest::Headless();
        e.remove("LCX_MQTT_PASSWORD");
        for (const QString &kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p_.setProcessEnvironment(e);
        const QString node = program.isEmpty() ? NodeProgram() : program;
        // Through a runner that replaces itself with the program (exec): the
        // process id is the node's.
        if (ThroughRunner())
            p_.start(NodeRunner(), QStringList{node, "publish"} << args);
        else
            p_.start(node, QStringList("publish") << args);
        p_.waitForStarted(5000);
    }
    ~Node()
    {
        if (p_.state() != QProcess::NotRunning) {
            ::kill(pid_t(p_.processId()), StopSignal());
            if (!p_.waitForFinished(Ms(8000))) p_.kill();
            p_.waitForFinished();
        }
    }
    void kill9() { ::kill(pid_t(p_.processId()), SIGKILL); p_.waitForFinished(Ms(5000)); }
    // SIGTERM (through a runner Ctrl+C); the exit code, -1 when it had to be killed.
    int stop()
    {
        ::kill(pid_t(p_.processId()), StopSignal());
        if (!p_.waitForFinished(Ms(8000))) {
            p_.kill();
            p_.waitForFinished();
            return -1;
        }
        return p_.exitCode();
    }
    bool finished(int ms) { return WaitFor([&] { return p_.state() == QProcess::NotRunning; }, ms); }
    int exitCode() const { return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1; }
    QByteArray out()
    {
        out_ += p_.readAllStandardOutput();
        return out_;
    }
    QByteArray err()
    {
        err_ += p_.readAllStandardError();
        return err_;
    }

private:
    QProcess p_;
    QByteArray out_, err_;
};

}  // namespace pubtest
