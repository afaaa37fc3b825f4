// TCP conversations against a real server in the test (on 127.0.0.1; a host
// name: test_tcp_name.cpp): connect outcomes, data-ready delivery (split
// data, partial reads, callbacks that wait), the peer's close, a local close,
// and the read/write bounds.
#include "refusedport.h"
#include "tcp.h"
#include "util.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Recorder {
    QByteArray data;
    std::vector<int> events;
    int depth = 0, maxDepth = 0;
    int readChunk = 4096;     // bytes taken per data-ready event
    double nestedWait = 0;    // seconds the first data-ready callback waits inside itself
};

int Record(unsigned int handle, int type, int, void *ctx)
{
    Recorder &r = *static_cast<Recorder *>(ctx);
    r.events.push_back(type);
    r.maxDepth = std::max(r.maxDepth, ++r.depth);
    if (type == TCP_DATAREADY) {
        char buf[4096];
        const int n = ClientTCPRead(handle, buf, unsigned(std::min<int>(r.readChunk, sizeof buf)), 2000);
        if (n > 0) r.data.append(buf, n);
        if (r.nestedWait > 0) {
            const double wait = r.nestedWait;
            r.nestedWait = 0;
            DelayWithEventProcessing(wait);
        }
    }
    --r.depth;
    return 0;
}

int Count(const std::vector<int> &events, int type) { return int(std::count(events.begin(), events.end(), type)); }

// A listening socket whose accept queue is full: further SYNs are dropped, so
// a connect to it neither succeeds nor fails until the caller gives up.
struct FullBacklog {
    int listener = -1, client = -1;
    quint16 port = 0;
    bool ok = false;
    FullBacklog()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 0) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        client = socket(AF_INET, SOCK_STREAM, 0);  // takes the only place in the queue
        ok = ::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~FullBacklog()
    {
        close(client);
        close(listener);
    }
};

}  // namespace

class TcpTest : public QObject {
    Q_OBJECT
    QTcpServer server;
    Recorder rec;
    unsigned int handle = 0;
    QTcpSocket *peer = nullptr;

    // Connects a conversation to the test server and takes the server side.
    bool connectPair(tcpFuncPtr cb = Record)
    {
        if (ConnectToTCPServer(&handle, server.serverPort(), "127.0.0.1", cb, &rec, 2000) != 0) return false;
        if (!server.hasPendingConnections() && !server.waitForNewConnection(2000)) return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
private slots:
    void initTestCase() { QVERIFY(server.listen(QHostAddress::LocalHost, 0)); }
    void init()
    {
        rec = Recorder();
        handle = 0;
        peer = nullptr;
    }
    void cleanup()
    {
        if (handle) DisconnectFromTCPServer(handle);
        delete peer;
    }
    void connectOutcomes();
    void connectTimesOut();
    void splitDataArrivesInOrder();
    void partialReadsAreDeliveredAgain();
    void callbackNeverNested();
    void serverCloseIsReportedOnce();
    void localDisconnectIsSilent();
    void readAndWriteBounds();
};

void TcpTest::connectOutcomes()
{
    unsigned int h = 99;
    QCOMPARE(ConnectToTCPServer(&h, server.serverPort(), "", Record, &rec, 1000), int(kTCP_InvalidParameter));
    QCOMPARE(ConnectToTCPServer(nullptr, server.serverPort(), "127.0.0.1", Record, &rec, 1000),
             int(kTCP_InvalidParameter));
    QCOMPARE(ConnectToTCPServer(&h, 0, "127.0.0.1", Record, &rec, 1000), int(kTCP_InvalidParameter));
    QCOMPARE(ConnectToTCPServer(&h, 70000, "127.0.0.1", Record, &rec, 1000), int(kTCP_InvalidParameter));

    RefusedPort closed;
    QVERIFY(closed.port() > 0);
    const quint16 freePort = quint16(closed.port());
    QElapsedTimer t;
    t.start();
    QCOMPARE(ConnectToTCPServer(&h, freePort, "127.0.0.1", Record, &rec, 4000), int(kTCP_FailedToConnect));
    QVERIFY(t.elapsed() < 1000);  // refused at once, not after the time-out
    QCOMPARE(h, 0u);

    unsigned int h1 = 0, h2 = 0;
    QCOMPARE(ConnectToTCPServer(&h1, server.serverPort(), "127.0.0.1", Record, &rec, 2000), 0);
    QCOMPARE(ConnectToTCPServer(&h2, server.serverPort(), "127.0.0.1", Record, &rec, 2000), 0);
    QVERIFY(h1 > 0 && h2 > 0 && h1 != h2);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 2000);
    QCOMPARE(DisconnectFromTCPServer(h1), 0);
    QCOMPARE(DisconnectFromTCPServer(h2), 0);
    while (server.hasPendingConnections()) delete server.nextPendingConnection();
    QVERIFY(rec.events.empty());
}

void TcpTest::connectTimesOut()
{
    FullBacklog full;
    if (!full.ok) QSKIP("cannot build a listening socket with a full accept queue here");
    unsigned int h = 0;
    QElapsedTimer t;
    t.start();
    const int r = ConnectToTCPServer(&h, full.port, "127.0.0.1", Record, &rec, 700);
    const qint64 ms = t.elapsed();
    QCOMPARE(r, int(kTCP_TimeOutErr));
    // Gives up at its time-out: not before, and well before twice that
    // (room for a busy machine).
    QVERIFY2(ms >= 690 && ms < 1400, qPrintable(QString::number(ms)));
    QCOMPARE(h, 0u);
}

void TcpTest::splitDataArrivesInOrder()
{
    QVERIFY(connectPair());
    const QByteArray parts[] = {"UU", QByteArray("\x00\x01\x02", 3), QByteArray(3000, 'x'), "end"};
    QByteArray expected;
    for (const QByteArray &p : parts) {
        peer->write(p);
        peer->flush();
        expected += p;
        DelayWithEventProcessing(0.03);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rec.data, expected, 2000);
    QCOMPARE(Count(rec.events, TCP_DATAREADY), int(rec.events.size()));
}

void TcpTest::partialReadsAreDeliveredAgain()
{
    // A callback that takes 3 bytes per event still gets every byte, without
    // the peer sending anything more.
    rec.readChunk = 3;
    QVERIFY(connectPair());
    peer->write("0123456789abcdefghij");
    peer->flush();
    QTRY_COMPARE_WITH_TIMEOUT(rec.data, QByteArray("0123456789abcdefghij"), 2000);
    QVERIFY(Count(rec.events, TCP_DATAREADY) >= 7);
}

void TcpTest::callbackNeverNested()
{
    // The first callback waits with event processing while more data comes
    // in; that data is delivered after it returns, not inside it.
    rec.nestedWait = 0.2;
    QVERIFY(connectPair());
    peer->write("first");
    peer->flush();
    QTimer::singleShot(80, peer, [this] {
        peer->write("second");
        peer->flush();
    });
    QTRY_COMPARE_WITH_TIMEOUT(rec.data, QByteArray("firstsecond"), 2000);
    QCOMPARE(rec.maxDepth, 1);
}

void TcpTest::serverCloseIsReportedOnce()
{
    QVERIFY(connectPair());
    peer->write("bye");
    peer->flush();
    peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(Count(rec.events, TCP_DISCONNECT), 1, 2000);
    DelayWithEventProcessing(0.1);
    QCOMPARE(Count(rec.events, TCP_DISCONNECT), 1);
    QCOMPARE(rec.events.back(), int(TCP_DISCONNECT));
    QCOMPARE(rec.data, QByteArray("bye"));  // data that came before the close first
    char buf[4];
    QVERIFY(ClientTCPRead(handle, buf, sizeof buf, 100) < 0);  // the handle has gone
    QVERIFY(DisconnectFromTCPServer(handle) < 0);
    handle = 0;
}

void TcpTest::localDisconnectIsSilent()
{
    QVERIFY(connectPair());
    QCOMPARE(ClientTCPWrite(handle, "last", 4, 2000), 4);
    QCOMPARE(DisconnectFromTCPServer(handle), 0);
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 2000);
    QCOMPARE(peer->readAll(), QByteArray("last"));
    DelayWithEventProcessing(0.1);
    QVERIFY(rec.events.empty());
    QVERIFY(ClientTCPWrite(handle, "x", 1, 100) < 0);
    QVERIFY(DisconnectFromTCPServer(handle) < 0);
    handle = 0;
}

void TcpTest::readAndWriteBounds()
{
    QVERIFY(connectPair(nullptr));  // no callback: the test reads itself
    peer->write("0123456789");
    peer->flush();
    DelayWithEventProcessing(0.1);
    char buf[64] = {};
    QCOMPARE(ClientTCPRead(handle, buf, 4, 2000), 4);
    QCOMPARE(QByteArray(buf, 4), QByteArray("0123"));
    QCOMPARE(ClientTCPRead(handle, buf, 0, 2000), 0);
    QCOMPARE(ClientTCPRead(handle, buf, sizeof buf, 2000), 6);
    QCOMPARE(QByteArray(buf, 6), QByteArray("456789"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(ClientTCPRead(handle, buf, sizeof buf, 2000), 0);  // nothing there: no wait
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));  // far below the 2 s a wait would take
    QCOMPARE(ClientTCPRead(handle, nullptr, 4, 2000), int(kTCP_InvalidParameter));
    QVERIFY(ClientTCPRead(handle + 1000, buf, 4, 2000) < 0);

    QByteArray big(200000, 0);
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    QCOMPARE(ClientTCPWrite(handle, big.constData(), unsigned(big.size()), 2000), big.size());
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).size() >= big.size(), 3000);
    QCOMPARE(got, big);
    QVERIFY(ClientTCPWrite(handle + 1000, "x", 1, 100) < 0);
    QCOMPARE(ClientTCPWrite(handle, nullptr, 3, 100), int(kTCP_InvalidParameter));
}

QTEST_GUILESS_MAIN(TcpTest)
#include "test_tcp.moc"
