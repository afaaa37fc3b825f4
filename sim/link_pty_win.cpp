// Windows has no pseudo-terminals: the simulator serves TCP only there.
#include "link_pty.h"

namespace lcxsim {

PtyPort::~PtyPort() = default;

bool PtyPort::open(const std::string &, std::string &error)
{
    error = "--pty needs pseudo-terminals, which Windows does not have; use --tcp";
    return false;
}

bool PtyPort::discardUnread() { return false; }

bool PtyPort::lineStalled() { return true; }

long PtyPort::lineSpeed() const { return -1; }  // no port, no line rate

} // namespace lcxsim
