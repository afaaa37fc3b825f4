// lcx-pilot publish's system calls in their POSIX form (see nodesys.h):
// fork and exec with two pipes, poll, signals.
#include "nodesys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace lcxsys {

namespace {

// The sensor process's blocks go to the node on this descriptor.
const int kToNodeFd = 3;

// A signal handler may interrupt any code, so it does no more than set this flag, whose type can
// be written in one step.
volatile sig_atomic_t g_stopNode = 0;
void OnStop(int) { g_stopNode = 1; }

}  // namespace

// A pid above 0 means a child not yet reaped; -1 in a descriptor means it is closed.
struct ChildProcess::Impl {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
};

ChildProcess::ChildProcess() : d_(new Impl) {}

ChildProcess::~ChildProcess()
{
    // Kill leaves the pipes open, so they are closed after it.
    if (d_->pid > 0) Kill();
    if (d_->toChild >= 0) close(d_->toChild);
    if (d_->fromChild >= 0) close(d_->fromChild);
}

int ChildProcess::Start(const std::string &exe, const std::vector<std::string> &args, const char *dropEnv)
{
    int in[2], out[2];
    // Close-on-exec keeps these ends out of sensors started later; a stray copy of a write end
    // would hide the end of the stream.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Read before the fork, so the child can tell below whether the node ended before the death
    // signal was set up.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The sensor process ends with the node, whatever ends the node.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        // Standard input comes first, because in[0] may itself be descriptor 3, which the next
        // dup2 replaces.
        dup2(in[0], 0);
        dup2(out[1], kToNodeFd);
        if (dropEnv) unsetenv(dropEnv);
        setpgid(0, 0);  // Ctrl+C at a terminal reaches the node, which ends its sensors
        execv(exe.c_str(), argv.data());
        // A failed exec is not reported as -2: Start has succeeded by then, and the node sees the
        // pipe close.
        _exit(127);
    }
    close(in[0]);
    // If the node kept this write end, Read would never see the child's end.
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return -2;
    }
    d_->pid = pid;
    d_->toChild = in[1];
    d_->fromChild = out[0];
    return 0;
}

bool ChildProcess::Running() const { return d_->pid > 0; }

// Call it once NodeWait has marked the child: the pipe is a blocking one, so a read without data
// would wait. End of stream and real errors both give -1.
long ChildProcess::Read(char *buf, size_t n)
{
    const ssize_t got = ::read(d_->fromChild, buf, n);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return got <= 0 ? -1 : long(got);
}

bool ChildProcess::Write(const char *bytes, size_t n) { return ::write(d_->toChild, bytes, n) == (ssize_t)n; }

void ChildProcess::Reap()
{
    int status = 0;
    // Waits without a time limit, so the child must be ending already.
    if (d_->pid > 0) waitpid(d_->pid, &status, 0);
    if (d_->fromChild >= 0) close(d_->fromChild);
    if (d_->toChild >= 0) close(d_->toChild);
    d_->fromChild = d_->toChild = -1;
    d_->pid = -1;
}

void ChildProcess::AskToEnd()
{
    if (d_->pid > 0) kill(d_->pid, SIGTERM);
}

// Leaves the pipes open; Reap or the destructor closes them.
bool ChildProcess::Ended()
{
    if (d_->pid <= 0) return true;
    if (waitpid(d_->pid, nullptr, WNOHANG) != d_->pid) return false;
    d_->pid = -1;
    return true;
}

void ChildProcess::Kill()
{
    if (d_->pid <= 0) return;
    kill(d_->pid, SIGKILL);
    waitpid(d_->pid, nullptr, 0);
    // Cleared so that no later call signals a process that has been given the same number.
    d_->pid = -1;
}

int NodeWait(int sock, bool wantWrite, const std::vector<ChildProcess *> &children, int timeoutMs, NodeEvents &ev)
{
    std::vector<pollfd> fds;
    if (sock >= 0) fds.push_back({sock, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0});
    // The index of the first child, 1 with a socket and 0 without: with a socket, child 1 is
    // fds[2].
    const size_t first = fds.size();
    // A reaped child's descriptor is -1, which poll skips, so its entry stays 0.
    for (ChildProcess *c : children) fds.push_back({c->d_->fromChild, POLLIN, 0});
    const int r = poll(fds.data(), fds.size(), timeoutMs);
    ev.read = ev.write = false;
    ev.child.assign(children.size(), 0);
    // An interrupted wait reports no events, which lets the caller check for a stop.
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (first == 1) {
        ev.read = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        ev.write = (fds[0].revents & POLLOUT) != 0;
    }
    for (size_t i = 0; i < children.size(); i++) ev.child[i] = fds[first + i].revents != 0;
    return r;
}

void NodePause(double seconds)
{
    // The cast cuts off fractions of a nanosecond; 0.25 gives 0 s and 250000000 ns.
    const timespec pause = {time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
    nanosleep(&pause, nullptr);  // a signal ends it early: the loop looks at once
}

void InstallNodeStop()
{
    struct sigaction sa = {};
    sa.sa_handler = OnStop;  // no SA_RESTART: the waits end
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a closed pipe then fails with EPIPE and does not end the node.
    signal(SIGPIPE, SIG_IGN);
}

bool NodeStopAsked() { return g_stopNode != 0; }

bool OwnProgramFile(std::string &path)
{
    path = "/proc/self/exe";
    return access(path.c_str(), X_OK) == 0;
}

bool SystemCertificates(std::string &cafile, std::string &capath, std::string &error)
{
    cafile.clear();
    capath = "/etc/ssl/certs";
    error.clear();
    return true;
}

void DropSystemCertificates() {}

long ReadFileStart(const std::string &path, char *buf, size_t n)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = ::read(fd, buf, n);
    // Saved because close may change errno, which the caller reads after -1.
    const int e = errno;
    ::close(fd);
    errno = e;
    return long(got);
}

bool HostName(std::string &name)
{
    char buf[256] = "";
    // One byte less than the buffer, so the zero at its end remains even when the name is cut.
    if (gethostname(buf, sizeof buf - 1) != 0) return false;
    name = buf;
    return true;
}

std::string ErrorText(int error) { return std::strerror(error); }

long ToNode(const char *bytes, size_t n) { return long(::write(kToNodeFd, bytes, n)); }

int WaitForNode(double seconds)
{
    pollfd p = {0, POLLIN, 0};
    if (seconds <= 0) return ::poll(&p, 1, 0);
    const timespec pause = {time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
    // Takes nanoseconds, where poll could only wait whole milliseconds.
    return ::ppoll(&p, 1, &pause, nullptr);
}

long ReadFromNode(char *buf, size_t n) { return long(::read(0, buf, n)); }

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace lcxsys
