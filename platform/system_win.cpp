// The system's services in their Windows form (see system.h and util.h): the
// per-user settings folder, TCP keep-alive times, and the ends a program is told.
//
// The ends that POSIX tells by signals: Ctrl+C, Ctrl+Break and the console's
// close, log-off and shut-down events for a console program; the end of the
// session (WM_QUERYENDSESSION / WM_ENDSESSION) for a window program.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "nesting.h"
#include "system.h"
#include "util.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <climits>

namespace lcxsys {

std::string ProgramFileDir()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &buf[0], DWORD(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return QFileInfo(QString::fromStdWString(buf)).absolutePath().toLocal8Bit().toStdString();
}

QString UserConfigBase()
{
    // Roaming application data: settings follow the user between machines.
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : appData;
}

void TuneKeepAlive(qintptr socket)
{
    const SOCKET s = SOCKET(socket);
    tcp_keepalive ka{};
    ka.onoff = 1;
    ka.keepalivetime = 5000;      // ms idle before the first probe
    ka.keepaliveinterval = 2000;  // ms between probes
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &returned, nullptr, nullptr);
#ifdef TCP_KEEPCNT
    const DWORD count = 3;  // Windows 10 1703 and later; older systems give up after 10
    setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count);
#endif
#ifdef TCP_MAXRT
    const DWORD maxRetransmitSeconds = 12;  // unacknowledged data
    setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&maxRetransmitSeconds),
               sizeof maxRetransmitSeconds);
#endif
}

void AfterEventWait() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// A high-resolution waitable timer (Windows 10 1803 and later) sleeps to the
// asked time; Sleep() counts whole milliseconds and the system's timer
// period (up to 15.6 ms), so it is the fallback only.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
void SleepFor(double seconds)
{
    thread_local HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    LARGE_INTEGER due;
    due.QuadPart = -LONGLONG(seconds * 1e7 + 0.5);  // relative, in 100 ns
    if (due.QuadPart == 0) due.QuadPart = -1;
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        return;
    }
    Sleep(DWORD(std::ceil(seconds * 1000)));
}

// Straight over Win32: QFile asks for the file's type and volume when it
// opens a file and again for its size, and under Wine each of those questions
// goes to the mount manager in another process; a recorded sample spent 2 ms
// there (measured: three such round trips for every line appended).
int AppendWholeFile(const QString &path, const char *bytes, int n)
{
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER before{};
    const bool atEnd = SetFilePointerEx(h, LARGE_INTEGER{}, &before, FILE_END) != 0;
    DWORD written = 0;
    const bool ok = atEnd && WriteFile(h, bytes, DWORD(n), &written, nullptr) && written == DWORD(n);
    if (!ok && atEnd) {
        // Half a line would be glued to the next one.
        SetFilePointerEx(h, before, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
    }
    CloseHandle(h);
    return ok ? 0 : -1;
}

qint64 SendNow(qintptr socket, const char *bytes, qint64 n)
{
    // Winsock raises no signal for a closed peer; Qt's sockets do not block.
    const int w = ::send(SOCKET(socket), bytes, int(std::min<qint64>(n, INT_MAX)), 0);
    if (w >= 0) return w;
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR ? 0 : -1;
}

}  // namespace lcxsys

namespace {

void (*g_fn)(void);
std::atomic<bool> g_ran{false};

void RunHandler()
{
    lcxnest::Scope nested;  // the handler runs like a callback
    if (g_fn) g_fn();
    g_ran = true;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD type)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return FALSE;
    QMetaObject::invokeMethod(app, RunHandler, Qt::QueuedConnection);
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
        // Close, log-off, shut-down: the process ends when this returns, so
        // it waits while the program ends itself (the system allows a few
        // seconds, then ends it anyway).
        for (int i = 0; i < 400 && !g_ran; ++i) Sleep(10);
        Sleep(INFINITE);
        return TRUE;
    }
}

// The session ends: WM_ENDSESSION is the last message the program gets, and
// the process may go as soon as it is answered, so the handler runs at once.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (eventType != "windows_generic_MSG" || !message) return false;
        (void)result;
        const MSG *msg = static_cast<const MSG *>(message);
        // Not yet at WM_QUERYENDSESSION: another program may still cancel
        // the end of the session, and then this one should still be there.
        if (msg->message == WM_ENDSESSION && msg->wParam && !g_ran) RunHandler();
        return false;
    }
};

}  // namespace

void InstallTerminationHandler(void (*fn)(void))
{
    g_fn = fn;
    g_ran = false;
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    QCoreApplication::instance()->installNativeEventFilter(new SessionEndFilter);
}

void PassOnOutput(std::FILE *stream, const char *bytes, size_t n)
{
    std::fflush(stream);
    const int fd = _fileno(stream);
    const int mode = _setmode(fd, _O_BINARY);
    std::fwrite(bytes, 1, n, stream);
    std::fflush(stream);
    if (mode != -1) _setmode(fd, mode);
}

int InterruptProcess(long long pid)
{
    // Ctrl+C and Ctrl+Break reach every process of the console already.
    (void)pid;
    return 0;
}
