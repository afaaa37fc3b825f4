// What the simulator needs from the operating system beyond standard C++:
// waiting on sockets, being woken, timer precision, replacing a file whole,
// waiting for a stop request. sys_posix.cpp (Linux) and sys_win.cpp
// (Windows, Winsock; TCP only) implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace lcxsim::sys {

#ifdef _WIN32
using PollFd = WSAPOLLFD;
#else
using PollFd = pollfd;
#endif

inline PollFd pollFd(int fd, short events)
{
    PollFd p{};
    p.fd = decltype(p.fd)(fd);
    p.events = events;
    return p;
}

// Waits until one of fds is ready or waitNs passed (negative: no time limit).
// Returns the count of ready ones, 0 on time-out or interruption.
int pollWait(PollFd *fds, size_t n, int64_t waitNs);

// Reads what a socket or device has; errno is EAGAIN/EINTR when there is nothing yet.
ssize_t readSome(int fd, void *p, size_t n);

// Wake-ups for a poll loop from other threads.
class Waker {
public:
    ~Waker();
    bool open(std::string &error);
    int fd() const { return rd_; } // poll it for reading
    void notify();
    void drain();

private:
    int rd_ = -1, wr_ = -1;
};

// Asks for wake-ups close to the time asked for (byte pacing).
void preciseTimers();

// Puts tmp in place of path in one step (also when path exists).
bool replaceFile(const std::string &tmp, const std::string &path);

// Stop requests for the program: prepareStop() before any thread starts,
// waitForStop() blocks until one comes and returns its signal number.
void prepareStop();
int waitForStop();

} // namespace lcxsim::sys
