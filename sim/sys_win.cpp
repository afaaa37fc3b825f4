#include "sys.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>

namespace lcxsim::sys {

namespace {
// Winsock's errors as the errno values the simulator's loops test.
void mapSocketError()
{
    const int e = WSAGetLastError();
    errno = e == WSAEWOULDBLOCK ? EAGAIN : e == WSAEINTR ? EINTR : EPIPE;
}

struct WinsockUser {
    WinsockUser()
    {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};
const WinsockUser winsock;
} // namespace

int pollWait(PollFd *fds, size_t n, int64_t waitNs)
{
    // Rounded up: a wait that ends early would only spin once more.
    const int ms = waitNs < 0 ? -1 : int(std::min<int64_t>((waitNs + 999999) / 1000000, 1 << 30));
    const int r = WSAPoll(fds, ULONG(n), ms);
    return r < 0 ? 0 : r;
}

ssize_t readSome(int fd, void *p, size_t n)
{
    const int r = ::recv(SOCKET(fd), static_cast<char *>(p), int(n), 0);
    if (r < 0)
        mapSocketError();
    return r;
}

Waker::~Waker()
{
    if (rd_ >= 0)
        ::closesocket(SOCKET(rd_));
}

// A UDP socket on the loopback that sends to itself: Winsock polls only sockets.
bool Waker::open(std::string &error)
{
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = "wake-up socket: error " + std::to_string(WSAGetLastError());
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return false;
    }
    rd_ = wr_ = int(s);
    return true;
}

void Waker::notify()
{
    if (wr_ >= 0) {
        const char c = 1;
        ::send(SOCKET(wr_), &c, 1, 0);
    }
}

void Waker::drain()
{
    char buf[64];
    while (::recv(SOCKET(rd_), buf, sizeof buf, 0) > 0) {
    }
}

void preciseTimers() { timeBeginPeriod(1); }

bool replaceFile(const std::string &tmp, const std::string &path)
{
    return MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {
HANDLE stopEvent = nullptr;
volatile LONG stopSignal = 0;

BOOL WINAPI onConsoleEvent(DWORD type)
{
    // Ctrl+C as SIGINT, Ctrl+Break as SIGBREAK, closing the console or ending
    // the session as SIGTERM.
    const LONG sig = type == CTRL_C_EVENT ? SIGINT : type == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
    InterlockedCompareExchange(&stopSignal, sig, 0);
    SetEvent(stopEvent);
    return TRUE;
}
} // namespace

void prepareStop()
{
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int waitForStop()
{
    WaitForSingleObject(stopEvent, INFINITE);
    return int(stopSignal);
}

} // namespace lcxsim::sys
