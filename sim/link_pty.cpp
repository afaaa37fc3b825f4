#include "link_pty.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lcxsim {

PtyPort::~PtyPort()
{
    if (!link_.empty()) {
        char target[PATH_MAX];
        const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == device_)
            unlink(link_.c_str());
    }
    if (slave_ >= 0)
        ::close(slave_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool PtyPort::open(const std::string &linkPath, std::string &error)
{
    struct stat st;
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "pty path " + linkPath + " exists and is not a symlink";
        return false;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            ::close(master);
        return false;
    }
    fd_ = master;
    const char *name = ptsname(master);
    device_ = name ? name : "";
    // Our own slave fd keeps the pty alive while no client has it open (a
    // master read after the last slave close fails with EIO).
    slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = "cannot open " + device_ + ": " + std::strerror(errno);
        return false;
    }
    // A serial line: raw bytes, no echo, no line editing.
    termios t;
    if (tcgetattr(slave_, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Symlink created beside and renamed over, so a stale one from an
    // earlier run is replaced in one step.
    const std::string tmp = linkPath + ".new" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(device_.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), linkPath.c_str()) != 0) {
        error = "cannot create symlink " + linkPath + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    link_ = linkPath;
    return true;
}

long PtyPort::lineSpeed() const
{
    termios t;
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0)
        return -1;
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return -1;
    }
}

bool PtyPort::discardUnread()
{
    int unread = 0;
    if (ioctl(slave_, TIOCINQ, &unread) != 0 || unread <= 0)
        return false;
    tcflush(slave_, TCIFLUSH);
    return true;
}

// Nobody has read the line for a while: what waits in it is lost, as on a
// real line with no listener.
bool PtyPort::lineStalled()
{
    tcflush(slave_, TCIFLUSH);
    return true;
}

} // namespace lcxsim
