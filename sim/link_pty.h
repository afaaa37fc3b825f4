// The sensor's serial interface as a pseudo-terminal, reached through a
// symlink to its slave device.
#pragma once

#include "channel.h"

#include <string>

namespace lcxsim {

class PtyPort : public Channel {
public:
    PtyPort(FrameLog &log, SerialLine &line) : Channel("pty", log, line) {}
    ~PtyPort() override;

    bool open(const std::string &linkPath, std::string &error);
    const std::string &device() const { return device_; }
    // The rate in baud of the line's terminal settings; -1 when unknown.
    long lineSpeed() const;
    // Drops what the client has left unread on the line; true if there was any.
    bool discardUnread();

protected:
    void hangUp() override {} // a serial line cannot be unplugged from here; it falls silent
    bool lineStalled() override;

private:
    int slave_ = -1;
    std::string device_;
    std::string link_;
};

} // namespace lcxsim
