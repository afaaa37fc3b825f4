// The system's services in their POSIX form (see system.h): the per-user
// settings folder, TCP keep-alive times, the pass after an event wait, interrupting a process.
#include "system.h"
#include "util.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>
#include <sys/types.h>
#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

namespace lcxsys {

QString UserConfigBase() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

void TuneKeepAlive(qintptr socket)
{
#ifdef __linux__
    const int fd = int(socket);
    const int idle = 5, interval = 2, count = 3;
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

}  // namespace lcxsys

int InterruptProcess(long long pid) { return pid > 0 && ::kill(pid_t(pid), SIGINT) == 0 ? 0 : -1; }
