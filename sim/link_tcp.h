// The sensor's TCP server: one client at a time; later clients wait in the
// listen backlog until the first one leaves.
#pragma once

#include "channel.h"

#include <string>

namespace lcxsim {

class TcpServer : public Channel {
public:
    TcpServer(FrameLog &log, SerialLine &line) : Channel("tcp", log, line) {}
    ~TcpServer() override;

    bool open(const std::string &address, int port, std::string &error);
    int listenFd() const { return listenFd_; }
    uint16_t port() const { return port_; }
    bool acceptClient(); // true when a client was taken
    void disconnect();

protected:
    ssize_t writeSome(const uint8_t *p, size_t n) override;
    void hangUp() override { disconnect(); }

private:
    int listenFd_ = -1;
    uint16_t port_ = 0;
};

} // namespace lcxsim
