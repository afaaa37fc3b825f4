/*
 * Listens on a TCP port and hands one client socket at a time to the Channel base through fd_.
 * open() runs first and fills listenFd_ and port_. acceptClient() then takes a waiting client and
 * clears the receive state and unsent output, so a new client starts fresh. writeSome() passes
 * bytes to the socket, and disconnect() ends the session while the listener stays open for the
 * next client.
 */
#include "link_tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lcxsim {

TcpServer::~TcpServer()
{
    disconnect();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool TcpServer::open(const std::string &address, int port, std::string &error)
{
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    // An empty address becomes null, which together with AI_PASSIVE means listening on all
    // interfaces.
    const int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &res);
    if (rc != 0) {
        error = "cannot resolve bind address " + address + ": " + gai_strerror(rc);
        return false;
    }
    std::string lastError = "no address";
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 4) == 0) {
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            // With port 0 the system picks the port, so the real one is read back from the socket.
            getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
            port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                                   : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
            listenFd_ = fd;
            break;
        }
        // errno is saved first because close() may overwrite it.
        lastError = std::strerror(errno);
        ::close(fd);
    }
    freeaddrinfo(res);
    if (listenFd_ < 0) {
        error = "cannot listen on " + address + ":" + service + ": " + lastError;
        return false;
    }
    return true;
}

// Call it only while no client is held: fd_ is overwritten without being closed.
bool TcpServer::acceptClient()
{
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    // Replies are small and answer a waiting client: no Nagle delay.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    rx.reset();
    dropOutput();
    return true;
}

void TcpServer::disconnect()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    rx.reset();
}

// MSG_NOSIGNAL turns a write to a departed client into an EPIPE error instead of a SIGPIPE that
// would end the process.
ssize_t TcpServer::writeSome(const uint8_t *p, size_t n) { return ::send(fd_, p, n, MSG_NOSIGNAL); }

} // namespace lcxsim
