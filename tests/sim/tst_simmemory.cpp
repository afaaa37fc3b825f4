// Parameter set in RAM and EEPROM, the calibration flash with its address
// rules, and the memory kept in a state directory between runs.
#include "rig.h"

#include <QtTest>

#include <fstream>

using namespace simtest;

// The flash test keeps Bytes in a data column, and QtTest can store and fetch a column only if its
// type is known to the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(simtest::Bytes)

class TestSimMemory : public QObject {
    Q_OBJECT

private slots:
    // The tests in this class talk to the sensor by order number: 1 and 2 write and read the
    // parameter set in RAM, 3 and 4 the one in EEPROM, 180, 182 and 184 erase, write and read
    // flash, and 23 and 24 write and read the calibration record.
    void factoryParameters();
    void parameterWrites();
    void flashRules_data();
    void flashRules();
    void flashRoundTrip();
    void calibrationRecord();
    void stateDirectory();
    void unusableStateFiles();
};

// RAM and EEPROM start from the factory column of the parameter table.
void TestSimMemory::factoryParameters()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    const Reply ram = rig.client.exchange(2), ee = rig.client.exchange(4);
    QVERIFY(ram.ok && ee.ok);
    QCOMPARE(int(ram.length), 60);
    QCOMPARE(hex(ram.data), hex(ee.data));
    // The first number of each pair is a byte offset into the set, the second the 16-bit value
    // there. Whatever is not listed, apart from the slope added below, has to be zero, since the
    // whole 60 bytes are compared.
    const std::pair<int, int> nonZero[] = {{P_Power, 1000},       {P_Polarity, 1},        {P_EvalMode, 1},
                                           {P_EvalBegin, 1},      {P_EvalEnd, 1024},      {P_TeachValue, 512},
                                           {P_UpperTol, 100},     {P_LowerTol, 100},      {P_Average, 1},
                                           {P_HardwareMode, 1},   {P_VideoThdFix, 40},    {P_VideoThdAuto, 70},
                                           {P_Rs232Baud, 4},      {P_LedSource, 3}};
    Bytes expected(60, 0);
    for (const auto &f : nonZero)
        put16(expected, size_t(f.first), uint16_t(f.second));
    put32(expected, P_UmSlope, 2048000);
    QCOMPARE(hex(ram.data), hex(expected));
}

void TestSimMemory::parameterWrites()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    const Bytes factory = rig.client.exchange(4).data;
    // The bytes run 1, 4, 7 up to 178 without a repeat, so a shifted or swapped byte shows. The
    // sensor has to return them as they are, even though they make no sensible parameter set.
    Bytes p(60);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(3 * i + 1);

    QVERIFY(rig.client.exchange(1, 0, p).ok);
    QCOMPARE(hex(rig.client.exchange(2).data), hex(p));
    QCOMPARE(hex(rig.client.exchange(4).data), hex(factory));

    Bytes q = p;
    // The pattern has 178 in the last byte, so 0x42 makes the EEPROM set differ from the RAM set,
    // and writing one can be told from writing both.
    q[59] = 0x42;
    const Reply w = rig.client.exchange(3, 0, q);
    QVERIFY2(w.ok, w.error.c_str());
    QCOMPARE(int(w.order), 3);
    QCOMPARE(hex(rig.client.exchange(4).data), hex(q));
    QCOMPARE(hex(rig.client.exchange(2).data), hex(p));
    std::array<uint8_t, 60> inEeprom{};
    std::copy(q.begin(), q.end(), inEeprom.begin());
    QVERIFY(rig.sim.eepromParams() == inEeprom);

    for (int order : {1, 3}) {
        // One byte too few and one too many. The exchange itself succeeds, because the refusal is
        // a well-formed reply: order 0 with word 3. The filler 0x99 would show up in the
        // comparisons below if part of it had been stored.
        for (size_t len : {size_t(59), size_t(61)}) {
            const Reply bad = rig.client.exchange(uint8_t(order), 0, Bytes(len, 0x99));
            QVERIFY(bad.ok);
            QCOMPARE(int(bad.order), 0);
            QCOMPARE(int(bad.word), 3);
        }
    }
    QCOMPARE(hex(rig.client.exchange(2).data), hex(p));
    QCOMPARE(hex(rig.client.exchange(4).data), hex(q));
}

// Flash addresses count 16-bit words from 0x1000 to 0x1FFF. A page is 0x100 words or 512 bytes,
// which makes 16 pages.
void TestSimMemory::flashRules_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("word");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<int>("replyBytes"); // -1: error reply with word 3
    QTest::newRow("erase page 0") << 180 << 0x1000 << Bytes{} << 0;
    QTest::newRow("erase page 15") << 180 << 0x1F00 << Bytes{} << 0;
    // An erase address has to be the start of a page, and 0x1180 is the middle of page 1.
    QTest::newRow("erase mid-page") << 180 << 0x1180 << Bytes{} << -1;
    QTest::newRow("erase below") << 180 << 0x0F00 << Bytes{} << -1;
    QTest::newRow("erase above") << 180 << 0x2000 << Bytes{} << -1;
    QTest::newRow("write last word") << 182 << 0x1FFF << Bytes{1, 2} << 0;
    QTest::newRow("write past the end") << 182 << 0x1FFF << Bytes{1, 2, 3, 4} << -1;
    QTest::newRow("write below") << 182 << 0x0FFF << Bytes{1, 2} << -1;
    QTest::newRow("write a page") << 182 << 0x1E00 << Bytes(512, 0x5A) << 0;
    // 256 words from 0x1F01 would end at word 0x2000, one beyond the last, so the whole write is
    // refused.
    QTest::newRow("write a page, shifted off the end") << 182 << 0x1F01 << Bytes(512, 0x5A) << -1;
    QTest::newRow("write nothing") << 182 << 0x1200 << Bytes{} << -1;
    // The count is in words, low byte first: 0x1FF0 + 16 = 0x2000 just reaches the end and returns
    // 32 bytes, while 17 words run over it.
    QTest::newRow("read 16 words at the end") << 184 << 0x1FF0 << Bytes{16, 0} << 32;
    QTest::newRow("read 17 words at the end") << 184 << 0x1FF0 << Bytes{17, 0} << -1;
    QTest::newRow("read count 0 = a page") << 184 << 0x1000 << Bytes{0, 0} << 512;
    QTest::newRow("read below") << 184 << 0x0FFF << Bytes{1, 0} << -1;
    QTest::newRow("read without count") << 184 << 0x1000 << Bytes{} << -1;
    // The calibration orders accept 0x1100 alone, the start of page 1, although the addresses in
    // these two rows are valid for the general flash orders.
    QTest::newRow("calib write elsewhere") << 23 << 0x1200 << Bytes(28, 1) << -1;
    QTest::newRow("calib read elsewhere") << 24 << 0x1000 << Bytes{} << -1;
    QTest::newRow("calib read") << 24 << 0x1100 << Bytes{} << 28;
}

void TestSimMemory::flashRules()
{
    QFETCH(int, order);
    QFETCH(int, word);
    QFETCH(Bytes, data);
    QFETCH(int, replyBytes);
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // The snapshot is taken in the process, without going through the flash orders under test. A
    // refused order must leave all 16 pages as they were.
    std::array<std::array<uint8_t, 512>, 16> before;
    for (int p = 0; p < 16; ++p)
        before[p] = rig.sim.flashPage(p);
    const Reply r = rig.client.exchange(uint8_t(order), uint16_t(word), data);
    QVERIFY2(r.ok, r.error.c_str());
    if (replyBytes < 0) {
        QCOMPARE(int(r.order), 0);
        QCOMPARE(int(r.word), 3);
        for (int p = 0; p < 16; ++p)
            QVERIFY(rig.sim.flashPage(p) == before[p]);
    } else {
        QCOMPARE(int(r.order), order);
        QCOMPARE(int(r.length), replyBytes);
    }
}

void TestSimMemory::flashRoundTrip()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // Factory: header on page 1, lookup table on pages 2..9, the rest erased.
    for (int page = 0; page < 16; ++page) {
        const Reply r = rig.client.exchange(184, uint16_t(0x1000 + page * 0x100), Bytes{0, 0});
        QVERIFY2(r.ok, r.error.c_str());
        const bool erased = std::all_of(r.data.begin(), r.data.end(), [](uint8_t b) { return b == 0xFF; });
        // The eight pages of the table hold 8 * 256 = 2048 words, the number the calibration
        // header gives as C_XfSize.
        QCOMPARE(erased, page == 0 || page >= 10);
    }

    QVERIFY(rig.client.exchange(180, 0x1300).ok);
    Reply r = rig.client.exchange(184, 0x1300, Bytes{0, 0});
    QCOMPARE(int(r.length), 512);
    QVERIFY(std::all_of(r.data.begin(), r.data.end(), [](uint8_t b) { return b == 0xFF; }));

    Bytes pattern(512);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 3);
    QVERIFY(rig.client.exchange(182, 0x1300, pattern).ok);
    QCOMPARE(hex(rig.client.exchange(184, 0x1300, Bytes{0, 0}).data), hex(pattern));
    // This write goes over data that has not been erased, and the new bytes replace the old ones
    // outright. The third byte was 34 * 7 + 3 = 241 (0xF1); merging it with 3 by AND would leave
    // 1, but 3 is expected.
    QVERIFY(rig.client.exchange(182, 0x1310, Bytes{1, 2, 3, 4, 5, 6, 7, 8}).ok);
    QCOMPARE(hex(rig.client.exchange(184, 0x1310, Bytes{4, 0}).data), hex(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // 0x1310 is word 16 of page 3: byte 32 of it.
    const auto page = rig.sim.flashPage(3);
    // The eight bytes fill 32..39 of the page, so bytes 31 and 40 must still hold the pattern.
    QCOMPARE(int(page[32]), 1);
    QCOMPARE(int(page[31]), int(pattern[31]));
    QCOMPARE(int(page[40]), int(pattern[40]));
}

void TestSimMemory::calibrationRecord()
{
    lcxsim::Options o = Rig::staticOptions();
    o.identity.serial = 2345;
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    const Reply cal = rig.client.exchange(24, 0x1100);
    QVERIFY2(cal.ok, cal.error.c_str());
    QCOMPARE(int(cal.length), 28);
    QCOMPARE(u32(cal.data, C_HwType), uint32_t(472917));
    QCOMPARE(u32(cal.data, C_ObjType), uint32_t(473120));
    // The configured serial number ends up in the calibration header.
    QCOMPARE(int(u16(cal.data, C_SerNo)), 2345);
    QCOMPARE(int(u16(cal.data, C_XfSize)), 2048);
    QCOMPARE(u32(cal.data, 12), uint32_t(0));
    QCOMPARE(u32(cal.data, C_UmSlope), uint32_t(2048000));
    QCOMPARE(u32(cal.data, C_ObjectDist), uint32_t(500000));
    QCOMPARE(u32(cal.data, C_FieldSize), uint32_t(128000));
    // The factory parameter set takes its slope from the header.
    QCOMPARE(u32(rig.client.exchange(4).data, P_UmSlope), u32(cal.data, C_UmSlope));

    Bytes mine(28);
    for (size_t i = 0; i < mine.size(); ++i)
        mine[i] = uint8_t(0xC0 + i);
    QVERIFY(rig.client.exchange(180, 0x1100).ok);
    QVERIFY(rig.client.exchange(23, 0x1100, mine).ok);
    QCOMPARE(hex(rig.client.exchange(24, 0x1100).data), hex(mine));
    const auto page = rig.sim.flashPage(1);
    QCOMPARE(hex(Bytes(page.begin(), page.begin() + 28)), hex(mine));
    // The byte after the 28 written ones is still in the erased state, so the write did not run
    // over its length.
    QCOMPARE(int(page[28]), 0xFF);
}

// EEPROM, the stored threshold curve and the flash survive a restart;
// the RAM starts from the EEPROM.
void TestSimMemory::stateDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    lcxsim::Options o = Rig::staticOptions();
    o.stateDir = dir.filePath("sensor").toStdString(); // created on first use
    Bytes params, page5(512), curve;
    {
        // The rig lives in its own scope: its end is the end of the first run, and the next rig
        // then starts from the files.
        Rig rig(o);
        QVERIFY2(rig.ok, rig.error.c_str());
        rig.sim.setObject(300, 500);
        params = rig.client.exchange(4).data;
        put16(params, P_EvalMode, 3);
        put16(params, P_TeachValue, 444);
        QVERIFY(rig.client.exchange(3, 0, params).ok);
        QVERIFY(rig.client.exchange(1, 0, Bytes(60, 0)).ok); // RAM only, forgotten
        for (size_t i = 0; i < page5.size(); ++i)
            page5[i] = uint8_t(i ^ 0xA5);
        QVERIFY(rig.client.exchange(180, 0x1500).ok);
        QVERIFY(rig.client.exchange(182, 0x1500, page5).ok);
        QVERIFY(rig.client.exchange(14, 65).ok);
        // The curve is read after order 14 has stored it and before order 13 replaces the one in
        // RAM. After the restart the stored one must come back.
        curve = rig.client.exchange(9, 1).data;
        // Order 14 also wrote its 65 into the EEPROM set, so the expected copy has to follow.
        put16(params, P_VideoThdAuto, 65);
        QVERIFY(rig.client.exchange(13, 30).ok); // RAM only
        std::array<uint8_t, 512> page12{};
        page12.fill(0x12);
        // This page is set in the process instead of by an order, and must be saved just the same.
        // It is read back below at 0x1000 + 12 * 0x100 = 0x1C00.
        rig.sim.setFlashPage(12, page12);
    }
    QVERIFY(QFile::exists(dir.filePath("sensor/eeprom.bin")));
    QVERIFY(QFile::exists(dir.filePath("sensor/flash.bin")));
    {
        Rig rig(o);
        QVERIFY2(rig.ok, rig.error.c_str());
        QCOMPARE(hex(rig.client.exchange(4).data), hex(params));
        QCOMPARE(hex(rig.client.exchange(2).data), hex(params));
        QCOMPARE(hex(rig.client.exchange(184, 0x1500, Bytes{0, 0}).data), hex(page5));
        QCOMPARE(hex(rig.client.exchange(9, 1).data), hex(curve));
        QCOMPARE(int(u16(rig.client.exchange(24, 0x1100).data, C_SerNo)), 1234);
        QCOMPARE(hex(rig.client.exchange(184, 0x1C00, Bytes{0, 0}).data), hex(Bytes(512, 0x12)));
    }
    // Without the directory every run starts from the factory.
    {
        Rig rig;
        QVERIFY2(rig.ok, rig.error.c_str());
        QCOMPARE(int(u16(rig.client.exchange(4).data, P_TeachValue)), 512);
    }
}

void TestSimMemory::unusableStateFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // Each stream is a temporary, so the file is written and closed at the end of its line,
        // before the simulator opens it.
        std::ofstream(dir.filePath("eeprom.bin").toStdString()) << "short";
        std::ofstream(dir.filePath("flash.bin").toStdString()) << "also short";
    }
    lcxsim::Options o = Rig::staticOptions();
    o.stateDir = dir.path().toStdString();
    {
        Rig rig(o);
        QVERIFY2(rig.ok, rig.error.c_str());
        // Files of the wrong length do not stop the start: the parameters and the flash fall back
        // to the factory contents.
        QCOMPARE(int(u16(rig.client.exchange(4).data, P_TeachValue)), 512);
        QCOMPARE(int(u16(rig.client.exchange(24, 0x1100).data, C_XfSize)), 2048);
    }
    // After the run both files have their full length: 60 parameter bytes plus the 512 of the
    // curve, and 16 * 512 = 8192 for the flash.
    QCOMPARE(QFileInfo(dir.filePath("eeprom.bin")).size(), qint64(60 + 512));
    QCOMPARE(QFileInfo(dir.filePath("flash.bin")).size(), qint64(8192));

    // A state "directory" that is a file cannot be used.
    lcxsim::Simulator sim;
    lcxsim::Options bad = o;
    bad.stateDir = dir.filePath("eeprom.bin").toStdString();
    bad.tcpPort = 0;
    std::string error;
    QVERIFY(!sim.start(bad, &error));
    QVERIFY2(error.find("not a directory") != std::string::npos, error.c_str());
}

QTEST_GUILESS_MAIN(TestSimMemory)
#include "tst_simmemory.moc"
