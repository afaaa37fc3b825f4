// TCP client conversations over QTcpSocket. Handles count up from 1 and are
// never reused, so a stale handle can not reach a newer conversation.
//
// Failure -> code returned
//   null handle pointer, empty host, port 0 or > 65535   -9 InvalidParameter
//   no application object (no event loop)               -17 NetworkSubsystemNotReady
//   host name not resolved (HostNotFound)               -2 UnableToEstablishConnection
//   no permission to connect (SocketAccess)             -2 UnableToEstablishConnection
//   refused (ConnectionRefused) or unreachable (Network) -4 FailedToConnect
//   no answer within the time-out (or SocketTimeout)    -11 TimeOutError
//   closed by the peer while connecting                 -14 ConnectionClosed
//   anything else while connecting                      -13 GeneralIOErr
//   unknown or already closed handle                    -12 NoConnectionEstablished
//   socket refuses the read / the write                 -7 ReadFailed / -8 WriteFailed
#include "tcp.h"
#include "system.h"
#include "testing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>

namespace {

struct Conversation {
    QTcpSocket *sock = nullptr;
    tcpFuncPtr callback = nullptr;
    void *callbackData = nullptr;
    bool inCallback = false;         // the callback is running (maybe nested in a wait)
    bool dataQueued = false;         // a data-ready delivery is already posted
    bool dataAgain = false;          // data arrived while the callback ran
    bool disconnectPending = false;  // the peer closed while the callback ran
    qint64 taken = 0;                // bytes the callback has read in its current run
    bool writing = false;            // a write waits for the send buffer
};

std::map<unsigned int, Conversation> g_convs;
std::map<unsigned int, TcpTestSeam> g_seams;
unsigned int g_nextHandle = 1;
bool g_closeAtExitRegistered = false;

struct ErrorCode {
    QAbstractSocket::SocketError error;
    int code;
};
const ErrorCode kConnectErrors[] = {
    {QAbstractSocket::HostNotFoundError, kTCP_UnableToEstablishConnection},
    {QAbstractSocket::SocketAccessError, kTCP_UnableToEstablishConnection},
    {QAbstractSocket::ConnectionRefusedError, kTCP_FailedToConnect},
    {QAbstractSocket::NetworkError, kTCP_FailedToConnect},
    {QAbstractSocket::SocketTimeoutError, kTCP_TimeOutErr},
    {QAbstractSocket::RemoteHostClosedError, kTCP_ConnectionClosed},
};

int ConnectErrorCode(QAbstractSocket::SocketError e)
{
    for (const ErrorCode &m : kConnectErrors)
        if (m.error == e) return m.code;
    return kTCP_GeneralIOErr;
}

Conversation *Find(unsigned int h)
{
    const auto it = g_convs.find(h);
    return it == g_convs.end() ? nullptr : &it->second;
}

void Remove(unsigned int h)
{
    Conversation *c = Find(h);
    if (!c) return;
    QTcpSocket *sock = c->sock;
    g_convs.erase(h);
    sock->disconnect();  // a local close reports nothing to the callback
    sock->flush();
    sock->abort();
    sock->deleteLater();
}

void CloseAll()
{
    for (auto &entry : g_convs) {
        entry.second.sock->disconnect();
        entry.second.sock->abort();
        delete entry.second.sock;
    }
    g_convs.clear();
    g_closeAtExitRegistered = false;
}

void Post(unsigned int h, int event);

// Runs the callback for one event, never nested inside itself: an event that
// comes up while the callback runs (in a wait of its own) is noted and
// delivered once the callback has returned.
void Deliver(unsigned int h, int event)
{
    Conversation *c = Find(h);
    if (!c) return;
    if (event == TCP_DATAREADY) c->dataQueued = false;
    if (c->inCallback) {
        (event == TCP_DATAREADY ? c->dataAgain : c->disconnectPending) = true;
        return;
    }
    if (event == TCP_DATAREADY && c->sock->bytesAvailable() <= 0) return;
    c->inCallback = true;
    c->taken = 0;
    if (c->callback) c->callback(h, event, 0, c->callbackData);
    c = Find(h);
    if (!c) return;  // the callback disconnected
    c->inCallback = false;
    if (event == TCP_DISCONNECT) {
        Remove(h);  // the peer has gone: the handle is no longer valid
        return;
    }
    // Deliver again when bytes came in meanwhile (Qt does not repeat a
    // readyRead that came up while one was being handled), or when the
    // callback took some but not all. A callback that takes nothing (its
    // buffer is full) waits for the next arrival instead of spinning here.
    if (c->dataAgain || (c->sock->bytesAvailable() > 0 && c->taken > 0)) Post(h, TCP_DATAREADY);
    c->dataAgain = false;
    if (c->disconnectPending) {
        c->disconnectPending = false;
        Post(h, TCP_DISCONNECT);
    }
}

// Deliveries that can not run at once go through the event queue.
void Post(unsigned int h, int event)
{
    Conversation *c = Find(h);
    if (!c) return;
    if (event == TCP_DATAREADY) {
        if (c->dataQueued) return;
        c->dataQueued = true;
    }
    QMetaObject::invokeMethod(c->sock, [h, event] { Deliver(h, event); }, Qt::QueuedConnection);
}

bool WaitUntilConnected(QTcpSocket &sock, const QString &host, quint16 port, unsigned int timeoutMs,
                        bool *timedOut)
{
    QEventLoop loop;
    bool done = false;
    const auto finish = [&] {
        done = true;
        loop.quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        *timedOut = true;
        finish();
    });
    QObject::connect(&sock, &QAbstractSocket::connected, &loop, finish);
    QObject::connect(&sock, &QAbstractSocket::errorOccurred, &loop, finish);
    sock.connectToHost(host, port);
    if (timeoutMs > 0) timer.start(std::chrono::milliseconds(timeoutMs));
    // A failure may be reported from inside connectToHost already; exec()
    // would not see that quit.
    if (!done && sock.state() != QAbstractSocket::ConnectedState) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(&sock, nullptr, &loop, nullptr);
    return sock.state() == QAbstractSocket::ConnectedState;
}

// A server that vanishes without closing (cable pulled, gateway switched
// off) sends nothing more, not even a reset. Keep-alive probes after a few
// idle seconds, and a bound on how long sent data may stay unacknowledged,
// turn that into a closed conversation within about a quarter of a minute
// instead of the system's hours.
void WatchForSilentPeer(QTcpSocket &sock)
{
    sock.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    lcxsys::TuneKeepAlive(sock.socketDescriptor());
}

const TcpTestSeam *FindSeam(unsigned int h)
{
    const auto it = g_seams.find(h);
    return it == g_seams.end() ? nullptr : &it->second;
}

}  // namespace

void SetTcpTestSeam(unsigned int handle, const TcpTestSeam *seam)
{
    if (!seam)
        g_seams.erase(handle);
    else
        g_seams[handle] = *seam;
}

int ConnectToTCPServer(unsigned int *conversationHandle, unsigned int portNumber, const char *serverHostName,
                       tcpFuncPtr callback, void *callbackData, unsigned int timeoutMs)
{
    if (!conversationHandle || !serverHostName || !*serverHostName || portNumber == 0 || portNumber > 65535)
        return kTCP_InvalidParameter;
    *conversationHandle = 0;
    if (!QCoreApplication::instance()) return kTCP_NetworkSubsystemNotReady;

    auto *sock = new QTcpSocket;
    bool timedOut = false;
    if (!WaitUntilConnected(*sock, QString::fromLocal8Bit(serverHostName), quint16(portNumber), timeoutMs,
                            &timedOut)) {
        const int code = timedOut ? kTCP_TimeOutErr : ConnectErrorCode(sock->error());
        sock->abort();
        delete sock;
        return code;
    }
    sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    WatchForSilentPeer(*sock);

    const unsigned int h = g_nextHandle++;
    Conversation &c = g_convs[h];
    c.sock = sock;
    c.callback = callback;
    c.callbackData = callbackData;
    // Data is handed over straight from readyRead: a round trip through the
    // event queue would cost a wake-up per reply. Only a callback that is
    // running already (waiting somewhere inside) gets it queued.
    QObject::connect(sock, &QIODevice::readyRead, sock, [h] {
        const Conversation *conv = Find(h);
        if (conv && !conv->inCallback && !conv->writing && !conv->dataQueued)
            Deliver(h, TCP_DATAREADY);
        else
            Post(h, TCP_DATAREADY);
    });
    QObject::connect(sock, &QAbstractSocket::disconnected, sock, [h] { Post(h, TCP_DISCONNECT); });
    // A reset or a dead peer ends the conversation as a close does (the
    // second report finds the handle gone).
    QObject::connect(sock, &QAbstractSocket::errorOccurred, sock, [h, sock](QAbstractSocket::SocketError) {
        if (sock->state() != QAbstractSocket::ConnectedState) Post(h, TCP_DISCONNECT);
    });
    // Bytes or a close that came in together with the connection.
    if (sock->bytesAvailable() > 0) Post(h, TCP_DATAREADY);
    if (sock->state() != QAbstractSocket::ConnectedState) Post(h, TCP_DISCONNECT);

    if (!g_closeAtExitRegistered) {
        qAddPostRoutine(CloseAll);
        g_closeAtExitRegistered = true;
    }
    *conversationHandle = h;
    return 0;
}

int DisconnectFromTCPServer(unsigned int conversationHandle)
{
    if (!Find(conversationHandle)) return kTCP_NoConnectionEstablished;
    Remove(conversationHandle);
    return 0;
}

int ClientTCPWrite(unsigned int conversationHandle, const void *data, unsigned int size, unsigned int timeoutMs)
{
    if (const TcpTestSeam *s = FindSeam(conversationHandle)) {
        if ((!data && size > 0) || size > unsigned(INT_MAX)) return kTCP_InvalidParameter;
        const int n = s->write ? s->write(s->ctx, static_cast<const char *>(data), int(size)) : int(size);
        return n < 0 ? kTCP_WriteFailed : n;
    }
    Conversation *c = Find(conversationHandle);
    if (!c) return kTCP_NoConnectionEstablished;
    if ((!data && size > 0) || size > unsigned(INT_MAX)) return kTCP_InvalidParameter;
    if (size == 0) return 0;
    QTcpSocket *sock = c->sock;
    const char *bytes = static_cast<const char *>(data);
    qint64 sent = 0;
    // Straight to the socket when nothing is queued before it: QTcpSocket's
    // own path switches its write notifier on and off for every request,
    // which costs the event loop two extra wake-ups per exchange (under Wine
    // on Windows's notifiers more than the exchange itself). Errors and a full
    // send buffer are left to QTcpSocket, which reports them its way.
    if (sock->bytesToWrite() == 0 && sock->state() == QAbstractSocket::ConnectedState) {
        const qint64 w = lcxsys::SendNow(sock->socketDescriptor(), bytes, qint64(size));
        if (w > 0) sent = w;
        if (sent == qint64(size)) return int(size);
    }
    c->writing = true;
    const qint64 n = sock->write(bytes + sent, qint64(size) - sent);
    if (n < 0) {
        c->writing = false;
        return kTCP_WriteFailed;
    }
    sock->flush();
    // Only a full send buffer leaves bytes behind; wait for them at most the
    // time-out (readyRead/disconnected raised meanwhile are only posted).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sock->bytesToWrite() > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !sock->waitForBytesWritten(int(left.count()))) break;
    }
    if ((c = Find(conversationHandle))) c->writing = false;
    return int(sent + n);
}

int ClientTCPRead(unsigned int conversationHandle, void *buffer, unsigned int size, unsigned int /*timeoutMs*/)
{
    // Called from the data-ready callback: takes what has arrived, never waits.
    if (const TcpTestSeam *s = FindSeam(conversationHandle)) {
        if (!buffer && size > 0) return kTCP_InvalidParameter;
        const int n = s->read ? s->read(s->ctx, static_cast<char *>(buffer), int(std::min(size, unsigned(INT_MAX)))) : 0;
        return n < 0 ? kTCP_ReadFailed : n;
    }
    Conversation *c = Find(conversationHandle);
    if (!c) return kTCP_NoConnectionEstablished;
    if (!buffer && size > 0) return kTCP_InvalidParameter;
    if (size == 0) return 0;
    const qint64 n = c->sock->read(static_cast<char *>(buffer), qint64(std::min(size, unsigned(INT_MAX))));
    if (n < 0) return kTCP_ReadFailed;
    c->taken += n;
    return int(n);
}
