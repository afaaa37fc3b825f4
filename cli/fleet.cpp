// Several targets side by side: one child process of this program per
// target (the link code serves one sensor at a time), their output relayed
// with the target's label in the order the targets were given, then one
// summary line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>

#include "pilot.h"
#include "util.h"

namespace {

const char kChildEnv[] = "LCX_PILOT_FLEET_CHILD";

struct Child {
    std::string target;
    std::unique_ptr<QProcess> proc;
    bool started = false, finished = false, printed = false;
    int code = -1;
};

std::vector<Child> *g_children;

// Ctrl+C reaches the children from the terminal; a signal sent to this
// process alone is passed on, so that recordings end cleanly everywhere.
void ForwardInterrupt(void)
{
    if (!g_children) return;
    for (Child &c : *g_children)
        if (c.started && !c.finished) InterruptProcess(c.proc->processId());
}

}  // namespace

bool IsFleetChild(void)
{
    const char *v = std::getenv(kChildEnv);
    return v && *v == '1';
}

int RunFleet(int argc, char **argv, const Invocation &inv)
{
    std::vector<Child> children(inv.targets.size());
    g_children = &children;
    InstallTerminationHandler(ForwardInterrupt);

    QStringList common;  // the command line without its targets
    for (int i = 1; i < argc; i++) {
        bool isTarget = false;
        for (int idx : inv.targetArgIndex) isTarget |= idx == i;
        if (!isTarget) common << QString::fromLocal8Bit(argv[i]);
    }
    const int firstTarget = inv.targetArgIndex.front() - 1;  // its place among the arguments
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, "1");
    // Where the children claim their result files, so that no two of them
    // write one file.
    QTemporaryDir claims;
    if (!claims.isValid()) {
        std::fprintf(stderr, "lcx-pilot: cannot create a temporary directory\n");
        return 1;
    }
    env.insert(ClaimsEnvironmentName(), claims.path());
    const QString self = QCoreApplication::applicationFilePath();

    const size_t jobs = inv.jobs > 0 ? size_t(inv.jobs) : children.size();
    size_t running = 0, next = 0, done = 0;
    QEventLoop loop;

    auto startNext = [&]() {
        while (running < jobs && next < children.size()) {
            Child &c = children[next];
            c.target = inv.targets[next];
            c.proc.reset(new QProcess);
            QStringList args = common;
            args.insert(firstTarget, QString::fromLocal8Bit(c.target.c_str()));
            c.proc->setProcessEnvironment(env);
            c.proc->setProgram(self);
            c.proc->setArguments(args);
            QObject::connect(c.proc.get(), &QProcess::finished, &loop, [&, idx = next](int code, QProcess::ExitStatus st) {
                Child &ch = children[idx];
                ch.finished = true;
                ch.code = st == QProcess::NormalExit ? code : -1;
                running--;
                done++;
                loop.quit();
            });
            c.proc->start();
            if (!c.proc->waitForStarted(-1)) {
                c.finished = true;
                c.code = -1;
                done++;
                std::fprintf(stderr, "lcx-pilot: %s: cannot start a process for it\n", c.target.c_str());
            } else {
                c.started = true;
                running++;
            }
            next++;
        }
    };

    // Output of finished children in target order, each child's results
    // (standard output) and then its messages (standard error), so that a
    // terminal shows them together.
    size_t printedUpTo = 0;
    auto relay = [&]() {
        while (printedUpTo < children.size() && children[printedUpTo].finished) {
            Child &c = children[printedUpTo++];
            if (c.started) {
                ProgressDone();
                const QByteArray outBytes = c.proc->readAllStandardOutput();
                PassOnOutput(stdout, outBytes.constData(), size_t(outBytes.size()));
                const QByteArray err = c.proc->readAllStandardError();
                PassOnOutput(stderr, err.constData(), size_t(err.size()));
            }
            c.printed = true;
        }
    };

    startNext();
    while (done < children.size()) {
        if (running > 0) loop.exec();
        relay();
        startNext();
        Progress(std::to_string(done) + " of " + std::to_string(children.size()) + " targets done");
    }
    relay();
    ProgressDone();
    g_children = nullptr;

    int ok = 0, differ = 0, failed = 0;
    std::string failedList, differList;
    for (const Child &c : children) {
        if (c.code == RESULT_OK) {
            ok++;
        } else if (c.code == RESULT_NO) {
            differ++;
            differList += (differList.empty() ? "" : " ") + c.target;
        } else {
            failed++;
            failedList += (failedList.empty() ? "" : " ") + c.target;
        }
    }
    const int total = int(children.size());
    if (inv.json) {
        Json s = Json::object();
        s.set("summary", Json::boolean(true));
        s.set("command", Json::string(inv.command->name));
        s.set("targets", Json::integer(total));
        s.set("succeeded", Json::integer(ok));
        if (differ) s.set("differ", Json::integer(differ));
        s.set("failed", Json::integer(failed));
        Json list = Json::array();
        for (const Child &c : children)
            if (c.code != RESULT_OK && c.code != RESULT_NO) list.push(Json::string(c.target));
        s.set("failed_targets", list);
        std::printf("%s\n", s.dump().c_str());
    } else {
        std::string line = "lcx-pilot " + std::string(inv.command->name) + ": " + std::to_string(total) + " targets, " +
                           std::to_string(ok) + " succeeded";
        if (differ) line += ", " + std::to_string(differ) + " differ (" + differList + ")";
        line += ", " + std::to_string(failed) + " failed";
        if (failed) line += " (" + failedList + ")";
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return (ok == total) ? 0 : 1;
}
