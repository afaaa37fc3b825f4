// Serial ports over QSerialPort, numbered 1..256 like COM ports. Each open
// port keeps its own input queue of the configured size, so that an overrun
// is seen as lost input the way a driver queue would report it.
//
// Qt failure -> code returned
//   port number outside 1..256, or no device for it     -2 "Invalid port number"
//   bad baud rate, parity, data/stop bits, queue size   -13 "Invalid parameter"
//   DeviceNotFound, Permission, Open (busy) on open     -7 "Cannot open port"
//   any other failure to open or configure              -1 "Unknown system error"
//   operation on a port that is not open                -3 "Port is not open"
//   write refused by the device                         -4 "Unknown I/0 error"
//   emptied input queue of a device that has gone        -4 "Unknown I/0 error"
//
// A device that goes away while open (USB adapter unplugged, the far end of
// a pseudo-terminal closed) leaves the port readable with nothing to read:
// QSerialPort reports a read error on every pass of the event loop and the
// loop never sleeps. The first such report closes the device and tells the
// program through its event callback.
#include "rs232.h"
#include "ini.h"
#include "testing.h"
#include "util.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace {

enum {
    kComUnknownSystem = -1,
    kComInvalidPort = -2,
    kComNotOpen = -3,
    kComIoError = -4,
    kComCannotOpen = -7,
    kComInvalidParameter = -13,
};

constexpr int kFirstPort = 1;
constexpr int kLastPort = 256;
constexpr double kDefaultTimeout = 5.0;  // until SetComTime says otherwise
constexpr const char *kPortMapFile = "serial-ports.ini";

struct ComPort {
    std::unique_ptr<QSerialPort> dev;  // null while a test seam stands in
    SerialTestSeam seam{};
    QByteArray inq;      // bytes received and not yet read
    int inqSize = 0;     // 0: unbounded
    double timeout = kDefaultTimeout;
    int status = 0;      // COMSTAT_ bits since the last GetComStat
    unsigned id = 0;     // tells this opening of the port from later ones
    bool gone = false;   // the device went away; only closing is left
    ComEventCallback callback = nullptr;
    void *callbackData = nullptr;
    bool noCounters = false;     // the driver keeps no line-error counters
    bool countsKnown = false;
    LineErrorCounts counts{};    // at the last reading
};

std::map<int, std::unique_ptr<ComPort>> g_ports;
std::map<int, SerialTestSeam> g_seams;
bool g_closeAtExitRegistered = false;
int (*g_counterSeam)(int port, LineErrorCounts *out) = nullptr;
unsigned g_nextId = 1;

bool ValidPort(int port) { return port >= kFirstPort && port <= kLastPort; }

ComPort *Find(int port)
{
    const auto it = g_ports.find(port);
    return it == g_ports.end() ? nullptr : it->second.get();
}

// Ports must be closed while the application object (and its event
// dispatcher, which owns the serial notifiers) still exists.
void CloseAll()
{
    g_ports.clear();
    g_closeAtExitRegistered = false;
}

std::string DefaultDevice(int port)
{
    char name[32] = "";
#ifdef _WIN32
    std::snprintf(name, sizeof name, "COM%d", port);
#else
    if (port <= 32)
        std::snprintf(name, sizeof name, "/dev/ttyS%d", port - 1);
    else if (port <= 64)
        std::snprintf(name, sizeof name, "/dev/ttyUSB%d", port - 33);
    else if (port <= 96)
        std::snprintf(name, sizeof name, "/dev/ttyACM%d", port - 65);
#endif
    return name;
}

// Read on every open, so that an edited map applies without a restart.
std::string MappedDevice(int port)
{
    char dir[512], path[512], tag[16], device[512];
    std::string result = DefaultDevice(port);
    // The user's own map first, then one installed beside the program.
    if (GetSettingsDir(dir) < 0 || MakePathname(dir, kPortMapFile, path) < 0) return result;
    if (!GetFileInfo(path, nullptr) && (GetProjectDir(dir) < 0 || MakePathname(dir, kPortMapFile, path) < 0))
        return result;
    IniText ini = Ini_New(0);
    std::snprintf(tag, sizeof tag, "COM%d", port);
    if (Ini_ReadFromFile(ini, path) == 0 && Ini_GetStringIntoBuffer(ini, "PORTS", tag, device, sizeof device) == 1 &&
        device[0])
        result = device;
    Ini_Dispose(ini);
    return result;
}

// "" and "COMn" name the port's own device; anything else is a device path.
std::string DeviceFor(int port, const char *deviceName)
{
    char own[16];
    std::snprintf(own, sizeof own, "COM%d", port);
    if (!deviceName || !*deviceName || QString::fromLatin1(deviceName).compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
        return MappedDevice(port);
    return deviceName;
}

int OpenError(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError: return kComCannotOpen;
    default: return kComUnknownSystem;
    }
}

bool Configure(QSerialPort &sp, long baudRate, int parity, int dataBits, int stopBits)
{
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    return sp.setBaudRate(qint32(baudRate)) && sp.setParity(kParity[parity]) &&
           sp.setDataBits(QSerialPort::DataBits(dataBits)) &&
           sp.setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
           sp.setFlowControl(QSerialPort::NoFlowControl);
}

// Moves what Qt has buffered into the port's queue; what does not fit is lost.
void Pump(ComPort &p)
{
    if (!p.dev || !p.dev->isOpen()) return;
    const QByteArray in = p.dev->readAll();
    if (in.isEmpty()) return;
    if (p.inqSize > 0 && p.inq.size() + in.size() > p.inqSize) {
        p.inq.append(in.constData(), p.inqSize - p.inq.size());
        p.status |= COMSTAT_INPUT_LOST;
    } else {
        p.inq.append(in);
    }
}

int ReadCounts(int port, ComPort &p, LineErrorCounts *out)
{
    if (g_counterSeam) return g_counterSeam(port, out);
    if (!p.dev || p.noCounters || !p.dev->isOpen()) return -1;
#ifdef Q_OS_LINUX
    serial_icounter_struct ic{};
    if (ioctl(int(p.dev->handle()), TIOCGICOUNT, &ic) == 0) {
        out->parity = ic.parity;
        out->framing = ic.frame;
        out->overrun = long(ic.overrun) + ic.buf_overrun;
        out->brk = ic.brk;
        return 0;
    }
#endif
    p.noCounters = true;  // asked once: drivers do not start counting later
    return -1;
}

// Error bits for what the driver counted since the last call.
int CountedErrors(int port, ComPort &p)
{
    LineErrorCounts now{};
    if (ReadCounts(port, p, &now) < 0) return 0;
    const int bits = p.countsKnown ? ComStatFromCounts(&p.counts, &now) : 0;
    p.counts = now;
    p.countsKnown = true;
    return bits;
}

// A read error on a port whose device reports a hang-up (or a resource
// error, which Qt gives for a vanished device) means the device has gone.
bool DeviceGone(QSerialPort &sp, QSerialPort::SerialPortError e)
{
    if (e == QSerialPort::ResourceError) return true;
#ifdef Q_OS_UNIX
    if (sp.handle() < 0) return true;
    pollfd pfd{int(sp.handle()), POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    (void)sp;
    return false;
#endif
}

void MarkGone(int port, ComPort *p)
{
    if (p->gone) return;
    p->gone = true;
    // Closed from the event loop: the report comes from inside QSerialPort's
    // own notification, which must not lose its notifier under its feet.
    QMetaObject::invokeMethod(
        qApp,
        [port, id = p->id] {
            ComPort *p = Find(port);
            if (!p || p->id != id) return;  // closed or reopened meanwhile
            if (p->dev) p->dev->close();  // what had arrived stays readable
            if (p->callback) p->callback(port, COM_EVENT_GONE, p->callbackData);
        },
        Qt::QueuedConnection);
}

void WatchForDeparture(int port, ComPort *p)
{
    QSerialPort &sp = *p->dev;
    QObject::connect(&sp, &QSerialPort::errorOccurred, &sp, [port, p, &sp](QSerialPort::SerialPortError e) {
        if ((e == QSerialPort::ReadError || e == QSerialPort::ResourceError) && DeviceGone(sp, e)) MarkGone(port, p);
    });
}

int MsLeft(double deadline) { return int(std::min(std::ceil((deadline - Timer()) * 1000.0), double(INT_MAX))); }

int SeamAvailable(const ComPort &p) { return p.seam.available ? std::max(0, p.seam.available(p.seam.ctx)) : 0; }

int SeamRead(const ComPort &p, char *buf, int count)
{
    return p.seam.read ? std::max(0, p.seam.read(p.seam.ctx, buf, count)) : 0;
}

// A seam answers at once or, when its bytes come from a simulated peer, a
// little later: poll it gently until the port time-out.
int SeamComRd(const ComPort &p, char *buffer, int count)
{
    const double deadline = Timer() + p.timeout;
    int got = SeamRead(p, buffer, count);
    while (got < count && Timer() < deadline) {
        if (SeamAvailable(p) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        got += SeamRead(p, buffer + got, count - got);
    }
    return got;
}

}  // namespace

int ComStatFromCounts(const LineErrorCounts *before, const LineErrorCounts *now)
{
    if (!before || !now) return 0;
    int bits = 0;
    if (now->parity != before->parity) bits |= COMSTAT_PARITY;
    if (now->framing != before->framing) bits |= COMSTAT_FRAMING;
    if (now->overrun != before->overrun) bits |= COMSTAT_OVERRUN;
    if (now->brk != before->brk) bits |= COMSTAT_BREAK;
    return bits;
}

void SetLineErrorCounterSeam(int (*read)(int port, LineErrorCounts *out))
{
    g_counterSeam = read;
}

int InstallComEventCallback(int port, ComEventCallback callback, void *data)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    p->callback = callback;
    p->callbackData = data;
    return 0;
}

void SetSerialTestSeam(int port, const SerialTestSeam *seam)
{
    if (!seam)
        g_seams.erase(port);
    else
        g_seams[port] = *seam;
}

const char *ComDeviceName(int port)
{
    static std::string name;
    name = ValidPort(port) ? MappedDevice(port) : std::string();
    return name.c_str();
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
    const auto seam = g_seams.find(port);
    if (seam != g_seams.end()) {
        p->seam = seam->second;
        CountedErrors(port, *p);
        g_ports[port] = std::move(p);
        return 0;
    }

    const std::string device = DeviceFor(port, deviceName);
    if (device.empty()) return kComInvalidPort;
    p->dev = std::make_unique<QSerialPort>();
    QSerialPort &sp = *p->dev;
    sp.setPortName(QString::fromLocal8Bit(device.c_str()));
    if (!sp.open(QIODevice::ReadWrite)) return OpenError(sp.error());
    if (!Configure(sp, baudRate, parity, dataBits, stopBits)) {
        const int err = sp.error() == QSerialPort::UnsupportedOperationError ? kComInvalidParameter
                                                                              : kComUnknownSystem;
        sp.close();
        return err;
    }
    // Some adapters take their supply from DTR/RTS. A pseudo-terminal refuses
    // these ioctls; that is harmless, so the error is dropped.
    sp.setDataTerminalReady(true);
    sp.setRequestToSend(true);
    sp.clearError();

    if (!g_closeAtExitRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(CloseAll);
        g_closeAtExitRegistered = true;
    }
    WatchForDeparture(port, p.get());
    CountedErrors(port, *p);  // errors counted before the open are not this line's
    g_ports[port] = std::move(p);
    return 0;
}

int CloseCom(int port)
{
    if (!ValidPort(port)) return kComInvalidPort;
    if (!Find(port)) return kComNotOpen;
    g_ports.erase(port);  // the QSerialPort closes in its destructor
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
    if (!p->dev) return 0;
    const bool ok = p->dev->setFlowControl(mode ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    p->dev->clearError();
    return ok ? 0 : kComUnknownSystem;
}

int FlushInQ(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (!p->dev) {
        char scratch[256];
        while (SeamAvailable(*p) > 0 && SeamRead(*p, scratch, sizeof scratch) > 0) {
        }
        return 0;
    }
    // Drops what the driver holds as well as what Qt has already read, and
    // the line errors counted for it.
    if (p->dev->isOpen()) {
        p->dev->clear(QSerialPort::Input);
        p->dev->readAll();
        p->dev->clearError();
    }
    p->inq.clear();
    CountedErrors(port, *p);
    return 0;
}

int FlushOutQ(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (p->dev && p->dev->isOpen()) {
        p->dev->clear(QSerialPort::Output);
        p->dev->clearError();
    }
    return 0;
}

int GetInQLen(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    // A seam stands for the device: what waits is bounded by the queue size too.
    if (!p->dev) return p->inqSize > 0 ? std::min(SeamAvailable(*p), p->inqSize) : SeamAvailable(*p);
    if (p->gone && p->inq.isEmpty()) return kComIoError;
    Pump(*p);
    return int(p->inq.size());
}

int GetOutQLen(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    return p->dev && p->dev->isOpen() ? int(p->dev->bytesToWrite()) : 0;
}

int ComWrt(int port, const char *buffer, int count)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (count < 0 || (!buffer && count > 0)) return kComInvalidParameter;
    if (count == 0) return 0;
    if (!p->dev) {
        const int n = p->seam.write ? p->seam.write(p->seam.ctx, buffer, count) : count;
        return n < 0 ? kComIoError : n;
    }
    QSerialPort &sp = *p->dev;
    if (p->gone || !sp.isOpen()) return kComIoError;
    sp.clearError();
    int sent = 0;
#ifdef Q_OS_UNIX
    // Straight to the device when nothing is queued before it: QSerialPort's
    // own path switches its write notifier on and off for every request,
    // which costs the event loop extra wake-ups per exchange. Errors and a
    // full driver buffer are left to QSerialPort, which reports them its way.
    if (sp.bytesToWrite() == 0 && sp.handle() >= 0) {
        const ssize_t w = ::write(int(sp.handle()), buffer, size_t(count));
        if (w == count) return count;
        if (w < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
            MarkGone(port, p);  // hung up: the device is not coming back
            return kComIoError;
        }
        if (w > 0) {
            sent = int(w);
            buffer += w;
            count -= sent;
        }
    }
#endif
    if (sp.write(buffer, count) < 0) {
        sp.clearError();
        return kComIoError;
    }
    // Push the bytes out now: the reply wait that follows must not find them
    // still sitting in Qt's buffer.
    const double deadline = Timer() + p->timeout;
    while (sp.bytesToWrite() > 0) {
        const int ms = MsLeft(deadline);
        if (ms <= 0 || !sp.waitForBytesWritten(ms)) break;
    }
    const qint64 pending = std::min<qint64>(sp.bytesToWrite(), count);
    const QSerialPort::SerialPortError err = sp.error();
    sp.clearError();
    if (pending > 0 && (err == QSerialPort::WriteError || err == QSerialPort::ReadError ||
                        err == QSerialPort::ResourceError))
        return kComIoError;  // the device has gone (adapter unplugged)
    if (p->gone) return kComIoError;
    return sent + count - int(pending);
}

int ComRd(int port, char *buffer, int count)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    if (count < 0 || (!buffer && count > 0)) return kComInvalidParameter;
    if (count == 0) return 0;
    if (!p->dev) return SeamComRd(*p, buffer, count);
    // waitForReadyRead blocks without handling events, as a port read should.
    QSerialPort &sp = *p->dev;
    const double deadline = Timer() + p->timeout;
    Pump(*p);
    while (p->inq.size() < count && !p->gone && sp.isOpen()) {
        const int ms = MsLeft(deadline);
        if (ms <= 0 || !sp.waitForReadyRead(ms)) break;
        Pump(*p);
    }
    sp.clearError();  // a time-out leaves TimeoutError behind
    const int n = std::min(count, int(p->inq.size()));
    std::memcpy(buffer, p->inq.constData(), size_t(n));
    p->inq.remove(0, n);
    return n;
}

int GetComStat(int port)
{
    ComPort *p = Find(port);
    if (!p) return ValidPort(port) ? kComNotOpen : kComInvalidPort;
    Pump(*p);
    const int s = p->status | CountedErrors(port, *p);
    p->status = 0;
    return s;
}
