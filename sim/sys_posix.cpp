/*
 * Does the waiting with ppoll(), the wake-ups with a pipe and the stop requests with sigwait(). A
 * byte from notify() makes the pipe's read end ready and so ends a pollWait() on it; until drain()
 * empties the pipe, further waits return at once. prepareStop() fills the signal set that
 * waitForStop() needs.
 */
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace lcxsim::sys {

int pollWait(PollFd *fds, size_t n, int64_t waitNs)
{
    timespec ts, *tsp = nullptr;
    if (waitNs >= 0) {
        ts.tv_sec = waitNs / 1000000000;
        // 1500000000 ns splits into 1 s and 500000000 ns, as tv_nsec must stay below a full
        // second.
        ts.tv_nsec = waitNs % 1000000000;
        tsp = &ts;
    }
    const int r = ppoll(fds, nfds_t(n), tsp, nullptr);
    return r < 0 ? 0 : r;
}

ssize_t readSome(int fd, void *p, size_t n) { return ::read(fd, p, n); }

Waker::~Waker()
{
    if (rd_ >= 0)
        ::close(rd_);
    if (wr_ >= 0)
        ::close(wr_);
}

bool Waker::open(std::string &error)
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    rd_ = fds[0];
    wr_ = fds[1];
    return true;
}

void Waker::notify()
{
    if (wr_ >= 0) {
        const char c = 1;
        // A full pipe refuses the byte, which loses nothing: the bytes already in it keep the read
        // end ready.
        [[maybe_unused]] ssize_t n = ::write(wr_, &c, 1);
    }
}

void Waker::drain()
{
    char buf[64];
    while (::read(rd_, buf, sizeof buf) > 0) {
    }
}

void preciseTimers() { prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }

bool replaceFile(const std::string &tmp, const std::string &path)
{
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

namespace {
sigset_t stopSignals;
}

void prepareStop()
{
    // Blocked before the simulator's thread starts, so that only sigwait()
    // receives them.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

int waitForStop()
{
    int sig = 0;
    sigwait(&stopSignals, &sig);
    return sig;
}

} // namespace lcxsim::sys
