// What the command-line tests play with the POSIX system: FIFOs, device
// files, signals, a file-size limit, a tmpfs, a full listen queue. Windows
// has none of these (Ctrl+C is a console event there, not a signal to one
// process): there Posix() is false, the calls do nothing, and the cases that
// need them skip, saying why.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "cli_util.h"

#ifdef _WIN32
#include "refusedport.h"  // Winsock's start-up
#else
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace posixtest {

#ifdef _WIN32
constexpr bool kPosix = false;
#else
constexpr bool kPosix = true;
#endif
inline bool Posix() { return kPosix; }

enum class Node { Missing, Fifo, Directory, CharDevice, Other };

#ifndef _WIN32
inline bool MakeFifo(const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// A null device of our own (needs CAP_MKNOD, root), so that nothing can harm the system's.
inline bool MakeNullDevice(const QString &path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline Node NodeKind(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Node::Missing;
    if (S_ISFIFO(st.st_mode)) return Node::Fifo;
    if (S_ISDIR(st.st_mode)) return Node::Directory;
    if (S_ISCHR(st.st_mode)) return Node::CharDevice;
    return Node::Other;
}

inline bool Terminate(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0; }
inline bool Interrupt(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), SIGINT) == 0; }

// lcx-pilot with a limit on the size of the files it writes: a write past
// it fails as on a full disk (EFBIG instead of ENOSPC; the signal that would
// end the process is ignored, as a full disk sends none).
inline clitest::Run PilotWithFileLimit(const QStringList &args, qint64 limit)
{
    QProcess p;
    p.setProcessEnvironment(clitest::Headless());
    p.setChildProcessModifier([limit] {
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &r);
        signal(SIGXFSZ, SIG_IGN);
    });
    return clitest::RunToEnd(p, clitest::PilotBin(), args, 120000);
}

// A real full disk: a tmpfs of 64 KiB (mounting needs CAP_SYS_ADMIN, root),
// mounted over a temporary directory, filled to the last byte by a filler
// file that can be removed again.
class SmallDisk {
public:
    SmallDisk()
    {
        if (dir_.isValid() && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=64k") == 0)
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    QString path(const QString &name) const { return dir_.filePath(name); }
    // Fills what is left; true when the disk then refuses a byte.
    bool fill()
    {
        QFile f(path("filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, 'x');
        while (f.write(block) == block.size()) {
        }
        while (f.write("x", 1) == 1) {
        }
        return true;
    }
    void free() { QFile::remove(path("filler")); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// A loopback port whose listener never accepts and whose queue is full: the
// system drops further connection requests unanswered, as a host that is
// switched off does.
class SilentPort {
public:
    SilentPort()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        for (int &fd : fillers_) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        for (int fd : fillers_)
            if (fd >= 0) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    int port_ = 0;
};
#else
inline bool MakeFifo(const QString &) { return false; }
inline bool MakeNullDevice(const QString &) { return false; }
inline Node NodeKind(const QString &) { return Node::Other; }
inline bool Terminate(qint64) { return false; }
inline bool Interrupt(qint64) { return false; }
inline clitest::Run PilotWithFileLimit(const QStringList &, qint64) { return {}; }

class SmallDisk {
public:
    bool ok() const { return false; }
    QString path(const QString &) const { return {}; }
    bool fill() { return false; }
    void free() {}
};

// Winsock on Wine is the Linux one underneath: a listener that never
// accepts, with its queue of one full, leaves further connection requests
// unanswered. (A Windows system, unlike Wine, may answer them with a reset.)
class SilentPort {
public:
    SilentPort()
    {
        refusedport_detail::Started();
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        for (SOCKET &s : fillers_) {
            s = ::socket(AF_INET, SOCK_STREAM, 0);
            u_long on = 1;
            ::ioctlsocket(s, FIONBIO, &on);
            ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        for (SOCKET s : fillers_)
            if (s != INVALID_SOCKET) ::closesocket(s);
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    }
    int port() const { return port_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET fillers_[3] = {INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET};
    int port_ = 0;
};
#endif

}  // namespace posixtest
