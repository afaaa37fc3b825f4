// Serial ports over QSerialPort, numbered 1..256 like COM ports: open, read,
// write, the queues, line errors and the event of a device that went away.
//
// Each open port keeps its own input queue of the configured size, so that an
// overrun is seen as lost input the way a driver queue would report it.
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
#include "rs232_internal.h"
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

using namespace lcxcom;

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
bool g_closeAtExitRegistered = false;
unsigned g_nextId = 1;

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
    if (CounterSeamFn()) return CounterSeamFn()(port, out);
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

int SeamAvailable(const ComPort &p) { return lcxcom::SeamAvailable(p.seam); }

int SeamRead(const ComPort &p, char *buf, int count) { return lcxcom::SeamRead(p.seam, buf, count); }

int SeamComRd(const ComPort &p, char *buffer, int count) { return lcxcom::SeamComRd(p.seam, p.timeout, buffer, count); }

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
