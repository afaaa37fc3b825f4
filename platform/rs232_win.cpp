// Serial ports over Win32, numbered 1..256 like COM ports: the same services
// and result codes as the QSerialPort layer (rs232.cpp) elsewhere.
//
// Win32 failure -> code returned
//   port number outside 1..256, or no device for it     -2 "Invalid port number"
//   bad baud rate, parity, data/stop bits, queue size   -13 "Invalid parameter"
//   CreateFile: not found, access denied (busy)         -7 "Cannot open port"
//   any other failure to open or configure              -1 "Unknown system error"
//   operation on a port that is not open                -3 "Port is not open"
//   write refused by the device                         -4 "Unknown I/0 error"
//   emptied input queue of a device that has gone        -4 "Unknown I/0 error"
//
// One reader thread per open port takes the bytes in as they come (an
// overlapped ReadFile that returns as soon as one byte is there) into the
// port's input queue of the configured size, and wakes the event loop, so a
// program waiting in the event loop sees them without polling. The line
// errors (parity, framing, overrun, break, driver queue overflow) are those
// ClearCommError reports. A device that goes away while open (USB adapter
// unplugged) fails its reads and ClearCommError: the port is then closed and
// the program told through its event callback, from the event loop.
// Nothing here asks for IOCTL_SERIAL_GET_DTRRTS, which Wine lacks.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include "rs232_internal.h"
#include "util.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace lcxcom;

// How long one pending read waits for a first byte before it is renewed.
constexpr DWORD kReadSliceMs = 200;
// Reads that return nothing at once, in a row, mean a device that is gone
// (a vanished adapter can answer every read at once with no bytes).
constexpr int kEmptyReadsGone = 50;

std::wstring Win32Path(const std::string &device)
{
    const QString d = QString::fromLocal8Bit(device.c_str());
    // "COM10" and above are reachable only through the device namespace.
    const QString path = d.startsWith(QLatin1String("\\\\")) ? d : QStringLiteral("\\\\.\\") + d;
    return path.toStdWString();
}

struct ComPort {
    HANDLE h = INVALID_HANDLE_VALUE;
    SerialTestSeam seam{};
    bool seamed = false;
    double timeout = kDefaultTimeout;
    unsigned id = 0;
    ComEventCallback callback = nullptr;
    void *callbackData = nullptr;
    bool countsKnown = false;
    LineErrorCounts counts{};

    // Shared with the reader thread, under mu.
    std::mutex mu;
    std::condition_variable cv;
    QByteArray inq;          // bytes received and not yet read
    int inqSize = 0;         // 0: unbounded
    int status = 0;          // COMSTAT_ bits since the last GetComStat
    bool gone = false;       // the device went away; only closing is left
    bool flushing = false;   // FlushInQ wants the reader to stand still
    bool readerIdle = false;
    bool stop = false;
    std::atomic<bool> wakePosted{false};
    HANDLE wake = nullptr;   // tells the reader to look at flushing/stop
    std::thread reader;

    ~ComPort() { Shut(); }

    void Shut()
    {
        if (reader.joinable()) {
            {
                std::lock_guard<std::mutex> lk(mu);
                stop = true;
            }
            SetEvent(wake);
            reader.join();
        }
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
        if (wake) {
            CloseHandle(wake);
            wake = nullptr;
        }
    }
};

std::map<int, std::unique_ptr<ComPort>> g_ports;
bool g_closeAtExitRegistered = false;
unsigned g_nextId = 1;

ComPort *Find(int port)
{
    const auto it = g_ports.find(port);
    return it == g_ports.end() ? nullptr : it->second.get();
}

void CloseAll()
{
    g_ports.clear();
    g_closeAtExitRegistered = false;
}

int StatusBits(DWORD errors)
{
    int bits = 0;
    if (errors & CE_RXPARITY) bits |= COMSTAT_PARITY;
    if (errors & CE_FRAME) bits |= COMSTAT_FRAMING;
    if (errors & CE_OVERRUN) bits |= COMSTAT_OVERRUN;
    if (errors & CE_BREAK) bits |= COMSTAT_BREAK;
    if (errors & CE_RXOVER) bits |= COMSTAT_INPUT_LOST;
    return bits;
}

// From the event loop: the port is closed and the program told, unless it
// was closed or reopened meanwhile.
void AnnounceGone(int port, unsigned id)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [port, id] {
            ComPort *p = Find(port);
            if (!p || p->id != id) return;
            // What had arrived stays readable; the handle goes.
            if (p->reader.joinable()) {
                {
                    std::lock_guard<std::mutex> lk(p->mu);
                    p->stop = true;
                }
                SetEvent(p->wake);
                p->reader.join();
            }
            if (p->h != INVALID_HANDLE_VALUE) {
                CloseHandle(p->h);
                p->h = INVALID_HANDLE_VALUE;
            }
            if (p->callback) p->callback(port, COM_EVENT_GONE, p->callbackData);
        },
        Qt::QueuedConnection);
}

// Wakes the event loop once for any number of arrivals until it has run.
void WakeLoop(ComPort *p)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || p->wakePosted.exchange(true)) return;
    QMetaObject::invokeMethod(app, [p] { p->wakePosted = false; }, Qt::QueuedConnection);
}

void ReaderLoop(int port, ComPort *p)
{
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buf[4096];
    int emptyInARow = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(p->mu);
            if (p->flushing && !p->stop) {
                p->readerIdle = true;
                p->cv.notify_all();
                p->cv.wait(lk, [p] { return !p->flushing || p->stop; });
                p->readerIdle = false;
            }
            if (p->stop || p->gone) break;
        }
        ResetEvent(ov.hEvent);
        const double started = Timer();
        DWORD got = 0;
        bool ok = ReadFile(p->h, buf, sizeof buf, &got, &ov) != 0;
        DWORD err = ok ? 0 : GetLastError();
        if (!ok && err == ERROR_IO_PENDING) {
            HANDLE waits[2] = {ov.hEvent, p->wake};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(p->h, &ov);  // flush or stop: give up this read
                ResetEvent(p->wake);
            }
            ok = GetOverlappedResult(p->h, &ov, &got, TRUE) != 0;
            err = ok ? 0 : GetLastError();
        }
        if (!ok && err != ERROR_OPERATION_ABORTED) {
            DWORD errors = 0;
            COMSTAT cs{};
            if (!ClearCommError(p->h, &errors, &cs)) {
                std::lock_guard<std::mutex> lk(p->mu);
                p->gone = true;
                p->cv.notify_all();
                AnnounceGone(port, p->id);
                break;
            }
            std::lock_guard<std::mutex> lk(p->mu);
            p->status |= StatusBits(errors);
            continue;
        }
        if (got == 0) {
            // A quiet line returns empty after the read slice; a read that
            // comes back empty at once, again and again, has no device.
            const bool atOnce = Timer() - started < kReadSliceMs / 4000.0;
            emptyInARow = atOnce ? emptyInARow + 1 : 0;
            if (emptyInARow >= kEmptyReadsGone) {
                std::lock_guard<std::mutex> lk(p->mu);
                p->gone = true;
                p->cv.notify_all();
                AnnounceGone(port, p->id);
                break;
            }
            continue;
        }
        emptyInARow = 0;
        {
            std::lock_guard<std::mutex> lk(p->mu);
            if (p->flushing) continue;  // arrived before the flush
            if (p->inqSize > 0 && p->inq.size() + int(got) > p->inqSize) {
                p->inq.append(buf, p->inqSize - int(p->inq.size()));
                p->status |= COMSTAT_INPUT_LOST;
            } else {
                p->inq.append(buf, int(got));
            }
            p->cv.notify_all();
        }
        WakeLoop(p);
    }
    CloseHandle(ov.hEvent);
}

int CountedErrors(int port, ComPort &p)
{
    const CounterSeam seam = CounterSeamFn();
    if (!seam) return 0;
    LineErrorCounts now{};
    if (seam(port, &now) < 0) return 0;
    const int bits = p.countsKnown ? ComStatFromCounts(&p.counts, &now) : 0;
    p.counts = now;
    p.countsKnown = true;
    return bits;
}

// The driver's error state, cleared; the bits are kept for GetComStat.
void CollectDriverErrors(ComPort &p)
{
    if (p.h == INVALID_HANDLE_VALUE) return;
    DWORD errors = 0;
    COMSTAT cs{};
    if (ClearCommError(p.h, &errors, &cs)) {
        std::lock_guard<std::mutex> lk(p.mu);
        p.status |= StatusBits(errors);
    }
}

bool Configure(HANDLE h, long baudRate, int parity, int dataBits, int stopBits)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return false;
    dcb.BaudRate = DWORD(baudRate);
    dcb.ByteSize = BYTE(dataBits);
    dcb.Parity = BYTE(parity);  // 0..4: none, odd, even, mark, space, as ours
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = parity != 0;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    // Some adapters take their supply from DTR/RTS.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;  // a line error must not stall the reads
    if (!SetCommState(h, &dcb)) return false;
    // A read returns as soon as one byte is there, or empty after a slice.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = kReadSliceMs;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 0;  // writes are bounded by our own wait
    return SetCommTimeouts(h, &t) != 0;
}

int OpenError(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return kComCannotOpen;
    default: return kComUnknownSystem;
    }
}

int MsLeft(double deadline)
{
    return int(std::clamp(std::ceil((deadline - Timer()) * 1000.0), 0.0, double(INT_MAX)));
}

}  // namespace

int InstallComEventCallback(int port, ComEventCallback callback, void *data)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    p->callback = callback;
    p->callbackData = data;
    return 0;
}

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize)
{
    if (!ValidPort(port)) return kComInvalidPort;
    if (baudRate <= 0 || baudRate > INT32_MAX || parity < 0 || parity > 4 || dataBits < 5 || dataBits > 8 ||
        stopBits < 1 || stopBits > 2 || inputQueueSize < 0 || outputQueueSize < 0)
        return kComInvalidParameter;
    g_ports.erase(port);  // opening an open port reopens it with the new settings

    auto p = std::make_unique<ComPort>();
    p->id = g_nextId++;
    p->inqSize = inputQueueSize;
    if (const SerialTestSeam *seam = SeamFor(port)) {
        p->seam = *seam;
        p->seamed = true;
        CountedErrors(port, *p);
        g_ports[port] = std::move(p);
        return 0;
    }

    const std::string device = DeviceFor(port, deviceName);
    if (device.empty()) return kComInvalidPort;
    const std::wstring path = Win32Path(device);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
    p->h = h;
    // The driver's queues as asked (a hint many drivers ignore); ours
    // bounds what is kept in any case.
    SetupComm(h, DWORD(std::max(inputQueueSize, 4096)), DWORD(std::max(outputQueueSize, 4096)));
    if (!Configure(h, baudRate, parity, dataBits, stopBits)) {
        const DWORD e = GetLastError();
        return e == ERROR_INVALID_PARAMETER ? kComInvalidParameter : kComUnknownSystem;  // p closes h
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    DWORD errors = 0;
    COMSTAT cs{};
    ClearCommError(h, &errors, &cs);  // errors from before the open are not this line's
    CountedErrors(port, *p);

    p->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!p->wake) return kComUnknownSystem;
    if (!g_closeAtExitRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(CloseAll);
        g_closeAtExitRegistered = true;
    }
    ComPort *raw = p.get();
    raw->reader = std::thread(ReaderLoop, port, raw);
    g_ports[port] = std::move(p);
    return 0;
}

int CloseCom(int port)
{
    if (!ValidPort(port)) return kComInvalidPort;
    if (!Find(port)) return kComNotOpen;
    g_ports.erase(port);
    return 0;
}

int SetComTime(int port, double timeoutSeconds)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (!(timeoutSeconds >= 0)) return kComInvalidParameter;
    p->timeout = timeoutSeconds;
    return 0;
}

int SetCTSMode(int port, int mode)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (mode != 0 && mode != 1) return kComInvalidParameter;
    if (p->seamed || p->h == INVALID_HANDLE_VALUE) return 0;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->h, &dcb)) return kComUnknownSystem;
    dcb.fOutxCtsFlow = mode ? TRUE : FALSE;
    dcb.fRtsControl = mode ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    return SetCommState(p->h, &dcb) ? 0 : kComUnknownSystem;
}

int FlushInQ(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (p->seamed) {
        char scratch[256];
        while (SeamAvailable(p->seam) > 0 && SeamRead(p->seam, scratch, sizeof scratch) > 0) {
        }
        return 0;
    }
    // Drops what the driver holds as well as what the reader has taken in,
    // and the line errors reported for it. The reader stands still
    // meanwhile, so that no byte from before the flush comes in after it.
    if (p->reader.joinable()) {
        std::unique_lock<std::mutex> lk(p->mu);
        p->flushing = true;
        SetEvent(p->wake);
        p->cv.wait(lk, [p] { return p->readerIdle || p->gone; });
    }
    if (p->h != INVALID_HANDLE_VALUE) {
        PurgeComm(p->h, PURGE_RXCLEAR);
        DWORD errors = 0;
        COMSTAT cs{};
        ClearCommError(p->h, &errors, &cs);
    }
    {
        std::lock_guard<std::mutex> lk(p->mu);
        p->inq.clear();
        p->status = 0;
        p->flushing = false;
    }
    p->cv.notify_all();
    CountedErrors(port, *p);
    return 0;
}

int FlushOutQ(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (p->h != INVALID_HANDLE_VALUE) PurgeComm(p->h, PURGE_TXCLEAR);
    return 0;
}

int GetInQLen(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (p->seamed) {
        const int n = SeamAvailable(p->seam);
        return p->inqSize > 0 ? std::min(n, p->inqSize) : n;
    }
    std::lock_guard<std::mutex> lk(p->mu);
    if (p->gone && p->inq.isEmpty()) return kComIoError;
    return int(p->inq.size());
}

int GetOutQLen(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (p->h == INVALID_HANDLE_VALUE) return 0;
    DWORD errors = 0;
    COMSTAT cs{};
    if (!ClearCommError(p->h, &errors, &cs)) return 0;
    std::lock_guard<std::mutex> lk(p->mu);
    p->status |= StatusBits(errors);
    return int(cs.cbOutQue);
}

int ComWrt(int port, const char *buffer, int count)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (count < 0 || (!buffer && count > 0)) return kComInvalidParameter;
    if (count == 0) return 0;
    if (p->seamed) {
        const int n = p->seam.write ? p->seam.write(p->seam.ctx, buffer, count) : count;
        return n < 0 ? kComIoError : n;
    }
    {
        std::lock_guard<std::mutex> lk(p->mu);
        if (p->gone) return kComIoError;
    }
    if (p->h == INVALID_HANDLE_VALUE) return kComIoError;
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent) return kComUnknownSystem;
    DWORD sent = 0;
    bool ok = WriteFile(p->h, buffer, DWORD(count), &sent, &ov) != 0;
    DWORD err = ok ? 0 : GetLastError();
    if (!ok && err == ERROR_IO_PENDING) {
        // The bytes are out (or the time-out is over) before the reply wait.
        if (WaitForSingleObject(ov.hEvent, DWORD(MsLeft(Timer() + p->timeout))) != WAIT_OBJECT_0)
            CancelIoEx(p->h, &ov);
        ok = GetOverlappedResult(p->h, &ov, &sent, TRUE) != 0;
        err = ok ? 0 : GetLastError();
    }
    CloseHandle(ov.hEvent);
    if (!ok && err != ERROR_OPERATION_ABORTED) {
        DWORD errors = 0;
        COMSTAT cs{};
        if (!ClearCommError(p->h, &errors, &cs)) {
            {
                std::lock_guard<std::mutex> lk(p->mu);
                p->gone = true;
            }
            AnnounceGone(port, p->id);  // unplugged: the device is not coming back
        }
        return kComIoError;
    }
    return int(sent);
}

int ComRd(int port, char *buffer, int count)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (count < 0 || (!buffer && count > 0)) return kComInvalidParameter;
    if (count == 0) return 0;
    if (p->seamed) return SeamComRd(p->seam, p->timeout, buffer, count);
    // Blocks without handling events, as a port read should.
    std::unique_lock<std::mutex> lk(p->mu);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(p->timeout);
    p->cv.wait_until(lk, until, [p, count] { return p->inq.size() >= count || p->gone || !p->reader.joinable(); });
    const int n = std::min(count, int(p->inq.size()));
    std::memcpy(buffer, p->inq.constData(), size_t(n));
    p->inq.remove(0, n);
    return n;
}

int GetComStat(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    CollectDriverErrors(*p);
    const int counted = CountedErrors(port, *p);
    std::lock_guard<std::mutex> lk(p->mu);
    const int s = p->status | counted;
    p->status = 0;
    return s;
}
