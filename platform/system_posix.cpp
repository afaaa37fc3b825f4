// The system's services in their POSIX form (see system.h): the per-user
// settings folder, TCP keep-alive times, the pass after an event wait, interrupting a process.
#include "system.h"
#include "util.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/types.h>
#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

namespace lcxsys {

// Thin wrappers over system calls and Qt that keep no state between calls, so they need no set-up
// order. The TCP layer calls TuneKeepAlive once per new connection and tries SendNow before
// QTcpSocket's own write. Failures come back as an empty string or -1, while TuneKeepAlive ignores
// them.
std::string ProgramFileDir()
{
#ifndef __linux__
    return std::string();
#else
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating zero, so the length must come from n.
    std::string exe(buf, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : (slash == 0 ? "/" : exe.substr(0, slash));
#endif
}

int AppendWholeFile(const QString &path, const char *bytes, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return -1;
    const qint64 before = f.size();
    // A short write counts as failure too, and the file is cut back to its old size.
    if (f.write(bytes, n) == qint64(n)) return 0;
    // Half a line would be glued to the next one.
    f.resize(before);
    return -1;
}

qint64 SendNow(qintptr socket, const char *bytes, qint64 n)
{
#ifdef MSG_NOSIGNAL
    const ssize_t w = ::send(int(socket), bytes, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w >= 0) return w;
    // 0 means nothing was taken yet; the caller then leaves the bytes to QTcpSocket.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
#else
    (void)socket, (void)bytes, (void)n;
    return 0;  // QTcpSocket's own path
#endif
}

QString UserConfigBase() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

void TuneKeepAlive(qintptr socket)
{
#ifdef __linux__
    const int fd = int(socket);
    // By themselves the probes give up after 5 + 3 * 2 = 11 idle seconds.
    const int idle = 5, interval = 2, count = 3;
    // Bounds unacknowledged data, which keep-alive does not probe for.
    const unsigned int userTimeoutMs = 12000;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#else
    (void)socket;
#endif
}

void AfterEventWait() {}

void SleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace lcxsys

void PassOnOutput(std::FILE *stream, const char *bytes, size_t n)
{
    std::fwrite(bytes, 1, n, stream);
    std::fflush(stream);
}

// kill() takes 0 or a negative pid as a process group or every process, so only positive ones
// pass.
int InterruptProcess(long long pid) { return pid > 0 && ::kill(pid_t(pid), SIGINT) == 0 ? 0 : -1; }
