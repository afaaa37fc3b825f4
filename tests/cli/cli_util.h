// Running lcx-pilot and the simulator as the separate programs they are.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace clitest {

inline QString PilotBin() { return QStringLiteral(LCX_PILOT_BIN); }
inline QString SimBin() { return QStringLiteral(LCX_SIM_BIN); }

// No display of any kind: the tool must not need one.
inline QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LCX_PILOT_FLEET_CHILD"})
        env.remove(QString::fromLatin1(v));
    return env;
}

// Processes events while waiting, so that a simulator in this process keeps serving.
inline bool WaitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

struct Run {
    int code = -1;
    QByteArray out, err;
    qint64 ms = 0;
};

// Starts the set-up process, waits for its end (killed after timeoutMs) and
// takes what it said.
inline Run RunToEnd(QProcess &p, const QString &program, const QStringList &args, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000)) return r;
    WaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    r.ms = t.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// program: another copy of lcx-pilot (one with its own settings directory).
// env: variables set on top of Headless().
inline Run Pilot(const QStringList &args, int timeoutMs = 60000, const QString &workDir = {}, const QString &program = {},
                 const QStringList &env = {})
{
    QProcess p;
    QProcessEnvironment e = Headless();
    for (const QString &kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    return RunToEnd(p, program.isEmpty() ? PilotBin() : program, args, timeoutMs);
}

// lcx-sensor-sim as its own process: TCP on a free port, or a paced pty.
class Sim {
public:
    explicit Sim(const QStringList &args, const QString &pty = {})
    {
        QStringList a = args;
        if (pty.isEmpty())
            a << "--tcp" << "0";
        else
            a << "--no-tcp" << "--pty" << pty << "--baud-pacing";
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start(SimBin(), a);
        // The state says Running only once the start is seen; the pty may be
        // there before that on a busy machine, and ok() would say no.
        p_.waitForStarted(10000);
        const QRegularExpression tcp("TCP [0-9.]+:(\\d+)");
        WaitFor([&] {
            text_ += p_.readAll();
            if (!pty.isEmpty()) return QFile::exists(pty);
            const auto m = tcp.match(QString::fromLatin1(text_));
            if (m.hasMatch()) port_ = m.captured(1).toInt();
            return port_ > 0 || p_.state() == QProcess::NotRunning;
        }, 10000);
    }
    ~Sim()
    {
        p_.terminate();
        if (!p_.waitForFinished(3000)) p_.kill();
        p_.waitForFinished();
    }
    int port() const { return port_; }
    QString target() const { return QString("tcp:127.0.0.1:%1").arg(port_); }
    bool ok() const { return port_ > 0 || p_.state() == QProcess::Running; }

private:
    QProcess p_;
    QByteArray text_;
    int port_ = 0;
};

// Small file and output helpers the command-line tests share.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One line of --json output.
inline QJsonObject Json(const QByteArray &line) { return QJsonDocument::fromJson(line.trimmed()).object(); }

// A console program on Windows ends its lines with CR LF (its output's text
// mode); the lines are the same.
inline QList<QByteArray> Lines(const QByteArray &text)
{
#ifdef _WIN32
    QList<QByteArray> l = QByteArray(text).replace("\r\n", "\n").split('\n');
#else
    QList<QByteArray> l = text.split('\n');
#endif
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

}  // namespace clitest
