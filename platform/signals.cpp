// SIGTERM/SIGINT delivered into the event loop through a self-pipe, so the
// handler runs as an ordinary callback on the user-interface thread.
#include "nesting.h"
#include "util.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

static int g_pipe[2] = {-1, -1};
static void (*g_fn)(void);

static void onSignal(int)
{
    char c = 1;
    ssize_t r = write(g_pipe[1], &c, 1);
    (void)r;
}

void InstallTerminationHandler(void (*fn)(void))
{
    g_fn = fn;
    if (g_pipe[0] < 0) {
        if (pipe(g_pipe) != 0) return;
        fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
        auto *n = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(n, &QSocketNotifier::activated, [] {
            char buf[16];
            while (read(g_pipe[0], buf, sizeof buf) > 0) {
            }
            lcxnest::Scope nested;  // the handler runs like a callback
            if (g_fn) g_fn();
        });
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
#else
void InstallTerminationHandler(void (*fn)(void)) { (void)fn; }
#endif
