// Frames, CRC, error replies and the command catalogue of the simulator,
// over a real TCP connection.
#include "crc8.h"
#include "rig.h"

#include <QtTest>

using namespace simtest;

// Makes Bytes usable in QtTest data columns, which hold requests and expected frames here.
Q_DECLARE_METATYPE(simtest::Bytes)

namespace {

// Two hex digits make one byte. QByteArray::fromHex skips characters that are not hex digits, so a
// typing error shortens the result instead of reporting a failure.
Bytes fromHex(const char *h)
{
    const QByteArray b = QByteArray::fromHex(h);
    return Bytes(b.begin(), b.end());
}

} // namespace

// The tests check the frame format from both sides: requests are built by the test's own frame()
// and crc8(), while the simulator uses its own table. An error common to both is caught by the
// fixed bytes and checksums in the data rows.
class TestSimProtocol : public QObject {
    Q_OBJECT

private slots:
    void crcReference_data();
    void crcReference();
    void workedRequests_data();
    void workedRequests();
    void identity_data();
    void identity();
    void errorReplies_data();
    void errorReplies();
    void hunting();
    void splitAndStalledRequests();
    void serviceDump();
    void baudRateOrder();
};

void TestSimProtocol::crcReference_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::newRow("abc") << QByteArray("abc") << 0xAA << 0xDE;
    QTest::newRow("digits") << QByteArray("123456789") << 0xAA << 0x6D;
    QTest::newRow("digits from 0") << QByteArray("123456789") << 0x00 << 0xA1;
    // The CRC of no bytes is its start value. This is why a frame without data carries 0xAA in its
    // data CRC.
    QTest::newRow("nothing") << QByteArray() << 0xAA << 0xAA;
}

// The simulator's table against the bitwise definition.
void TestSimProtocol::crcReference()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, expected);
    const auto *p = reinterpret_cast<const uint8_t *>(text.constData());
    QCOMPARE(int(crc8(p, size_t(text.size()), uint8_t(start))), expected);
    QCOMPARE(int(lcxsim::crc8(p, size_t(text.size()), uint8_t(start))), expected);
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = uint8_t(i);
        // Started at 0, the CRC of a single byte is the table entry for that byte, so this loop
        // checks the whole table.
        QCOMPARE(lcxsim::kCrc8Table[i], crc8(&b, 1, 0));
    }
}

// A header has 8 bytes: 0x55, the order, the word and the data length (both low byte first), the
// CRC of the data and the CRC of the seven bytes before it. In the last row 0C is order 12, 0200
// is word 2 and 0400 is a length of 4.
void TestSimProtocol::workedRequests_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("word");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<Bytes>("expected");
    QTest::newRow("echo") << 5 << 0 << Bytes{} << fromHex("550500000000AA3C");
    QTest::newRow("firmware") << 7 << 0 << Bytes{} << fromHex("550700000000AA52");
    QTest::newRow("record") << 8 << 0 << Bytes{} << fromHex("550800000000AA76");
    QTest::newRow("curve") << 9 << 1 << Bytes{} << fromHex("550901000000AA8C");
    QTest::newRow("calib save") << 12 << 2 << fromHex("00401F00") << fromHex("550C02000400771D00401F00");
}

// The worked headers are built the same way here and accepted by the sensor.
void TestSimProtocol::workedRequests()
{
    QFETCH(int, order);
    QFETCH(int, word);
    QFETCH(Bytes, data);
    QFETCH(Bytes, expected);
    QCOMPARE(hex(frame(uint8_t(order), uint16_t(word), data)), hex(expected));

    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    QVERIFY(rig.client.send(expected));
    const Reply r = rig.client.readReply();
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), order);
    // The frame was sent once and must be counted once under its order.
    QCOMPARE(rig.sim.framesReceived(uint8_t(order)), uint64_t(1));
    if (order == 12)
        QCOMPARE(rig.sim.ramParams()[P_UmSlope + 2], uint8_t(0x1F)); // 0x001F4000
}

void TestSimProtocol::identity_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("fwVersion");
    QTest::addColumn<int>("sensorType");
    QTest::addColumn<int>("hwType");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("adc");
    QTest::addColumn<int>("serial");
    // An empty firmware text leaves the default of the options in place.
    QTest::newRow("factory") << QString() << 403 << 361206 << 472917 << 1024 << 1024 << 1234;
    QTest::newRow("foreign, old") << "Q-VOR-PX V3.9.9 01.02.2010" << 399 << 361248 << 0 << 2048 << 256 << 4711;
    // The text fills the 72-byte field completely, so the reply has no terminating zero, and 65535
    // is the largest serial number the 16-bit word can carry.
    QTest::newRow("72 bytes") << QString(72, 'X') << 410 << 361205 << 472742 << 256 << 1024 << 65535;
}

// Echo, firmware text and hardware information carry what was configured.
void TestSimProtocol::identity()
{
    QFETCH(QString, firmware);
    QFETCH(int, fwVersion);
    QFETCH(int, sensorType);
    QFETCH(int, hwType);
    QFETCH(int, pixels);
    QFETCH(int, adc);
    QFETCH(int, serial);
    lcxsim::Options o = Rig::staticOptions();
    if (!firmware.isEmpty())
        o.identity.firmware = firmware.toStdString();
    o.identity.fwVersion = uint16_t(fwVersion);
    o.identity.sensorType = sensorType;
    o.identity.hwType = hwType;
    o.identity.pixels = uint16_t(pixels);
    o.identity.adc = uint16_t(adc);
    o.identity.serial = uint16_t(serial);
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());

    const Reply echo = rig.client.exchange(5);
    QVERIFY2(echo.ok, echo.error.c_str());
    QCOMPARE(int(echo.word), serial);
    QCOMPARE(int(echo.length), 0);

    const Reply fw = rig.client.exchange(7);
    QVERIFY2(fw.ok, fw.error.c_str());
    QCOMPARE(int(fw.word), serial);
    QCOMPARE(int(fw.length), 72);
    // The text is taken from the options, not from the row, so that the check also holds for the
    // default firmware.
    const std::string text = o.identity.firmware;
    // The text is compared by its length, because a full field has no zero to stop at. What
    // follows a shorter text must be zero up to byte 71.
    QCOMPARE(std::string(fw.data.begin(), fw.data.begin() + long(text.size())), text);
    for (size_t i = text.size(); i < 72; ++i)
        QCOMPARE(int(fw.data[i]), 0);

    const Reply hw = rig.client.exchange(10);
    QVERIFY2(hw.ok, hw.error.c_str());
    QCOMPARE(int(hw.order), 10);
    QCOMPARE(int(hw.length), 36);
    QCOMPARE(int(int32_t(u32(hw.data, H_SensorType))), sensorType);
    QCOMPARE(int(int32_t(u32(hw.data, H_HwType))), hwType);
    QCOMPARE(int(u16(hw.data, H_SerialNo)), serial);
    QCOMPARE(int(u16(hw.data, H_FwVersion)), fwVersion);
    QCOMPARE(int(u16(hw.data, H_PixelCount)), pixels);
    QCOMPARE(int(u16(hw.data, H_AdcRange)), adc);

    // The factory parameter set follows the line; the video stays in the ADC's range.
    QCOMPARE(int(rig.ramField(P_EvalEnd)), pixels);
    const Reply video = rig.client.exchange(9);
    QVERIFY2(video.ok, video.error.c_str());
    int top = 0;
    // The reply has 256 samples whatever the pixel count, which is 256, 1024 or 2048 in these
    // rows.
    for (int i = 0; i < 256; ++i)
        top = std::max(top, int(int16_t(u16(video.data, size_t(2 * i)))));
    QVERIFY(top <= adc - 1);
    // The upper limit alone would also pass for a dark line, so the brightest sample has to lie in
    // the upper half: for 256 levels, between 129 and 255.
    QVERIFY(top > adc / 2);
}

// The error words fall into three groups: 1 for an order that is not accepted, 2 for a damaged or
// oversized frame, 3 for an order whose word or data do not fit.
void TestSimProtocol::errorReplies_data()
{
    QTest::addColumn<Bytes>("request");
    QTest::addColumn<int>("word");
    QTest::newRow("order 0") << frame(0) << 1;
    QTest::newRow("order 15") << frame(15) << 1;
    QTest::newRow("order 18 (sent only by the sensor)") << frame(18) << 1;
    QTest::newRow("order 255 with data") << frame(255, 0, Bytes{1, 2, 3}) << 1;
    QTest::newRow("dump, wrong code") << frame(194, 1) << 1;
    Bytes badHeader = frame(8);
    badHeader[7] ^= 0x01;
    QTest::newRow("header CRC") << badHeader << 2;
    Bytes badSync = frame(8);
    badSync[1] = 0x09; // the CRC now covers other bytes
    QTest::newRow("header CRC, order changed") << badSync << 2;
    Bytes badData = frame(1, 0, Bytes(60, 7));
    // Byte 20 of the frame is data byte 12, after the 8 bytes of the header. The header stays
    // valid, so the data CRC alone has to catch the change.
    badData[20] ^= 0x40;
    QTest::newRow("data CRC") << badData << 2;
    // The length bytes 0x58, 0x02 mean 0x0258 = 600. The header CRC is worked out afresh below, so
    // the frame is refused for its length and not for a damaged header.
    Bytes tooLong = {0x55, 0x01, 0, 0, 0x58, 0x02, 0xAA, 0};
    tooLong[7] = crc8(tooLong.data(), 7);
    QTest::newRow("600 bytes announced") << tooLong << 2;
    QTest::newRow("parameter set too short") << frame(1, 0, Bytes(59, 0)) << 3;
    QTest::newRow("calibration mode 3") << frame(12, 3) << 3;
    QTest::newRow("calibration save without slope") << frame(12, 2) << 3;
}

// Order 0 with the error word; the link goes on working afterwards.
void TestSimProtocol::errorReplies()
{
    QFETCH(Bytes, request);
    QFETCH(int, word);
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // The RAM set is kept to show that a refused request changes nothing, even when 60 bytes of
    // parameters came with it.
    const auto before = rig.sim.ramParams();
    QVERIFY(rig.client.send(request));
    const Reply r = rig.client.readReply();
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 0);
    QCOMPARE(int(r.word), word);
    QCOMPARE(int(r.length), 0);
    QCOMPARE(hex(Bytes(r.raw.begin(), r.raw.begin() + 8)), hex(frame(0, uint16_t(word))));
    // One bad request gets one error reply: the data bytes behind a bad header or order must not
    // set off more.
    QVERIFY(rig.client.drain(50).empty());
    QVERIFY(rig.sim.ramParams() == before);

    const Reply echo = rig.client.exchange(5);
    QVERIFY2(echo.ok, echo.error.c_str());
    QCOMPARE(int(echo.order), 5);
}

// Bytes that cannot start a header are skipped up to the next 0x55.
void TestSimProtocol::hunting()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // None of the four bytes is 0x55, so all of them are skipped and counted.
    Bytes stream = {0x00, 0x11, 0xAA, 0x3C};
    const Bytes echo = frame(5);
    stream.insert(stream.end(), echo.begin(), echo.end());
    QVERIFY(rig.client.send(stream));
    const Reply r = rig.client.readReply();
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 5);
    QCOMPARE(rig.sim.counters().skippedBytes, uint64_t(4));
    // The reset clears the frame counts per order as well as the general counters.
    rig.sim.resetCounters();
    QCOMPARE(rig.sim.counters().skippedBytes, uint64_t(0));
    QCOMPARE(rig.sim.framesReceived(5), uint64_t(0));

    // Two requests in one packet get two replies, in order.
    Bytes two = frame(5);
    // The second request has to be kept while the first is answered, and must not be dropped with
    // the rest of the buffer.
    const Bytes rec = frame(8);
    two.insert(two.end(), rec.begin(), rec.end());
    QVERIFY(rig.client.send(two));
    const Reply a = rig.client.readReply(), b = rig.client.readReply();
    QVERIFY(a.ok && b.ok);
    QCOMPARE(int(a.order), 5);
    QCOMPARE(int(b.order), 8);
}

void TestSimProtocol::splitAndStalledRequests()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    Bytes params = rig.client.exchange(4).data;
    QCOMPARE(int(params.size()), 60);
    put16(params, P_TeachValue, 321);
    const Bytes req = frame(1, 0, params);
    // The 68 bytes, 8 of header and 60 of data, arrive one at a time. The gaps of about 1 ms must
    // not count as the pause that makes the sensor drop a request.
    for (uint8_t b : req) {
        QVERIFY(rig.client.send(Bytes{b}));
        QTest::qWait(1);
    }
    const Reply r = rig.client.readReply();
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 1);
    QCOMPARE(int(rig.ramField(P_TeachValue)), 321);

    // A request that stops half-way is forgotten after a pause, so the next
    // one is not taken for its tail.
    const Bytes rec = frame(8);
    // Five of the eight header bytes are sent. If they were kept, the first three bytes of the
    // echo request would complete that header, and the reply would be an error instead of order 5.
    QVERIFY(rig.client.send(Bytes(rec.begin(), rec.begin() + 5)));
    QTest::qWait(400);
    const Reply echo = rig.client.exchange(5);
    QVERIFY2(echo.ok, echo.error.c_str());
    QCOMPARE(int(echo.order), 5);
}

void TestSimProtocol::serviceDump()
{
    lcxsim::Options o = Rig::staticOptions();
    o.serviceCode = 777;
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    // A code other than the configured one is answered with word 1, the same as an unknown order.
    const Reply refused = rig.client.exchange(194, 19523);
    QVERIFY(refused.ok);
    QCOMPARE(int(refused.order), 0);
    QCOMPARE(int(refused.word), 1);

    const Reply dump = rig.client.exchange(194, 777);
    QVERIFY2(dump.ok, dump.error.c_str());
    QCOMPARE(int(dump.order), 194);
    QCOMPARE(int(dump.length), 512);
    const Reply hw = rig.client.exchange(10);
    // The dump starts with the 36 bytes of hardware information, and the 60 bytes of the EEPROM
    // set follow at 36..95.
    QCOMPARE(hex(Bytes(dump.data.begin(), dump.data.begin() + 36)), hex(hw.data));
    const Reply ee = rig.client.exchange(4);
    QCOMPARE(hex(Bytes(dump.data.begin() + 36, dump.data.begin() + 96)), hex(ee.data));
}

// Answered, then the serial line runs at the new rate (kept in RAM).
void TestSimProtocol::baudRateOrder()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    QCOMPARE(rig.sim.baudIndex(), 4);
    const Reply r = rig.client.exchange(190, 2);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 190);
    // The reply is sent before the rate changes, so the new index may not be visible yet.
    // QTRY_COMPARE keeps checking for a few seconds instead of failing at once.
    QTRY_COMPARE(rig.sim.baudIndex(), 2);
    QCOMPARE(int(rig.ramField(P_Rs232Baud)), 2);
    QCOMPARE(int(u16(rig.client.exchange(4).data, P_Rs232Baud)), 4);
    // Index 9 is answered as well, but the line then runs at index 4, the factory rate.
    QVERIFY(rig.client.exchange(190, 9).ok);
    QTRY_COMPARE(rig.sim.baudIndex(), 4);
}

QTEST_GUILESS_MAIN(TestSimProtocol)
#include "tst_simprotocol.moc"
