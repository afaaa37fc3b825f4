// The frame protocol against a scripted TCP peer and a pseudo-terminal peer:
// request bytes, reply checks and their texts, time-outs, give-up, the guard
// against nested exchanges, stale bytes, floods.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstring>
#include <functional>

#include "globals.h"
#include "link/com232.h"
#include "tries.h"
#include "ui.h"

namespace {

// The count BuildFrame returns cuts the buffer to the real frame. BuildFrame is not told the
// buffer's size, so the 8 header bytes plus data must fit in 4096.
QByteArray Frame(unsigned char order, unsigned short word, const QByteArray &data)
{
    unsigned char buf[4096];
    int n = BuildFrame(buf, order, word, data.constData(), (unsigned short)data.size());
    return QByteArray((const char *)buf, n);
}

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// User and system time of the whole process, all threads together: 1 s user plus 250000 us system
// gives 1.25. Tests take the difference of two calls.
double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A sensor stand-in whose answer to each request is decided by the test.
class Peer : public QObject {
public:
    QTcpServer server;
    // Null until the first connection is accepted, which initTestCase waits for. A later
    // connection would replace it.
    QTcpSocket *client = nullptr;
    // Bytes that do not yet make up a whole request; they stay here until the next readyRead.
    QByteArray received;
    // Runs from the event loop of the test's own thread, so it is called while DataExchange waits.
    // Left empty, requests are taken in and not answered. A function that captures locals by
    // reference must not be called after its test has returned.
    std::function<void(QTcpSocket *, const QByteArray &request)> answer;

    Peer()
    {
        // Port 0 lets the system pick a free port; initTestCase reads the number back with
        // serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            // Without this, small writes may be held back and joined, and a reply meant to arrive
            // in two pieces could arrive as one.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(client, &QTcpSocket::readyRead, this, [this] {
                received += client->readAll();
                // TCP keeps no message borders: one read may bring part of a request or several.
                // The length is in bytes 4 and 5, low byte first, so 04 00 means 4 data bytes and
                // a request of 12.
                while (received.size() >= 8) {
                    int len = (unsigned char)received[4] | ((unsigned char)received[5] << 8);
                    if (received.size() < 8 + len) break;
                    QByteArray req = received.left(8 + len);
                    received.remove(0, 8 + len);
                    if (answer) answer(client, req);
                }
            });
        });
    }
};

}  // namespace

class TestFrame : public QObject {
    Q_OBJECT
    Peer *peer = nullptr;

    // Fills the transmit buffer and sends header plus data in one exchange. The result is
    // DataExchange's own: 1 for a valid reply, -1 for a failure.
    int Exchange(unsigned char order, const QByteArray &data = {})
    {
        FillTxBuf(order, 0, data.constData(), (unsigned short)data.size());
        return DataExchange((unsigned short)(8 + data.size()));
    }

private slots:
    void initTestCase()
    {
        static char arg0[] = "tst_frame";
        static char *argv[] = {arg0, nullptr};
        QVERIFY(InitCVIRTE(1, argv) >= 0);
        peer = new Peer;
        // The connection type, port and host are globals that must be set before InitTCP_IP
        // connects.
        comtype = 1;
        tcpport = peer->server.serverPort();
        strcpy(szIPhostName, "127.0.0.1");
        QCOMPARE(InitTCP_IP(), 1);
        // The peer accepts in this same thread, so the event loop has to run before client is set.
        QTRY_VERIFY(peer->client != nullptr);
    }

    void crcReferenceValues()
    {
        const unsigned char abc[] = {'a', 'b', 'c'};
        const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        QCOMPARE(crc8Update(abc, 0, 3, crc8Array), (unsigned char)0xDE);
        QCOMPARE(crc8Update(digits, 0, 9, crc8Array), (unsigned char)0x6D);
        // An empty range gives back the start value, 0xAA. That is why requests without data carry
        // AA as their data checksum.
        QCOMPARE(crc8Update(digits, 0, 0, crc8Array), (unsigned char)0xAA);
        // With start value 0 the published check value 0xA1 results.
        unsigned char crc = 0;
        for (unsigned char b : digits) crc = crc8Array[crc ^ b];
        QCOMPARE(crc, (unsigned char)0xA1);
    }

    // Layout of the expected bytes: sync 55, order, word (low byte first), data length (low byte
    // first), data checksum, header checksum over the seven bytes before it, then the data. Word 1
    // therefore appears as 01 00.
    void requestHeaders_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("echo") << 5 << 0 << QByteArray() << Hex("55 05 00 00 00 00 AA 3C");
        QTest::newRow("firmware") << 7 << 0 << QByteArray() << Hex("55 07 00 00 00 00 AA 52");
        QTest::newRow("record") << 8 << 0 << QByteArray() << Hex("55 08 00 00 00 00 AA 76");
        QTest::newRow("curve") << 9 << 1 << QByteArray() << Hex("55 09 01 00 00 00 AA 8C");
        QTest::newRow("calibration save") << 12 << 2 << Hex("00 40 1F 00")
                                          << Hex("55 0C 02 00 04 00 77 1D 00 40 1F 00");
    }
    void requestHeaders()
    {
        QFETCH(int, order);
        QFETCH(int, word);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        // Only the buffers are filled here; nothing goes to the peer.
        FillTxBuf((unsigned char)order, (unsigned short)word, data.constData(), (unsigned short)data.size());
        QCOMPARE(QByteArray((const char *)szWriteBuf, expected.size()), expected);
        // head is compared as raw memory, so its fields must lie in wire order without padding.
        QCOMPARE(QByteArray((const char *)&head, 8), expected.left(8));
    }

    // For order 184 the second data byte goes out as zero while the length stays 2. The zero has
    // to be in place before the checksum is taken: it covers 10 00, not the caller's 10 27.
    void flashReadSendsOneByteCount()
    {
        const unsigned char data[2] = {0x10, 0x27};
        FillTxBuf(184, 0x1200, data, 2);
        QCOMPARE((int)szWriteBuf[8], 0x10);
        QCOMPARE((int)szWriteBuf[9], 0x00);
        QCOMPARE((int)szWriteBuf[4], 2);
        const unsigned char sent[2] = {0x10, 0x00};
        QCOMPARE(szWriteBuf[6], crc8Update(sent, 0, 2, crc8Array));
    }

    // A valid reply arriving in two pieces, split at every byte position.
    void replySplitAtEveryPosition()
    {
        // The 40 values all differ (1, 8, 15 and so on, modulo 256), so a lost, doubled or shifted
        // byte shows in the comparison.
        QByteArray data(40, 0);
        for (int i = 0; i < 40; i++) data[i] = (char)(i * 7 + 1);
        const QByteArray reply = Frame(8, 0x1234, data);
        // For the 48-byte reply the cut runs from 1 to 47: inside the header, exactly behind it at
        // 8, and inside the data.
        for (int split = 1; split < reply.size(); split++) {
            peer->answer = [&](QTcpSocket *s, const QByteArray &) {
                s->write(reply.left(split));
                s->flush();
                // The rest is captured by value because the timer fires after this function has
                // returned. The flush and the 3 ms gap let the first piece travel alone.
                QTimer::singleShot(3, s, [s, rest = reply.mid(split)] { s->write(rest); });
            };
            QCOMPARE(Exchange(8), 1);
            QCOMPARE(QByteArray((const char *)szReadBuf + 8, 40), data);
            QCOMPARE((int)head.word, 0x1234);
            QCOMPARE((int)head.length, 40);
        }
    }

    void replyWithoutDataNeedsNoDataStage()
    {
        // With length 0 the frame is complete after its 8 header bytes; waiting for data would end
        // in a time-out.
        peer->answer = [](QTcpSocket *s, const QByteArray &req) { s->write(Frame((unsigned char)req[1], 7, {})); };
        QCOMPARE(Exchange(5), 1);
        QCOMPARE((int)head.length, 0);
        QCOMPARE((int)head.word, 7);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("minSeconds");
        QByteArray badSync = Frame(8, 0, {});
        badSync[0] = 0x56;
        // The header checksum is made to fit again, so the sync byte is the one thing wrong with
        // this frame.
        badSync[7] = (char)crc8Update((const unsigned char *)badSync.constData(), 0, 7, crc8Array);
        QByteArray badHeaderCrc = Frame(8, 0, {});
        badHeaderCrc[7] = (char)(badHeaderCrc[7] ^ 0x01);
        QByteArray badData = Frame(8, 0, QByteArray(40, 3));
        // Byte 20 is data byte 12. The header stays valid, so the failure appears only in the data
        // stage.
        badData[20] = 9;
        // The header announces 40 data bytes and 30 come, so the exchange waits for the rest until
        // its time-out.
        QByteArray shortData = Frame(8, 0, QByteArray(40, 3)).left(8 + 30);
        QTest::newRow("sync 0x56") << badSync << "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!" << 0.0;
        QTest::newRow("header crc") << badHeaderCrc << "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!" << 0.0;
        // A reply with order 0 reports an error, with the error number in the word. Numbers 1 and
        // 2 set a status text; 3 fails the exchange but leaves the text alone.
        QTest::newRow("error 1") << Frame(0, 1, {}) << "INVALIDE ORDER NUMBER!" << 0.0;
        QTest::newRow("error 2") << Frame(0, 2, {}) << "COMM ERROR! YOU MAY REDUCE BAUDRATE!" << 0.0;
        QTest::newRow("error 3 keeps text") << Frame(0, 3, {}) << "previous text" << 0.0;
        QTest::newRow("data crc") << badData << "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!" << 0.0;
        QTest::newRow("short data") << shortData << "TIMEOUT!" << 1.9;
        QTest::newRow("no reply") << QByteArray() << "TIMEOUT!" << 1.9;
    }
    void failures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(double, minSeconds);
        peer->answer = [reply](QTcpSocket *s, const QByteArray &) {
            if (!reply.isEmpty()) s->write(reply);
        };
        // A known text beforehand shows whether the exchange wrote a status or left it.
        strcpy(szStatus, "previous text");
        QElapsedTimer t;
        t.start();
        QCOMPARE(Exchange(8), -1);
        const double seconds = t.elapsed() / 1000.0;
        QCOMPARE(QString(szStatus), status);
        // Never before the time-out; well before a second one would end
        // (room for a busy machine).
        QVERIFY2(seconds >= minSeconds && seconds < minSeconds + 1.0, qPrintable(QString::number(seconds)));
        if (status.contains("DATA FRAME")) {
            QCOMPARE((int)head.order, 8);  // the header stage already took the reply's fields
            QCOMPARE((int)head.length, 40);
        }
        // The link is usable again at once.
        peer->answer = [](QTcpSocket *s, const QByteArray &req) { s->write(Frame((unsigned char)req[1], 0, {})); };
        QCOMPARE(Exchange(5), 1);
    }

    // With no answer the exchange waits out its full 2 s. Used CPU time of 0.02 s would print as 1
    // %; the limit of 0.5 s is a quarter of one core.
    void waitingCostsNoCpu()
    {
        peer->answer = nullptr;
        const double cpu0 = CpuSeconds();
        QCOMPARE(Exchange(8), -1);
        const double cpu = CpuSeconds() - cpu0;
        qInfo("CPU during a 2 s reply time-out: %.1f %% of one core", cpu / 2.0 * 100);
        // Not a busy loop, which takes the whole wait (or all a busy machine
        // gives it); the figure itself is bench/all's.
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
    }

    void replyTakenPromptly()
    {
        // The reply comes about 50 ms after the request; the exchange must end within a few
        // ms of it. Measured from when the peer wrote it: a 50 ms timer of the peer's fires
        // up to a tick of the system's timer late (15.6 ms on Windows).
        QElapsedTimer t;
        // Read on the same clock as the end of the exchange, so the two can be subtracted: written
        // at 51 ms and finished at 53 ms counts as 2 ms. -1 means that the peer has not written
        // yet.
        qint64 written = -1;
        peer->answer = [&](QTcpSocket *s, const QByteArray &) {
            QTimer::singleShot(50, s, [s, &t, &written] {
                s->write(Frame(8, 0, QByteArray(40, 1)));
                s->flush();
                written = t.elapsed();
            });
        };
        bool failed = false;
        QString seen;
        const bool ok = tries::OneOf(5, [&](QString &what) {
            written = -1;
            t.start();
            // A failed exchange is remembered across the tries, so a later good one cannot hide
            // it. Only the timing may be missed in a try.
            failed = failed || Exchange(8) != 1;
            const qint64 took = t.elapsed();
            what = QString("%1 ms after the reply was written at %2 ms").arg(took - written).arg(written);
            return written >= 0 && took - written < 10;
        }, &seen);
        peer->answer = nullptr;  // it holds this function's locals
        QVERIFY(!failed);
        QVERIFY2(ok, qPrintable(seen));
    }

    void exitFlagGivesUpAtOnce()
    {
        peer->answer = nullptr;
        bool wrong = false;
        QString seen;
        const bool ok = tries::OneOf(5, [&](QString &what) {
            strcpy(szStatus, "unchanged");
            // The timer fires from inside the waiting exchange, which has to notice the flag long
            // before its 2 s time-out.
            QTimer::singleShot(100, [] { exit_flag = 1; });
            QElapsedTimer t;
            t.start();
            wrong = wrong || Exchange(8) != -1 || QString(szStatus) != "unchanged";
            // The flag is global and must be cleared before the next exchange, which would
            // otherwise find it set.
            exit_flag = 0;
            what = QString("%1 ms").arg(t.elapsed());
            return t.elapsed() < 150;  // the flag came at 100 ms
        }, &seen);
        QVERIFY(!wrong);
        QVERIFY2(ok, qPrintable(seen));
    }

    // Order of events: request at 0 ms, second exchange attempted at 100 ms from a timer inside
    // the first one's wait, reply to the first at 300 ms.
    void nestedExchangeRefused()
    {
        QByteArray request;
        peer->answer = [&](QTcpSocket *s, const QByteArray &req) {
            request = req;
            QTimer::singleShot(300, s, [s] { s->write(Frame(8, 0, QByteArray(40, 5))); });
        };
        int nested = 0;
        QByteArray headDuring;
        QTimer::singleShot(100, [&] {
            FillTxBuf(1, 0, "xx", 2);  // must not touch the outstanding request
            nested = DataExchange(10);
            headDuring = QByteArray((const char *)&head, 8);
        });
        QCOMPARE(Exchange(8), 1);
        QCOMPARE(nested, -1);
        QCOMPARE(headDuring, request.left(8));  // head still the outstanding request's
        QCOMPARE((int)szReadBuf[8], 5);
        // The guard must be released when the outer exchange returns, or later exchanges would be
        // refused as well.
        QVERIFY(!LinkBusy());
    }

    void lateReplyNotTakenForNextRequest()
    {
        // First request: the reply comes after the time-out. Second: answered at once.
        int n = 0;
        // Says only that the peer has written the late reply; dataSizeRec shows that its 8 + 40
        // bytes have reached the program's receive buffer.
        bool lateSent = false;
        peer->answer = [&](QTcpSocket *s, const QByteArray &req) {
            if (n++ == 0)
                QTimer::singleShot(2200, s, [s, &lateSent] {
                    s->write(Frame(8, 0x1111, QByteArray(40, 1)));
                    s->flush();
                    lateSent = true;
                });
            else
                QTimer::singleShot(200, s, [s, o = req[1]] { s->write(Frame((unsigned char)o, 0x2222, {})); });
        };
        QCOMPARE(Exchange(8), -1);
        // The late reply has arrived before the next request.
        QTRY_VERIFY_WITH_TIMEOUT(lateSent && dataSizeRec >= 48, 10000);
        QCOMPARE(Exchange(5), 1);
        QCOMPARE((int)head.order, 5);
        QCOMPARE((int)head.word, 0x2222);
    }

    void floodStaysInsideBuffer()
    {
        // More than twice the 4096 bytes that dataSizeRec may reach, and all sync bytes, so each
        // position looks like the start of a header.
        peer->answer = [](QTcpSocket *s, const QByteArray &) { s->write(QByteArray(10000, (char)0x55)); };
        QCOMPARE(Exchange(8), -1);
        QVERIFY(dataSizeRec >= 0 && dataSizeRec <= 4096);
        // Lets the remainder of the flood come in, so that the next exchange has stale bytes to
        // get rid of.
        QTest::qWait(50);
        peer->answer = [](QTcpSocket *s, const QByteArray &req) { s->write(Frame((unsigned char)req[1], 0, {})); };
        QCOMPARE(Exchange(5), 1);
    }


    // The step is the stored pixel count divided by the 256 profile points: 1024 gives 4, 16384
    // gives 64. An unsupported count is replaced first, so 100 is stored as 256 and gives step 1.
    // With the same reported range of 512, ADCMAX still differs by sensor type.
    void hardwareInformation_data()
    {
        QTest::addColumn<int>("sensorType");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("adc");
        QTest::addColumn<int>("storedPixels");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("adcMax");
        QTest::newRow("LCX 1024") << 361206 << 1024 << 1024 << 1024 << 4.0 << 1024;
        QTest::newRow("100 pixels -> 256") << 361206 << 100 << 256 << 256 << 1.0 << 256;
        QTest::newRow("unsupported 1000 -> 1024") << 361248 << 1000 << 1024 << 1024 << 4.0 << 1024;
        QTest::newRow("16384") << 361206 << 16384 << 1024 << 16384 << 64.0 << 1024;
        QTest::newRow("S9226 adc 512 -> 256") << 361205 << 2048 << 512 << 2048 << 8.0 << 256;
        QTest::newRow("361248 adc 512 -> 1024") << 361248 << 2048 << 512 << 2048 << 8.0 << 1024;
        QTest::newRow("unknown type") << 123 << 512 << 256 << 512 << 2.0 << 1024;
    }
    void hardwareInformation()
    {
        QFETCH(int, sensorType);
        QFETCH(int, pixels);
        QFETCH(int, adc);
        QFETCH(int, storedPixels);
        QFETCH(double, step);
        QFETCH(int, adcMax);
        HwInfo reply{};
        reply.sensorType = sensorType;
        reply.hwType = 472917;
        reply.fwVersion = 403;
        reply.pixelCount = (short)pixels;
        reply.adcRange = (short)adc;
        peer->answer = [&](QTcpSocket *s, const QByteArray &) {
            // The struct's memory is sent as the reply data, so the layout of HwInfo is also the
            // wire format.
            s->write(Frame(10, 0, QByteArray((const char *)&reply, sizeof reply)));
        };
        // The slope counts 1/16384 um: 204800 / 16384 = 12.5. It must be set before the call,
        // which derives YSCALE_FAC (0.0125 mm) from it.
        cal.umSlope = 204800;  // 12.5 um per pixel
        QCOMPARE(GetHARDWAREInfo(), 1);
        QCOMPARE((int)hwinfo.pixelCount, storedPixels);
        QCOMPARE(xArray_pi[255], 255 * step);
        QCOMPARE((int)ADCMAX, adcMax);
        QCOMPARE((int)pixB, 1);
        QCOMPARE((int)pixE, storedPixels);
        QCOMPARE(YSCALE_FAC, 0.0125);
        // For 1024 pixels: 255 * 4 * 0.0125 = 12.75 mm.
        QCOMPARE(MAXRANGE_MM, 255 * step * 0.0125);
        if (sensorType == 361206) QCOMPARE(MIN_ITIME, 1.4);
        if (sensorType == 123) QCOMPARE((int)HWTYPE, 0);
    }

    void hardwareInformationWithForeignOrder()
    {
        // A reply that does not carry order 10 fills the record but leaves the profile.
        for (int i = 0; i < 256; i++) xArray_pi[i] = 4.0 * i;
        HwInfo reply{};
        reply.sensorType = 361206;
        reply.pixelCount = 2048;
        peer->answer = [&](QTcpSocket *s, const QByteArray &) {
            s->write(Frame(11, 0, QByteArray((const char *)&reply, sizeof reply)));
        };
        QCOMPARE(GetHARDWAREInfo(), 1);
        QCOMPARE((int)hwinfo.pixelCount, 2048);
        // Still the value set above, 4 * 255. Had the profile been rebuilt for 2048 pixels, the
        // step would be 8 and this would read 2040.
        QCOMPARE(xArray_pi[255], 1020.0);
        // A failed read changes nothing.
        peer->answer = nullptr;
        HwInfo before = hwinfo;
        QCOMPARE(GetHARDWAREInfo(), 0);
        QCOMPARE(memcmp(&before, &hwinfo, sizeof hwinfo), 0);
    }

    // The text is split into four parts, the third of which is dropped: "Q-VOR-LCX V4", "0", "3",
    // "17.03.2016". The dot and the three blanks are written even when parts are missing, and
    // delimiters at the front are skipped.
    void shortVersionText_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("version");
        QTest::newRow("normal") << "Q-VOR-LCX V4.0.3 17.03.2016" << "Q-VOR-LCX V4.0   17.03.2016";
        QTest::newRow("no dot") << "KELVARO X2" << "KELVARO X2.   ";
        QTest::newRow("leading delimiters") << "..A.B.C  D" << "A.B   D";
        QTest::newRow("empty") << "" << ".   ";
    }
    void shortVersionText()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, version);
        char out[72];
        ShortVersionText(firmware.toLatin1().constData(), out, sizeof out);
        QCOMPARE(QString(out), version);
    }


    void firmwareReplyLongerThanText()
    {
        // 80 data bytes, no zero byte: the text is the first 72, the result the length.
        QByteArray text = QByteArray("Q-VOR-LCX V4.0.9 01.02.2026 ").leftJustified(80, 'x');
        peer->answer = [&](QTcpSocket *s, const QByteArray &) { s->write(Frame(7, 321, text)); };
        QCOMPARE(GetVERSIONInfo(), 80);
        // This constructor reads up to a zero byte, so the comparison also proves that the 72
        // characters are terminated.
        QCOMPARE(QByteArray(szFirmwareVersion), text.left(72));
        // The serial number travels in the word of the version reply, not in its data.
        QCOMPARE((int)hwinfo.serialNo, 321);
        // The date ends at the blank behind it, so the x filler does not get into the short text.
        QCOMPARE(QString(szVersion), QString("Q-VOR-LCX V4.0   01.02.2026"));
    }

    // Has to stay the last test: Qt Test runs the slots in the order of their declaration, and the
    // others need the connection that is closed here.
    void serverCloseMidFrame()
    {
        peer->answer = [](QTcpSocket *s, const QByteArray &) {
            // 20 bytes are the full header and 12 of the 40 data bytes, so the close hits the data
            // stage.
            s->write(Frame(8, 0, QByteArray(40, 1)).left(20));
            s->flush();
            s->disconnectFromHost();
        };
        QCOMPARE(Exchange(8), -1);  // the close ends the wait at once
        QCOMPARE(tcpcon, 0);
        QCOMPARE(QString(szStatus), QString("SERVER HAS CLOSED CONNECTION!"));
        QTest::qWait(50);  // the program says so once the exchange has returned
        QCOMPARE(exit_flag, 0);
        QCOMPARE(Exchange(8), -1);  // no conversation: a time-out
        QCOMPARE(QString(szStatus), QString("TIMEOUT!"));
    }
};

// This macro creates no application object; start-up is left to initTestCase, which calls
// InitCVIRTE before the first socket is made.
QTEST_APPLESS_MAIN(TestFrame)
#include "tst_frame.moc"
