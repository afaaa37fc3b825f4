// The sensor's TCP server on Windows (Winsock); link_tcp.cpp is the POSIX one.
#include "link_tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>

namespace lcxsim {

namespace {
// Winsock keeps its own error code apart from errno. Call this right after the failing call,
// before closesocket() can replace the code.
std::string socketError()
{
    return "error " + std::to_string(WSAGetLastError());
}

bool setNonBlocking(SOCKET s)
{
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
} // namespace

TcpServer::~TcpServer()
{
    disconnect();
    if (listenFd_ >= 0)
        ::closesocket(SOCKET(listenFd_));
}

bool TcpServer::open(const std::string &address, int port, std::string &error)
{
    // AF_UNSPEC allows both IPv4 and IPv6 results; the loop below keeps the first one that can be
    // bound and listened on.
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &res);
    if (rc != 0) {
        error = "cannot resolve bind address " + address + ": " + gai_strerrorA(rc);
        return false;
    }
    std::string lastError = "no address";
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        const SOCKET s = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError = socketError();
            continue;
        }
        // Windows lets a second server bind a port with SO_REUSEADDR; exclusive
        // use is what the POSIX server gets without it.
        const BOOL one = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&one), sizeof one);
        // The listener must be non-blocking so that acceptClient() returns false when nobody
        // waits. The chain stops at the first failing step, whose error is then reported if no
        // later address works.
        if (setNonBlocking(s) && ::bind(s, ai->ai_addr, int(ai->ai_addrlen)) == 0 && ::listen(s, 4) == 0) {
            sockaddr_storage ss{};
            int len = sizeof ss;
            getsockname(s, reinterpret_cast<sockaddr *>(&ss), &len);
            port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                                   : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
            // The class holds descriptors as int with -1 for none, so the handle is narrowed here
            // and widened again with SOCKET() for the Winsock calls.
            listenFd_ = int(s);
            break;
        }
        lastError = socketError();
        ::closesocket(s);
    }
    freeaddrinfo(res);
    if (listenFd_ < 0) {
        error = "cannot listen on " + address + ":" + service + ": " + lastError;
        return false;
    }
    return true;
}

bool TcpServer::acceptClient()
{
    const SOCKET s = ::accept(SOCKET(listenFd_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return false;
    setNonBlocking(s);
    // Replies are small and answer a waiting client: no Nagle delay.
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
    fd_ = int(s);
    // Partial input and unsent replies of the previous client must not reach this one.
    rx.reset();
    dropOutput();
    return true;
}

// Setting fd_ to -1 makes a repeated call harmless, as when the destructor runs after a hang-up.
void TcpServer::disconnect()
{
    if (fd_ >= 0)
        ::closesocket(SOCKET(fd_));
    fd_ = -1;
    rx.reset();
}

ssize_t TcpServer::writeSome(const uint8_t *p, size_t n)
{
    const int r = ::send(SOCKET(fd_), reinterpret_cast<const char *>(p), int(n), 0);
    if (r < 0) {
        const int e = WSAGetLastError();
        // Translates the Winsock code into the errno values a POSIX send() would leave, so callers
        // can test errno on either platform. A full send buffer becomes EAGAIN, an interrupted
        // call EINTR, and everything else, such as a connection reset, EPIPE.
        errno = e == WSAEWOULDBLOCK ? EAGAIN : e == WSAEINTR ? EINTR : EPIPE;
    }
    return r;
}

} // namespace lcxsim
