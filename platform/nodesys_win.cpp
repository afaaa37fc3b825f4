// lcx-pilot publish's system calls in their Windows form (see nodesys.h).
// A sensor process is started with CreateProcessW, its standard input and
// its blocks to the node on anonymous pipes; anonymous pipes cannot be waited
// on, so a thread per pipe reads it and wakes the node's wait through an
// event. The node waits on that event, on the broker's socket
// (WSAEventSelect; select() without waiting says what is ready) and on its
// stop. The sensor processes are in a job object that ends them with the
// node, however the node ends. Ctrl+C, Ctrl+Break and the console's close,
// log-off and shut-down events ask the node to stop.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <fcntl.h>
#include <io.h>

#include "nodesys.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>

namespace lcxsys {

namespace {

// The sensor process finds the handle of its pipe to the node here.
const wchar_t kNodePipeEnv[] = L"LCX_PUBLISH_NODE_PIPE";
// What a reader thread holds at most before it waits for the node to take it
// (a pipe on Linux holds 64 KiB and then blocks the writer).
const size_t kHeldMax = 1 << 20;

std::wstring Wide(const std::string &utf8)
{
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &w[0], n);
    return w;
}

std::string Utf8(const std::wstring &w)
{
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Manual-reset events: a child sent something or ended; a stop was asked for.
HANDLE WakeEvent()
{
    static const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return e;
}
HANDLE StopEvent()
{
    static const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return e;
}
std::atomic<bool> g_stop{false};

BOOL WINAPI OnNodeControl(DWORD type)
{
    g_stop = true;
    SetEvent(StopEvent());
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    // Close, log-off, shut-down: the process ends when this returns; it waits
    // while the node says its death and ends (the system allows a few seconds).
    Sleep(INFINITE);
    return TRUE;
}

// The sensor processes end when the node's handle of it closes, which the
// system does when the node ends in whatever way.
HANDLE Job()
{
    static const HANDLE job = [] {
        const HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
            info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info);
        }
        return j;
    }();
    return job;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendArgument(std::wstring &cmd, const std::wstring &arg)
{
    if (!cmd.empty()) cmd += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        cmd += arg;
        return;
    }
    cmd += L'"';
    for (size_t i = 0;; i++) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            i++;
            backslashes++;
        }
        if (i == arg.size()) {
            cmd.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            cmd.append(backslashes * 2 + 1, L'\\');
            cmd += L'"';
        } else {
            cmd.append(backslashes, L'\\');
            cmd += arg[i];
        }
    }
    cmd += L'"';
}

bool NameIs(const wchar_t *entry, const std::wstring &name)
{
    return _wcsnicmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == L'=';
}

HANDLE InheritableCopy(HANDLE h)
{
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return copy;
    return nullptr;
}

void CloseIf(HANDLE &h)
{
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

}  // namespace

// ---- sensor processes ------------------------------------------------------------------------

struct ChildProcess::Impl {
    HANDLE process = nullptr;
    HANDLE toChild = INVALID_HANDLE_VALUE;
    HANDLE fromChild = INVALID_HANDLE_VALUE;
    std::thread reader;
    std::mutex m;
    std::condition_variable taken;
    std::string held;  // read from the pipe, not yet taken by the node
    bool eof = false, closing = false;

    void ReadLoop()
    {
        static thread_local char chunk[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(fromChild, chunk, sizeof chunk, &got, nullptr)) break;  // its end is closed
            if (got == 0) continue;
            std::unique_lock<std::mutex> lock(m);
            taken.wait(lock, [&] { return held.size() < kHeldMax || closing; });
            if (closing) break;
            held.append(chunk, got);
            lock.unlock();
            SetEvent(WakeEvent());
        }
        {
            std::lock_guard<std::mutex> lock(m);
            eof = true;
        }
        SetEvent(WakeEvent());
    }
    bool Ready()
    {
        std::lock_guard<std::mutex> lock(m);
        return !held.empty() || eof;
    }
    // After the process ended: the reader sees its pipe closed.
    void Cleanup()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            closing = true;
        }
        taken.notify_all();
        if (reader.joinable()) reader.join();
        CloseIf(toChild);
        CloseIf(fromChild);
        if (process) CloseHandle(process);
        process = nullptr;
    }
};

ChildProcess::ChildProcess() : d_(new Impl) {}

ChildProcess::~ChildProcess()
{
    if (d_->process) Kill();
}

int ChildProcess::Start(const std::string &exe, const std::vector<std::string> &args, const char *dropEnv)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &sa, 0)) return -1;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) {
        CloseHandle(inRead);
        CloseHandle(inWrite);
        return -1;
    }
    // The node's ends stay with the node.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring cmd;
    for (const std::string &a : args) AppendArgument(cmd, Wide(a));
    // The environment without dropEnv, with the handle of the pipe to the node.
    const std::wstring drop = dropEnv ? Wide(dropEnv) : std::wstring();
    std::wstring env;
    if (wchar_t *block = GetEnvironmentStringsW()) {
        for (const wchar_t *e = block; *e; e += std::wcslen(e) + 1) {
            if ((!drop.empty() && NameIs(e, drop)) || NameIs(e, kNodePipeEnv)) continue;
            env += e;
            env += L'\0';
        }
        FreeEnvironmentStringsW(block);
    }
    env += std::wstring(kNodePipeEnv) + L"=" + std::to_wstring(reinterpret_cast<uintptr_t>(outWrite));
    env += L'\0';
    env += L'\0';

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = InheritableCopy(GetStdHandle(STD_OUTPUT_HANDLE));
    si.hStdError = InheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION pi{};
    const std::wstring program = Wide(exe);
    // A process group of its own keeps the console's Ctrl+C from it: the node ends it.
    const BOOL ok = CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED,
                                   &env[0], nullptr, &si, &pi);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (si.hStdOutput) CloseHandle(si.hStdOutput);
    if (si.hStdError) CloseHandle(si.hStdError);
    if (!ok) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        return -2;
    }
    if (Job()) AssignProcessToJobObject(Job(), pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    d_->process = pi.hProcess;
    d_->toChild = inWrite;
    d_->fromChild = outRead;
    d_->held.clear();
    d_->eof = d_->closing = false;
    Impl *impl = d_.get();
    d_->reader = std::thread([impl] { impl->ReadLoop(); });
    return 0;
}

bool ChildProcess::Running() const { return d_->process != nullptr; }

long ChildProcess::Read(char *buf, size_t n)
{
    std::lock_guard<std::mutex> lock(d_->m);
    if (d_->held.empty()) return d_->eof ? -1 : 0;
    const size_t k = std::min(n, d_->held.size());
    std::memcpy(buf, d_->held.data(), k);
    d_->held.erase(0, k);
    d_->taken.notify_all();
    return long(k);
}

bool ChildProcess::Write(const char *bytes, size_t n)
{
    size_t done = 0;
    while (done < n) {
        DWORD w = 0;
        if (d_->toChild == INVALID_HANDLE_VALUE || !WriteFile(d_->toChild, bytes + done, DWORD(n - done), &w, nullptr))
            return false;
        done += w;
    }
    return true;
}

void ChildProcess::Reap()
{
    if (d_->process) WaitForSingleObject(d_->process, INFINITE);
    d_->Cleanup();
}

void ChildProcess::AskToEnd()
{
    // Its input closed: the sensor process takes it for the node's end.
    CloseIf(d_->toChild);
}

bool ChildProcess::Ended()
{
    if (!d_->process) return true;
    if (WaitForSingleObject(d_->process, 0) != WAIT_OBJECT_0) return false;
    d_->Cleanup();
    return true;
}

void ChildProcess::Kill()
{
    if (!d_->process) return;
    TerminateProcess(d_->process, 1);
    WaitForSingleObject(d_->process, INFINITE);
    d_->Cleanup();
}

// ---- the node's wait ----------------------------------------------------------------------------

int NodeWait(int sock, bool wantWrite, const std::vector<ChildProcess *> &children, int timeoutMs, NodeEvents &ev)
{
    static const WSAEVENT sockEvent = WSACreateEvent();
    static int associated = -1;
    static auto associatedAt = std::chrono::steady_clock::time_point();
    const SOCKET s = SOCKET(sock);
    ev.read = ev.write = false;
    ev.child.assign(children.size(), 0);
    auto look = [&]() -> int {
        int ready = 0;
        for (size_t i = 0; i < children.size(); i++)
            if (children[i]->d_->Ready()) {
                ev.child[i] = 1;
                ready++;
            }
        if (sock >= 0) {
            fd_set r, w, e;
            FD_ZERO(&r);
            FD_ZERO(&w);
            FD_ZERO(&e);
            FD_SET(s, &r);
            FD_SET(s, &w);
            FD_SET(s, &e);
            timeval none = {0, 0};
            if (select(0, &r, wantWrite ? &w : nullptr, &e, &none) > 0) {
                // A failed connection attempt is an "exception" here; reading tells what failed.
                ev.read = FD_ISSET(s, &r) || FD_ISSET(s, &e);
                ev.write = wantWrite && FD_ISSET(s, &w);
                ready += ev.read || ev.write;
            }
        }
        return ready;
    };
    // The events are reset before the last look: what comes after it ends the wait.
    ResetEvent(WakeEvent());
    int ready = look();
    if (ready > 0 || timeoutMs <= 0 || g_stop) return ready;
    if (sock >= 0) {
        // A new socket may have the number of the one closed before it: the
        // association is renewed now and then as well.
        const auto now = std::chrono::steady_clock::now();
        if (sock != associated || now - associatedAt > std::chrono::seconds(1)) {
            WSAEventSelect(s, sockEvent, FD_READ | FD_WRITE | FD_OOB | FD_CONNECT | FD_CLOSE);
            associated = sock;
            associatedAt = now;
        }
        WSANETWORKEVENTS seen;
        WSAEnumNetworkEvents(s, sockEvent, &seen);  // resets the event; select() says what is ready
        ready = look();
        if (ready > 0) return ready;
    }
    HANDLE handles[3] = {StopEvent(), WakeEvent(), sockEvent};
    if (WaitForMultipleObjects(sock >= 0 ? 3 : 2, handles, FALSE, DWORD(timeoutMs)) == WAIT_FAILED) return -1;
    return look();
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

void NodePause(double seconds)
{
    if (g_stop || seconds <= 0) return;
    static const HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // Rounded down: the loop looks again at once after the pause.
    const LONGLONG ticks = LONGLONG(std::floor(seconds * 1e7));  // 100 ns
    LARGE_INTEGER due;
    due.QuadPart = -ticks;
    if (ticks > 0 && timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        HANDLE handles[2] = {StopEvent(), timer};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        CancelWaitableTimer(timer);
        return;
    }
    const DWORD ms = DWORD(std::floor(seconds * 1000));
    if (ms > 0) WaitForSingleObject(StopEvent(), ms);
}

void InstallNodeStop()
{
    WakeEvent();
    StopEvent();
    SetConsoleCtrlHandler(OnNodeControl, TRUE);
}

bool NodeStopAsked() { return g_stop; }

bool OwnProgramFile(std::string &path)
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &buf[0], DWORD(buf.size()));
        if (n == 0) return false;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    path = Utf8(buf);
    return GetFileAttributesW(buf.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- certificates --------------------------------------------------------------------------------

namespace {
std::wstring g_caFile;
}

bool SystemCertificates(std::string &cafile, std::string &capath, std::string &error)
{
    cafile.clear();
    capath.clear();
    // The system's trusted roots (Windows Update keeps them), in the PEM form
    // that OpenSSL reads.
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) {
        error = "cannot open the system's store of root certificates (" + ErrorText(int(GetLastError())) + ")";
        return false;
    }
    std::string pem;
    int count = 0;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;) {
        if (c->dwCertEncodingType != X509_ASN_ENCODING) continue;
        DWORD n = 0;
        if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &n)) continue;
        std::string one(n, '\0');
        if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, &one[0], &n)) continue;
        one.resize(n);
        pem += one;
        count++;
    }
    CertCloseStore(store, 0);
    if (count == 0) {
        error = "the system's store of root certificates is empty";
        return false;
    }
    // A file of this run's own in the folder for temporary files (libmosquitto
    // reads the file again for every connection): the path in the system's
    // code page, as libmosquitto opens it.
    char dir[MAX_PATH + 1], file[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > MAX_PATH || !GetTempFileNameA(dir, "lcx", 0, file)) {
        error = "cannot create a file for them in the folder for temporary files";
        return false;
    }
    const HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, pem.data(), DWORD(pem.size()), &written, nullptr) &&
                    written == pem.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) {
        DeleteFileA(file);
        error = std::string("cannot write them to ") + file;
        return false;
    }
    DropSystemCertificates();
    g_caFile = QString::fromLocal8Bit(file).toStdWString();
    cafile = file;
    return true;
}

void DropSystemCertificates()
{
    if (!g_caFile.empty()) DeleteFileW(g_caFile.c_str());
    g_caFile.clear();
}

// ---- files, names, errors ----------------------------------------------------------------------------

long ReadFileStart(const std::string &path, char *buf, size_t n)
{
    // The settings paths are in the encoding of QFile::encodeName.
    const std::wstring wide = QFile::decodeName(path.c_str()).toStdWString();
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    const int got = _read(fd, buf, unsigned(std::min<size_t>(n, 1 << 30)));
    const int e = errno;
    _close(fd);
    errno = e;
    return got;
}

bool HostName(std::string &name)
{
    wchar_t buf[256];
    DWORD n = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, buf, &n)) return false;
    name = Utf8(std::wstring(buf, n));
    return true;
}

std::string ErrorText(int error)
{
    // libmosquitto gives Winsock's errors (10000 and up) as errno.
    if (error < 10000) return std::strerror(error);
    char *text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(error), 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

// ---- the sensor process's side ---------------------------------------------------------------------

namespace {

HANDLE NodePipe()
{
    static const HANDLE h = [] {
        wchar_t v[32];
        const DWORD n = GetEnvironmentVariableW(kNodePipeEnv, v, 32);
        if (n == 0 || n >= 32) return INVALID_HANDLE_VALUE;
        return reinterpret_cast<HANDLE>(uintptr_t(std::wcstoull(v, nullptr, 10)));
    }();
    return h;
}

// Standard input, read by a thread of its own.
struct Input {
    std::mutex m;
    std::string held;
    bool eof = false;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Input()
    {
        std::thread([this] {
            const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            char chunk[4096];
            for (;;) {
                DWORD got = 0;
                if (!in || in == INVALID_HANDLE_VALUE || !ReadFile(in, chunk, sizeof chunk, &got, nullptr)) break;
                if (got == 0) continue;
                std::lock_guard<std::mutex> lock(m);
                held.append(chunk, got);
                SetEvent(event);
            }
            std::lock_guard<std::mutex> lock(m);
            eof = true;
            SetEvent(event);
        }).detach();
    }
    bool Ready()
    {
        std::lock_guard<std::mutex> lock(m);
        return !held.empty() || eof;
    }
};

Input &StdIn()
{
    static Input *in = new Input;  // its thread outlives every caller
    return *in;
}

}  // namespace

long ToNode(const char *bytes, size_t n)
{
    DWORD written = 0;
    if (NodePipe() == INVALID_HANDLE_VALUE ||
        !WriteFile(NodePipe(), bytes, DWORD(std::min<size_t>(n, 1 << 30)), &written, nullptr)) {
        errno = EPIPE;
        return -1;
    }
    return long(written);
}

int WaitForNode(double seconds)
{
    Input &in = StdIn();
    ResetEvent(in.event);
    if (in.Ready()) return 1;
    if (seconds <= 0) return 0;
    static thread_local const HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // Rounded up: a wait that ended before its time would be waited again at once.
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, LONGLONG(std::ceil(seconds * 1e7)));
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        HANDLE handles[2] = {in.event, timer};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        CancelWaitableTimer(timer);
    } else {
        WaitForSingleObject(in.event, DWORD(std::ceil(seconds * 1000)));
    }
    return in.Ready() ? 1 : 0;
}

long ReadFromNode(char *buf, size_t n)
{
    Input &in = StdIn();
    std::lock_guard<std::mutex> lock(in.m);
    if (in.held.empty()) {
        if (in.eof) return 0;
        errno = EINTR;  // nothing yet: the caller looks again
        return -1;
    }
    const size_t k = std::min(n, in.held.size());
    std::memcpy(buf, in.held.data(), k);
    in.held.erase(0, k);
    return long(k);
}

void IgnoreBrokenPipes()
{
    // A write to a closed pipe fails with ERROR_NO_DATA; no signal.
}

}  // namespace lcxsys
