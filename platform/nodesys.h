// The system's side of lcx-pilot publish (cli/publish_node.cpp and
// publish_sensor.cpp): the node's sensor processes and their pipes, the
// node's wait on the broker's socket and those pipes, the ends it is told,
// and the certificates it trusts. POSIX forms in nodesys_posix.cpp, Windows
// forms in nodesys_win.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lcxsys {

// ---- the node's side ---------------------------------------------------------------------

// What NodeWait saw.
struct NodeEvents {
    bool read = false;   // the socket has something to read, or an error
    bool write = false;  // it takes more
    std::vector<char> child;  // per child: something to read, or its end
};

class ChildProcess;
int NodeWait(int sock, bool wantWrite, const std::vector<ChildProcess *> &children, int timeoutMs, NodeEvents &ev);

// A sensor process: a copy of this program whose standard input is a pipe
// from the node and whose blocks (ToNode) come back through a second pipe.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // a child still running is killed
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts program `exe` with args (args[0] its name), without the
    // environment variable dropEnv, kept from the terminal's Ctrl+C (the
    // node ends it) and ending with the node, whatever ends the node.
    // 0; -1 no pipes could be made; -2 the process could not be started.
    int Start(const std::string &exe, const std::vector<std::string> &args, const char *dropEnv);
    bool Running() const;
    // What the child sent: the count, 0 nothing for now, -1 its end is closed.
    long Read(char *buf, size_t n);
    // All n bytes to its input in one go, or false.
    bool Write(const char *bytes, size_t n);
    // After Read gave -1: waits for its end and closes the pipes.
    void Reap();
    // Asks it to end (SIGTERM; on Windows its input is closed, which it
    // takes for the node's end).
    void AskToEnd();
    // true (and reaped) when it has ended; does not wait.
    bool Ended();
    // Ends it at once and reaps it.
    void Kill();

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
    friend int NodeWait(int, bool, const std::vector<ChildProcess *> &, int, NodeEvents &);
};

// Waits up to timeoutMs for the broker's socket (sock; -1 none) to be
// readable (writable too when wantWrite), for a child to send or end, or for
// a stop (InstallNodeStop). The events in ev; -1 on an error (an interrupted
// wait is none), else the number of ready ones.
int NodeWait(int sock, bool wantWrite, const std::vector<ChildProcess *> &children, int timeoutMs, NodeEvents &ev);

// Sleeps up to `seconds` (less than a second); a stop ends it early. The
// pause is rounded down to what the system's clock can wait for: the loop
// looks again after it, and an overlong pause would delay every round.
void NodePause(double seconds);

// SIGTERM and SIGINT (on Windows Ctrl+C, Ctrl+Break, the console closed,
// log-off and shut-down) ask the node to stop: NodeStopAsked() becomes true
// and the waits above end. A closed pipe or socket raises no signal.
void InstallNodeStop();
bool NodeStopAsked();

// The running program's own file, also after an update replaced it where the
// system allows (POSIX: /proc/self/exe). false when it cannot be found.
bool OwnProgramFile(std::string &path);

// The certificates to trust when none are given: POSIX the system's folder
// of them (capath /etc/ssl/certs); Windows the system's trusted root
// certificates, written for this run into a file (cafile) that
// DropSystemCertificates removes. false with the reason.
bool SystemCertificates(std::string &cafile, std::string &capath, std::string &error);
void DropSystemCertificates();

// Up to n bytes from the start of a file: the count, or -1 with errno
// (ENOENT: there is no such file).
long ReadFileStart(const std::string &path, char *buf, size_t n);

// The machine's name (POSIX gethostname; Windows its DNS host name, UTF-8);
// false when there is none.
bool HostName(std::string &name);

// The text of a system error number (errno; on Windows also a Winsock error).
std::string ErrorText(int error);

// ---- the sensor process's side -------------------------------------------------------------

// Sends bytes to the node: the count written, or -1 with errno (EINTR: again).
long ToNode(const char *bytes, size_t n);
// Waits up to `seconds` (0: only looks) for the node's commands or its end
// on standard input: > 0 when there is something to read (ReadFromNode).
int WaitForNode(double seconds);
// What the node sent: the count, 0 the node is gone, -1 with errno.
long ReadFromNode(char *buf, size_t n);
// A node gone while a block is written to it ends no process.
void IgnoreBrokenPipes();

}  // namespace lcxsys
