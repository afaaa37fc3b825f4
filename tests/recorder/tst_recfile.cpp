// The recorder file's bytes and the recorder page's arithmetic, as plain
// functions with a fixed date and time: header lines, sample lines, the
// recording-time split, the planned time and the end texts.
#include <QtTest>

#include <climits>
#include <cstring>

#include "envlocale.h"
#include "link/com232.h"
#include "recorder_file.h"

// Data-driven Qt tests that feed fixed input to the header, sample-line, time, end-text and
// frame-scan functions and compare the results with literal values. Each slot with a matching
// "_data" slot runs once per row, and its QFETCH names and types must match the columns declared
// there. Cal and Raw build the input records, and the two metatype declarations let those records
// be table columns. The scan tests go through BytesBeforeHeader, with header CRCs computed here by
// HeaderCrc rather than by the code under test.
Q_DECLARE_METATYPE(CalRecord)
Q_DECLARE_METATYPE(RawRecord)

namespace {

// The slope counts in 1/16384 um per pixel, so 16384 is written to the file as 1.000000 and 24576
// as 1.500000. Distance and field size are in um and appear in the file in mm: 250000 becomes
// 250.000000.
CalRecord Cal(uint32_t slope, uint32_t dist, uint32_t field)
{
    CalRecord c{};
    c.umSlope = slope;
    c.umObjectDist = dist;
    c.umFieldSize = field;
    return c;
}

// m and um are independent inputs: the file's M-VALUE column comes from m, while M-VAL[mm] comes
// from um divided by 1000. Fields not set here stay zero.
RawRecord Raw(uint16_t m, uint16_t l, uint16_t r, uint16_t edges, uint32_t um)
{
    RawRecord raw{};
    raw.mValue = m;
    raw.leftEdge = l;
    raw.rightEdge = r;
    raw.edgeCount = edges;
    raw.mValueUm = um;
    raw.teachPos = 999;  // beyond the short record: never in the file
    return raw;
}

// What the recorder's hunt skips in front of received bytes: the frame
// scanner's answer when it finds no header there, else nothing.
int BytesBeforeHeader(const QByteArray &bytes)
{
    const FrameScan scan = ScanFrame(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()),
                                     ORD_TRIGGERED);
    // A skip for another reason also gives 0, so a row that expects a positive count passes only
    // if the scanner reports that no header was found.
    return scan.kind == SCAN_SKIP && scan.reason == SKIP_NO_HEADER ? scan.bytes : 0;
}

}  // namespace

class TestRecFile : public QObject {
    Q_OBJECT
private slots:
    // Qt runs this before the other slots, and a failure here keeps them all from running.
    void initTestCase()
    {
        envlocale::Take();
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
    }
    void header_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("samples");
        QTest::addColumn<CalRecord>("cal");
        // The expected lines are compared as raw bytes: the micro sign is the single byte 0xB5,
        // not a UTF-8 pair. The hex escape ends before the "m" because that is not a hex digit.
        QTest::addColumn<QByteArray>("lines3to7");
        QTest::newRow("static, 1 um/pixel, 250 mm")
            << 0 << 1.5 << 100 << Cal(16384, 250000, 500000)
            << QByteArray("TIME-INCREMENT[s]:\t1.500000\r\nNUMBER OF SAMPLES:\t100\r\n"
                          "SLOPE-VALUE [\xB5m/pixel]:\t1.000000\r\nOBJECT-DISTANCE [mm]:\t250.000000\r\n"
                          "FIELD-SIZE [mm]:\t500.000000\r\n");
        // The interval of 90 is given on purpose: mode 1 must ignore it and write 0. The slope is
        // 2048000 / 16384 = 125.
        QTest::newRow("triggered writes interval 0")
            << 1 << 90.0 << 32000 << Cal(2048000, 1000000, 512345)
            << QByteArray("TIME-INCREMENT[s]:\t0.000000\r\nNUMBER OF SAMPLES:\t32000\r\n"
                          "SLOPE-VALUE [\xB5m/pixel]:\t125.000000\r\nOBJECT-DISTANCE [mm]:\t1000.000000\r\n"
                          "FIELD-SIZE [mm]:\t512.345000\r\n");
        // 65535 is the largest value that survives the cast to unsigned short in header(). A
        // distance of 1 um checks that the smallest step still shows, as 0.001000 mm.
        QTest::newRow("largest sample count, fractional slope")
            << 0 << 0.1 << 65535 << Cal(24576, 1, 0)
            << QByteArray("TIME-INCREMENT[s]:\t0.100000\r\nNUMBER OF SAMPLES:\t65535\r\n"
                          "SLOPE-VALUE [\xB5m/pixel]:\t1.500000\r\nOBJECT-DISTANCE [mm]:\t0.001000\r\n"
                          "FIELD-SIZE [mm]:\t0.000000\r\n");
    }
    void header()
    {
        QFETCH(int, mode);
        QFETCH(double, interval);
        QFETCH(int, samples);
        QFETCH(CalRecord, cal);
        QFETCH(QByteArray, lines3to7);
        char out[1024];
        memset(out, 'x', sizeof out);
        const int n = RecHeaderText(out, sizeof out, "03-17-2016", "14:05:09", (unsigned short)mode, interval,
                                    (unsigned short)samples, cal);
        const QByteArray expected = "DATE:\t03-17-2016\r\nTIME:\t14:05:09\r\n" + lines3to7 +
                                    "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r\n";
        QCOMPARE(QByteArray(out, n), expected);
        // Needed besides the text comparison: QByteArray treats a length of -1 as "up to the
        // terminator", so a refusal that left the full text in the buffer would pass the line
        // above.
        QCOMPARE(n, (int)expected.size());
    }

    void sampleLine_data()
    {
        QTest::addColumn<RawRecord>("raw");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("12345 um") << Raw(512, 400, 624, 2, 12345) << QByteArray("14:05:10\t512\t400\t624\t2\t12.345000\r\n");
        QTest::newRow("zero") << Raw(0, 0, 0, 0, 0) << QByteArray("14:05:10\t0\t0\t0\t0\t0.000000\r\n");
        // The largest um value has ten significant digits, more than a float can hold, so this row
        // fails if the conversion to mm loses precision. The 16-bit fields must print as unsigned.
        QTest::newRow("largest fields") << Raw(65535, 65535, 65535, 65535, 4294967295u)
                                        << QByteArray("14:05:10\t65535\t65535\t65535\t65535\t4294967.295000\r\n");
    }
    void sampleLine()
    {
        QFETCH(RawRecord, raw);
        QFETCH(QByteArray, line);
        char out[128];
        const int n = RecSampleLine(out, sizeof out, "14:05:10", raw);
        QCOMPARE(QByteArray(out, n), line);
    }

    void tooSmallBufferIsRefused()
    {
        char out[40];
        // Filled with non-zero bytes so that the terminator looked for below can only come from
        // the call. The date and time lines take 34 bytes, so 40 bytes run out within the third
        // line.
        memset(out, 'x', sizeof out);
        QCOMPARE(RecHeaderText(out, sizeof out, "03-17-2016", "14:05:09", 0, 1.0, 10, Cal(16384, 0, 0)), -1);
        QVERIFY(memchr(out, 0, sizeof out) != nullptr);  // still a terminated text
        QCOMPARE(RecSampleLine(out, 20, "14:05:10", Raw(1, 2, 3, 4, 5)), -1);
        // "14:05:10\t1\t2\t3\t4\t0.005000\r\n" is 27 bytes: one more for the terminator.
        QCOMPARE(RecSampleLine(out, 27, "14:05:10", Raw(1, 2, 3, 4, 5)), -1);
        QCOMPARE(RecSampleLine(out, 28, "14:05:10", Raw(1, 2, 3, 4, 5)), 27);
    }

    void splitRecTime_data()
    {
        QTest::addColumn<long>("seconds");
        QTest::addColumn<QList<int>>("dhms");
        QTest::newRow("100 x 90 s") << 9000L << QList<int>{0, 2, 30, 0};
        QTest::newRow("zero") << 0L << QList<int>{0, 0, 0, 0};
        QTest::newRow("one short of a day") << 86399L << QList<int>{0, 23, 59, 59};
        // 90061 = 86400 + 3600 + 60 + 1.
        QTest::newRow("each unit once") << 90061L << QList<int>{1, 1, 1, 1};
        // A negative time gives all zeros, not negative parts.
        QTest::newRow("negative") << -5L << QList<int>{0, 0, 0, 0};
        // 2147483647 s is 24855 days (2147472000 s) with 11647 s left, which is 3 h 14 min 7 s. It
        // is also the cap that PlannedRecSeconds returns.
        QTest::newRow("largest plan") << (long)INT_MAX << QList<int>{24855, 3, 14, 7};
    }
    void splitRecTime()
    {
        QFETCH(long, seconds);
        QFETCH(QList<int>, dhms);
        const RecTime t = SplitRecTime(seconds);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into separate macro arguments.
        QCOMPARE((QList<int>{t.days, t.hours, t.minutes, t.seconds}), dhms);
    }

    void plannedSeconds_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("seconds");
        QTest::newRow("100 x 90") << 100 << 90.0 << 9000;
        // 3 x 0.5 = 1.5 s, cut to 1 and not rounded to 2.
        QTest::newRow("truncated") << 3 << 0.5 << 1;
        QTest::newRow("no samples") << 0 << 5.0 << 0;
        QTest::newRow("interval 0") << 500 << 0.0 << 0;
        // 65535 x 86400 = 5662224000 does not fit a 32-bit int, so the result must stop at INT_MAX
        // instead of wrapping.
        QTest::newRow("beyond an int") << 65535 << 86400.0 << INT_MAX;
    }
    void plannedSeconds()
    {
        QFETCH(int, samples);
        QFETCH(double, interval);
        QFETCH(int, seconds);
        QCOMPARE(PlannedRecSeconds((unsigned short)samples, interval), seconds);
    }

    void endTexts_data()
    {
        QTest::addColumn<int>("stopFlag");
        QTest::addColumn<int>("notWritten");
        QTest::addColumn<QString>("rec");
        QTest::addColumn<QString>("main");
        // Flag 2 means completed, -1 a time-out and 1 stopped. With losses, the completed text for
        // the main status line also drops "successfully".
        QTest::newRow("completed") << 2 << 0 << "DATA-RECORDER COMPLETED!" << "Data-Recorder completed successfully!";
        QTest::newRow("time-out") << -1 << 0 << "DATA-REC. ERROR - TIMEOUT!" << "Data-Recorder error - rs232 timeout!";
        QTest::newRow("stopped") << 1 << 0 << "DATA-RECORDER STOPPED!" << "Data-Recorder stopped!";
        QTest::newRow("completed, losses") << 2 << 3 << "DATA-RECORDER COMPLETED! 3 SAMPLES NOT WRITTEN!"
                                           << "Data-Recorder completed! 3 samples not written to file!";
        QTest::newRow("time-out, losses") << -1 << 32000 << "DATA-REC. ERROR - TIMEOUT! 32000 SAMPLES NOT WRITTEN!"
                                          << "Data-Recorder error - rs232 timeout! 32000 samples not written to file!";
        // A loss of exactly one sample takes the singular "SAMPLE".
        QTest::newRow("stopped, losses") << 1 << 1 << "DATA-RECORDER STOPPED! 1 SAMPLE NOT WRITTEN!"
                                         << "Data-Recorder stopped! 1 sample not written to file!";
    }
    void endTexts()
    {
        QFETCH(int, stopFlag);
        QFETCH(int, notWritten);
        QFETCH(QString, rec);
        QFETCH(QString, main);
        char r[96], m[96];
        RecEndTexts(stopFlag, notWritten, r, sizeof r, m, sizeof m);
        QCOMPARE(QString(r), rec);
        QCOMPARE(QString(m), main);
        // The longest row, the time-out with 32000 losses, is 71 characters, which fills 72 bytes
        // with its terminator. Any longer wording or a sixth digit would fail here.
        QVERIFY(strlen(m) < 72);  // fits szStatus
    }

    // Where the next triggered frame's header starts in received bytes: a
    // valid header at 0x55, or a sync byte whose header is not complete yet.
    void bytesBeforeHeader_data()
    {
        // A triggered frame's header (order 18, word 3, 12 data bytes), CRCs worked out by hand.
        const QByteArray header = QByteArray::fromHex("551203000c00");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("skip");
        QByteArray valid = header;
        valid += char(0x00);  // data CRC (not looked at here)
        valid += char(HeaderCrc(valid));
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("header first") << valid << 0;
        QTest::newRow("one stray byte") << (QByteArray("\x07") + valid) << 1;
        QTest::newRow("noise without sync") << QByteArray::fromHex("0102030405060708090a") << 10;
        // The first 8 bytes begin with a sync byte but end in a wrong CRC. They hold no second
        // 0x55, so the scan must pass over all of them to reach the valid header at offset 8.
        QTest::newRow("sync with a bad header, then a header")
            << (QByteArray::fromHex("55120300") + QByteArray::fromHex("0c0000ff") + valid) << 8;
        // Only the three bytes before 0x55 may go. Dropping the incomplete header too would lose a
        // frame whose remaining bytes are still to arrive.
        QTest::newRow("sync near the end: may become a header") << QByteArray::fromHex("0102035512") << 3;
        QTest::newRow("sync as the last byte") << QByteArray::fromHex("01020355") << 3;
        QByteArray corrupt = valid;
        // Flipping one bit of the last byte, the header CRC, is enough to invalidate the header.
        // With no other sync byte in it, all 8 bytes are skipped.
        corrupt[7] = char(corrupt[7] ^ 1);
        QTest::newRow("header crc wrong, nothing after") << corrupt << 8;
    }
    void bytesBeforeHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, skip);
        QCOMPARE(BytesBeforeHeader(bytes),
                 skip);
    }

    // Any noise without a sync byte (0 to 40 bytes) before a header: exactly
    // the noise is skipped, whatever follows the header.
    void bytesBeforeHeaderAfterAnyNoise()
    {
        QByteArray valid = QByteArray::fromHex("551203000c0000");
        valid += char(HeaderCrc(valid));
        // A fixed seed makes the noise the same in every run, so a failing round can be repeated.
        // The unsigned arithmetic below wraps by definition.
        uint32_t seed = 12345;
        for (int round = 0; round < 2000; round++) {
            QByteArray bytes;
            const int noise = round % 41;
            for (int i = 0; i < noise; i++) {
                seed = seed * 1103515245u + 12345u;
                const char c = char(seed >> 16);
                // A 0x55 in the noise could itself start a header and change the expected count,
                // so it is replaced by 0x54.
                bytes += c == char(0x55) ? char(0x54) : c;
            }
            bytes += valid;
            // Adds 0 to 12 sync bytes after the header, which must not affect the result. As 41
            // and 13 share no factor, 533 rounds cover every pairing of noise length and tail
            // length, and 2000 rounds cover each at least three times.
            bytes += QByteArray(round % 13, char(0x55));
            QCOMPARE(BytesBeforeHeader(bytes),
                     noise);
        }
    }

private:
    // The protocol's CRC-8 (Dallas/Maxim, reflected polynomial 0x8C, start
    // 0xAA), bit by bit: the header's CRC byte makes the CRC over all 8 bytes 0.
    static unsigned char HeaderCrc(const QByteArray &first7)
    {
        unsigned char crc = 0xAA;
        // Reads exactly seven bytes, so the argument must hold at least that many; an eighth byte
        // would be ignored.
        for (int i = 0; i < 7; i++) {
            crc ^= (unsigned char)first7[i];
            for (int b = 0; b < 8; b++) crc = (unsigned char)((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
        }
        // Appending this value gives a CRC of 0 over all 8 bytes, because the last XOR cancels it
        // and shifting zero leaves zero.
        return crc;
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestRecFile)
#include "tst_recfile.moc"
