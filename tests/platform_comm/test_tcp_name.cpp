// The address field may hold a host name: "localhost" reaches a server on
// 127.0.0.1. The name needs an entry that resolves it to 127.0.0.1 (/etc/hosts);
// a root without one (a fresh debootstrap root, some containers) skips the
// test, saying so. It is an executable of its own so that ctest can report
// that skip as skipped without hiding the result of any other test.
#include "tcp.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

int Ignore(unsigned int, int, int, void *) { return 0; }

bool LocalhostIsLoopback()
{
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    bool loopback = false;
    if (getaddrinfo("localhost", nullptr, &hints, &found) == 0) {
        for (addrinfo *a = found; a; a = a->ai_next)
            loopback = loopback || reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        freeaddrinfo(found);
    }
    return loopback;
}

}  // namespace

class TcpNameTest : public QObject {
    Q_OBJECT
private slots:
    void connectByHostName()
    {
        if (!LocalhostIsLoopback()) QSKIP("needs the name \"localhost\" to resolve to 127.0.0.1 (/etc/hosts)");
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        unsigned int byAddress = 0, byName = 0;
        QCOMPARE(ConnectToTCPServer(&byAddress, server.serverPort(), "127.0.0.1", Ignore, nullptr, 2000), 0);
        QCOMPARE(ConnectToTCPServer(&byName, server.serverPort(), "localhost", Ignore, nullptr, 2000), 0);
        QVERIFY(byName > 0 && byName != byAddress);
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 2000);
        QTcpSocket *first = server.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 2000);
        QTcpSocket *second = server.nextPendingConnection();
        QCOMPARE(second->peerAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(ClientTCPWrite(byName, "name", 4, 2000), 4);
        QByteArray got;
        QTRY_COMPARE_WITH_TIMEOUT(got += second->readAll(), QByteArray("name"), 2000);
        QCOMPARE(first->bytesAvailable(), 0);  // the name's conversation, not the other
        QCOMPARE(DisconnectFromTCPServer(byName), 0);
        QCOMPARE(DisconnectFromTCPServer(byAddress), 0);
        delete first;
        delete second;
    }
};

QTEST_GUILESS_MAIN(TcpNameTest)
#include "test_tcp_name.moc"
