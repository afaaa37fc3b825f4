// A loopback port that refuses connections for as long as this object lives.
// A port taken from a closed listener can be handed out again by the kernel
// (to a simulator started next, say); a socket bound but not listening keeps
// the port taken while a connect to it is refused at once.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
// Winsock wants its start-up call once per process before any socket.
namespace refusedport_detail {
inline bool Started()
{
    static const bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    return started;
}
}  // namespace refusedport_detail
using socklen_t = int;
#define REFUSEDPORT_CLOSE ::closesocket
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#define REFUSEDPORT_CLOSE ::close
#endif

class RefusedPort {
public:
    RefusedPort()
    {
#ifdef _WIN32
        refusedport_detail::Started();
#endif
        fd_ = int(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RefusedPort()
    {
        if (fd_ >= 0) REFUSEDPORT_CLOSE(fd_);
    }
    RefusedPort(const RefusedPort &) = delete;
    RefusedPort &operator=(const RefusedPort &) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
