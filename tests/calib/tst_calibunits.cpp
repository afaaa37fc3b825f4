// Slope conversions, one-point calibration, calibration file parser,
// objective table and the hexadecimal service block: plain functions.
#include <QFile>
#include <QtTest>

#include <cstring>

#include "envlocale.h"
#include "gui/hwinfofile.h"
#include "hwdefines/hwdefines.h"
#include "popup/calib.h"
#include "popup/popup.h"


namespace {

// The record before a file is read: every field different from what the
// test files carry, so that untouched fields show.
CalRecord Before()
{
    // Two of these values decide a test row: hwType 111 becomes 0 when a file names no known
    // hardware, while objType 999 stays when no known objective is named. The two reserved words
    // have no line in the file and must come through a parse unchanged.
    CalRecord r{};
    r.hwType = 111;
    r.objType = 999;
    r.serNo = 1;
    r.xfSize = 2;
    r.reserved[0] = 0xBEEF;
    r.reserved[1] = 0xCAFE;
    r.umSlope = 3;
    r.umObjectDist = 4;
    r.umFieldSize = 5;
    return r;
}

// A file of the eight header lines with the given words (empty keeps the default).
QByteArray Header(const QByteArray &hw = "LCX_512_CL", const QByteArray &obj = "OBK_14_35",
                  const QByteArray &ser = "4711", const QByteArray &xf = "1024", const QByteArray &slope = "33.254",
                  const QByteArray &dist = "99.9", const QByteArray &field = "12.5")
{
    return "[HEADER]\r\nHARDWARE\t" + hw + "\r\nOBJECTIVE\t" + obj + "\r\nSERIAL-NO\t" + ser + "\r\nXF-SIZE\t" + xf +
           "\r\nUM-SLOPE\t" + slope + "\r\nMM-OBJECTDIST\t" + dist + "\r\nMM-FIELDSIZE\t" + field + "\r\n";
}

// Gives consecutive numbers, 16 to a line. With first = 1 the last word equals the count, which
// fileTable uses to check the end of the table. Words(1025, 1) fills 64 lines and puts its last
// word alone on the 65th.
QByteArray Words(int count, int first)
{
    QByteArray t;
    for (int i = 0; i < count; i++) t += QByteArray::number(first + i) + (i % 16 == 15 ? "\n" : " ");
    return t;
}

// Starts each parse from the Before() record, so a test can tell written fields from untouched
// ones. The other members of c are not set here: what a test reads from them has to come from the
// parser or from the test itself.
int Parse(const QByteArray &text, CalibFileContent *c)
{
    c->record = Before();
    return ParseCalibrationText(text.constData(), (size_t)text.size(), c);
}

}  // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// rows for the slot named without that ending, which then runs once per row. QFETCH finds a column
// by name and checks its type at run time, so a renamed or retyped column must be changed in both
// slots.
class TestCalibUnits : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots. If the check fails, Qt Test skips them all, and the text from
    // Problem() is printed as the reason.
    void initTestCase()
    {
        envlocale::Take();
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
    }
    void slopeToQ14_data()
    {
        // Q14 holds the slope times 16384 in 32 unsigned bits: 12.5 * 16384 = 204800, and 33.254 *
        // 16384 = 544833.536 loses its fraction. The largest slope is 4294967295 / 16384, one step
        // below 262144. Slopes outside the range end at 0 or at all bits set instead of wrapping
        // round.
        QTest::addColumn<double>("slope");
        QTest::addColumn<uint32_t>("q14");
        QTest::newRow("12.5") << 12.5 << 204800u;
        QTest::newRow("33.254 truncates") << 33.254 << 544833u;
        QTest::newRow("125 start value") << 125.0 << 2048000u;
        QTest::newRow("largest") << 262143.99993896484375 << 4294967295u;
        QTest::newRow("0") << 0.0 << 0u;
        QTest::newRow("negative pinned") << -1.0 << 0u;
        QTest::newRow("too large pinned") << 1e9 << 4294967295u;
    }
    void slopeToQ14()
    {
        QFETCH(double, slope);
        QFETCH(uint32_t, q14);
        QCOMPARE(SlopeToQ14(slope), q14);
    }

    void fromQ14_data()
    {
        // The slope is in micrometres per pixel, so the last column is a thousandth of the middle
        // one: 204800 / 16384 = 12.5, which is 0.0125 mm per pixel.
        QTest::addColumn<uint32_t>("q14");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("mmPerPixel");
        QTest::newRow("204800") << 204800u << 12.5 << 0.0125;
        QTest::newRow("start value") << 2048000u << 125.0 << 0.125;
        // Read as unsigned: the top bit is a large slope, not a negative one.
        QTest::newRow("top bit") << 0x80000000u << 131072.0 << 131.072;
        QTest::newRow("all bits") << 0xFFFFFFFFu << 262143.99993896484375 << 262.14399993896484375;
    }
    void fromQ14()
    {
        QFETCH(uint32_t, q14);
        QFETCH(double, slope);
        QFETCH(double, mmPerPixel);
        // For doubles QCOMPARE allows a tiny relative difference, so the last binary digit of the
        // division does not matter.
        QCOMPARE(Q14ToSlope(q14), slope);
        QCOMPARE(Q14ToMmPerPixel(q14), mmPerPixel);
    }

    void lengths_data()
    {
        // Micrometres are millimetres times 1000 with the fraction cut off: 0.0129 mm is 12.9 um
        // and gives 12. 1e7 mm would be 1e10 um, more than 32 bits hold, and is pinned. Here 99.9
        // mm keeps its tenths; the file parser is coarser and makes 99000 um of it.
        QTest::addColumn<double>("mm");
        QTest::addColumn<uint32_t>("um");
        QTest::newRow("500 mm") << 500.0 << 500000u;
        QTest::newRow("99.9 mm") << 99.9 << 99900u;
        QTest::newRow("12.8 mm") << 12.8 << 12800u;
        QTest::newRow("fraction of a um truncated") << 0.0129 << 12u;
        QTest::newRow("negative pinned") << -3.0 << 0u;
        QTest::newRow("too large pinned") << 1e7 << 4294967295u;
    }
    void lengths()
    {
        QFETCH(double, mm);
        QFETCH(uint32_t, um);
        QCOMPARE(MmToUm(mm), um);
        // These two fixed values are repeated with every row. The second has the top bit set and
        // must not turn into a negative length.
        QCOMPARE(UmToMm(500000u), 500.0);
        QCOMPARE(UmToMm(0x80000000u), 2147483.648);
    }

    void onePoint_data()
    {
        // The slope is the reference length in micrometres divided by the measured pixels: 10 mm
        // at 800 pixels is 10000 / 800 = 12.5. A reference of 0 or less, or a measured value of 0,
        // which could not be divided by, returns 0 and leaves the output alone.
        QTest::addColumn<double>("reference");
        QTest::addColumn<int>("mValue");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("slope");
        QTest::newRow("10 mm at 800 pixels") << 10.0 << 800 << 1 << 12.5;
        QTest::newRow("1 mm at 65535 pixels") << 1.0 << 65535 << 1 << 1000.0 / 65535;
        QTest::newRow("reference 0") << 0.0 << 800 << 0 << -7.0;
        QTest::newRow("negative reference") << -5.0 << 800 << 0 << -7.0;
        QTest::newRow("measured 0") << 10.0 << 0 << 0 << -7.0;
    }
    void onePoint()
    {
        QFETCH(double, reference);
        QFETCH(int, mValue);
        QFETCH(int, result);
        QFETCH(double, slope);
        double s = -7.0;  // untouched when nothing is computed
        QCOMPARE(OnePointSlope(reference, (unsigned short)mValue, &s), result);
        QCOMPARE(s, slope);
    }

    // Header lines: which file gives which record.
    void fileHeader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<int>("hwType");
        QTest::addColumn<int>("objType");
        QTest::addColumn<int>("serNo");
        QTest::addColumn<int>("xfSize");
        QTest::addColumn<uint32_t>("umSlope");
        QTest::addColumn<uint32_t>("umObjectDist");
        QTest::addColumn<uint32_t>("umFieldSize");

        // Slope truncated in Q14, lengths truncated to whole millimetres.
        QTest::newRow("valid") << Header() << (int)CALFILE_OK << 0 << 472917 << 473167 << 4711 << 1024 << 544833u
                               << 99000u << 12000u;
        QTest::newRow("first word longer") << QByteArray("[HEADER]-V2" + Header().mid(8)) << (int)CALFILE_OK << 0
                                           << 472917 << 473167 << 4711 << 1024 << 544833u << 99000u << 12000u;
        // The labels differ from those of Header() and the file is still valid: a value is known
        // by its position among the header lines, not by its label. The last line also has no line
        // end.
        QTest::newRow("LF only, blank lines, blanks")
            << QByteArray("\n\n[HEADER]\nHW   LCX_512_CL\n\n  OBJ OBK_18_50\nSER 7\nXF 2048\nSL 12.5\nD 100\nF 12.8")
            << (int)CALFILE_OK << 0 << 472917 << 473143 << 7 << 2048 << 204800u << 100000u << 12000u;
        QTest::newRow("hardware inside a longer word") << Header("XLCX_512_CL_V2") << (int)CALFILE_OK << 0 << 472917
                                                       << 473167 << 4711 << 1024 << 544833u << 99000u << 12000u;
        // An unknown hardware word does not reject the file but sets hwType to 0. An unknown
        // objective behaves differently: it keeps the old code, as the row "objective not named:
        // kept" shows.
        QTest::newRow("hardware without _CL") << Header("LCX_512") << (int)CALFILE_OK << 0 << 0 << 473167 << 4711
                                              << 1024 << 544833u << 99000u << 12000u;
        // The 75 mm code wins although OBK_18_75 stands first in the text, so the order of the
        // parser's table decides and not the order in the file.
        QTest::newRow("two objectives: last in table order") << Header("LCX_512_CL", "OBK_18_75+OBK_12_6")
                                                             << (int)CALFILE_OK << 0 << 472917 << 473144 << 4711
                                                             << 1024 << 544833u << 99000u << 12000u;
        QTest::newRow("objective UNKNOWN") << Header("LCX_512_CL", "UNKNOWN") << (int)CALFILE_OK << 0 << 472917 << 0
                                           << 4711 << 1024 << 544833u << 99000u << 12000u;
        QTest::newRow("objective not named: kept") << Header("LCX_512_CL", "OBK_99_1") << (int)CALFILE_OK << 0
                                                   << 472917 << 999 << 4711 << 1024 << 544833u << 99000u << 12000u;
        QTest::newRow("25 mm objective") << Header("LCX_512_CL", "OBK_14_25") << (int)CALFILE_OK << 0 << 472917
                                         << 473158 << 4711 << 1024 << 544833u << 99000u << 12000u;

        // Rejected files leave the record as it was.
        const CalRecord b = Before();
        // Fills the seven record columns from Before(), so a rejected row states only its text,
        // result and line. The 16-bit fields are cast because a row value must have exactly the
        // type of its column, which is int.
        auto rejected = [&](const char *name, const QByteArray &text, int result, int line) {
            QTest::newRow(name) << text << result << line << b.hwType << b.objType << (int)b.serNo << (int)b.xfSize
                                << b.umSlope << b.umObjectDist << b.umFieldSize;
        };
        rejected("lower-case header", "[header]" + Header().mid(8), CALFILE_NO_HEADER, 1);
        rejected("wrong first word", "HEADER" + Header().mid(8), CALFILE_NO_HEADER, 1);
        rejected("empty file", "", CALFILE_NO_HEADER, 1);
        rejected("file ends after line 6", Header().left(Header().indexOf("MM-OBJECTDIST")), CALFILE_BAD_LINE, 7);
        rejected("label without value", Header().replace("\t99.9", ""), CALFILE_BAD_LINE, 7);
        rejected("decimal comma", Header("LCX_512_CL", "OBK_14_35", "4711", "1024", "33,254"), CALFILE_BAD_LINE, 6);
        rejected("serial not a number", Header("LCX_512_CL", "OBK_14_35", "12a"), CALFILE_BAD_LINE, 4);
        rejected("serial beyond 16 bits", Header("LCX_512_CL", "OBK_14_35", "70000"), CALFILE_BAD_LINE, 4);
        rejected("negative table size", Header("LCX_512_CL", "OBK_14_35", "1", "-2048"), CALFILE_BAD_LINE, 5);
        rejected("negative distance", Header("LCX_512_CL", "OBK_14_35", "1", "1024", "1", "-1"), CALFILE_BAD_LINE, 7);
        // The standard C conversion functions accept "nan" as a floating-point value, so a
        // successful conversion alone would not reject this word.
        rejected("field not a number", Header("LCX_512_CL", "OBK_14_35", "1", "1024", "1", "1", "nan"),
                 CALFILE_BAD_LINE, 8);
        // 262144 * 16384 is 2^32, one more than fits. SlopeToQ14 would pin such a slope; the
        // parser has to refuse it, so that a file cannot quietly yield another slope than it
        // states.
        rejected("slope too large", Header("LCX_512_CL", "OBK_14_35", "1", "1024", "262144"), CALFILE_BAD_LINE, 6);
    }
    void fileHeader()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(int, badLine);
        CalibFileContent c;
        QCOMPARE(Parse(text, &c), result);
        // badLine is also checked for valid files, where the parser has to set it to 0.
        QCOMPARE(c.badLine, badLine);
        // A failed read leaves the caller's record alone; the parser only
        // writes it when the file is valid.
        QTEST(c.record.hwType, "hwType");
        QTEST(c.record.objType, "objType");
        QTEST((int)c.record.serNo, "serNo");
        QTEST((int)c.record.xfSize, "xfSize");
        QTEST(c.record.umSlope, "umSlope");
        QTEST(c.record.umObjectDist, "umObjectDist");
        QTEST(c.record.umFieldSize, "umFieldSize");
        QCOMPARE((int)c.record.reserved[0], 0xBEEF);
        QCOMPARE((int)c.record.reserved[1], 0xCAFE);
    }

    // Lookup table after the header.
    void fileTable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("badLine");

        // tableWords tells two cases apart: -1 for a file without [LOOKUP] and 0 for a [LOOKUP]
        // line with no words after it. In rejected rows the -1 is only a filler, because fileTable
        // returns before comparing it.
        QTest::newRow("no table") << Header() << (int)CALFILE_OK << -1 << 0;
        QTest::newRow("four words") << Header() + "[LOOKUP]\r\n1 2 3\r\n65535\r\n" << (int)CALFILE_OK << 4 << 0;
        // The digits in the free text and behind [LOOKUP] on its own line must not be taken for
        // table words; the count stays at 4.
        QTest::newRow("text before the table ignored")
            << Header() + "made 2016-03-17 by station 4\r\n[LOOKUP] 1024 words\r\n1 2 3 65535\r\n" << (int)CALFILE_OK
            << 4 << 0;
        QTest::newRow("empty table") << Header() + "[LOOKUP]\r\n" << (int)CALFILE_OK << 0 << 0;
        QTest::newRow("four pages full") << Header() + "[LOOKUP]\n" + Words(1024, 1) << (int)CALFILE_OK << 1024 << 0;
        QTest::newRow("one word more than four pages")
            << Header() + "[LOOKUP]\n" + Words(1025, 1) << (int)CALFILE_BAD_TABLE << -1 << 74;
        QTest::newRow("eight pages full") << Header("LCX_512_CL", "OBK_14_35", "1", "2048") + "[LOOKUP]\n" +
                                                 Words(2048, 1)
                                          << (int)CALFILE_OK << 2048 << 0;
        QTest::newRow("word beyond 16 bits") << Header() + "[LOOKUP]\r\n1 2\r\n3 65536\r\n" << (int)CALFILE_BAD_TABLE
                                             << -1 << 11;
        QTest::newRow("negative word") << Header() + "[LOOKUP]\r\n-1\r\n" << (int)CALFILE_BAD_TABLE << -1 << 10;
    }
    void fileTable()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(int, words);
        QFETCH(int, badLine);
        CalibFileContent c;
        // A non-zero fill, so that the zeros expected behind the words can only come from the
        // parser.
        memset(c.table, 0x5A, sizeof c.table);
        QCOMPARE(Parse(text, &c), result);
        QCOMPARE(c.badLine, badLine);
        if (result != CALFILE_OK) return;
        QCOMPARE(c.tableWords, words);
        if (words == 4) {
            // Words are stored low byte first: 1 becomes 01 00 and 65535 becomes FF FF.
            const unsigned char first[8] = {1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
            QCOMPARE(QByteArray((const char *)c.table, 8), QByteArray((const char *)first, 8));
        } else if (words > 4) {
            // Words() counts from 1, so the first word is 1 and the last equals the number of
            // words. For 1024 words the last one is in bytes 2046 and 2047.
            QCOMPARE((int)(c.table[0] | c.table[1] << 8), 1);
            QCOMPARE((int)(c.table[2 * words - 2] | c.table[2 * words - 1] << 8), words);
        }
        // Everything after the file's words is zero, also without a table.
        const int used = words > 0 ? 2 * words : 0;
        QCOMPARE(QByteArray((const char *)c.table + used, 4096 - used), QByteArray(4096 - used, '\0'));
    }

    void sampleFile()
    {
        // The flash service test loads the same sample and relies on its serial number 1234 and
        // its 1024 table words.
        QFile f(LCX_SAMPLE_CALFILE);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        CalibFileContent c;
        QCOMPARE(Parse(text, &c), (int)CALFILE_OK);
        QCOMPARE(c.record.hwType, 472917);
        QCOMPARE(c.record.objType, 473120);
        QCOMPARE((int)c.record.serNo, 1234);
        QCOMPARE((int)c.record.xfSize, 1024);
        QCOMPARE(c.record.umSlope, 2048000u);
        QCOMPARE(c.record.umObjectDist, 500000u);
        QCOMPARE(c.record.umFieldSize, 128000u);
        QCOMPARE(c.tableWords, 1024);
        QCOMPARE((int)(c.table[0] | c.table[1] << 8), 6);
        QCOMPARE((int)(c.table[2046] | c.table[2047] << 8), 12828);
    }

    void objectiveTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("6 mm") << 473120 << "OB-K-1.2/6mm";
        QTest::newRow("12.5 mm") << 473141 << "OB-K-1.4/12.5mm";
        QTest::newRow("16 mm") << 473142 << "OB-K-1.4/16mm";
        QTest::newRow("25 mm") << 473158 << "OB-K-1.4/25mm";
        QTest::newRow("35 mm") << 473167 << "OB-K-1.4/35mm";
        QTest::newRow("50 mm") << 473143 << "OB-K-1.8/50mm";
        QTest::newRow("75 mm") << 473144 << "OB-K-1.8/75mm";
        QTest::newRow("0") << 0 << "UNKNOWN";
        // 472917 is a valid code, but for hardware, so the objective table must not know it.
        QTest::newRow("not in table") << 472917 << "UNKNOWN";
    }
    void objectiveTable()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(QString(ObjectiveName(code)), name);
    }

    void objectiveLines()
    {
        char lines[4][80];
        // The arguments are not in the order of the output: the slope comes second and is printed
        // last, followed in the call by field size and object distance.
        ObjectiveInfoLines(473167, 12.5, 12.8, 100.0, lines);
        QCOMPARE(QByteArray(lines[0]), QByteArray(" image field-size: 12.8 [mm]"));
        QCOMPARE(QByteArray(lines[1]), QByteArray(" object distance:  100 [mm]"));
        QCOMPARE(QByteArray(lines[2]), QByteArray(" objective-type:   OB-K-1.4/35mm"));
        // \xb5 is the micro sign as a single Latin-1 byte. The comparison is done on bytes because
        // this is not valid UTF-8.
        QCOMPARE(QByteArray(lines[3]), QByteArray(" resolution +/-:   12.5 [\xb5m]"));
        // 544833 / 16384 is about 33.25397. The line has to show the rounded 33.254, the slope
        // from which the truncated Q14 value was made.
        ObjectiveInfoLines(0, 544833 / 16384.0, 0.0, 1000.0, lines);
        QCOMPARE(QByteArray(lines[2]), QByteArray(" objective-type:   UNKNOWN"));
        QCOMPARE(QByteArray(lines[3]), QByteArray(" resolution +/-:   33.254 [\xb5m]"));
    }

    void hexBlock()
    {
        unsigned char block[512] = {};
        // Two digits for each of the 512 bytes plus the terminating zero.
        char text[1025];
        HexWordsText(block, text);
        QCOMPARE(QByteArray(text), QByteArray(1024, '0'));
        // Each pair of bytes is printed as a 16-bit word with the high byte first and in lower
        // case: 34 12 gives "1234", AB 00 gives "00ab" and EF BE gives "beef".
        block[0] = 0x34;
        block[1] = 0x12;
        block[2] = 0xAB;
        block[510] = 0xEF;
        block[511] = 0xBE;
        HexWordsText(block, text);
        QCOMPARE(QByteArray(text).left(8), QByteArray("123400ab"));
        QCOMPARE(QByteArray(text).right(4), QByteArray("beef"));
        QCOMPARE((int)strlen(text), 1024);
    }
};

// Makes a main function without an application object, which these plain functions do not need.
// The generated moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCalibUnits)
#include "tst_calibunits.moc"
