// Parameter files on disk: the exact bytes written, reading back, the older
// key names and which key wins, bad content, and files that cannot be
// written or read.
#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "envlocale.h"
#include "globals.h"
#include "gui/gui.h"
#include "ini.h"

namespace {

// Every field a different value, so that a key bound to the wrong field shows.
ParaSet DistinctRecord()
{
    // The zeroed record has no leftover bytes, which matters because records are later compared
    // byte by byte.
    ParaSet p{};
    uint16_t *f = (uint16_t *)&p;
    // Treats the record as an array of 28 16-bit fields: field 0 (Power) gets 101 and field 27
    // (LED-Source) gets 128. A field's byte offset is therefore (value - 101) * 2, for example 26
    // for CCD-OP-Mode with 114. Inserting or reordering fields shifts these numbers and the
    // expected text below.
    for (int i = 0; i < 28; i++) f[i] = (uint16_t)(101 + i);
    // Replaces the 126 from the loop with the largest 16-bit value, so a writer that treated the
    // field as signed would print -1 and fail.
    p.ExposureTime = 65535;
    p.umSlope = 2048000;
    return p;
}

// The text expected for DistinctRecord(): keys in field order, CRLF line ends and a blank line
// closing the section. The comparison is byte for byte, so spacing around the equals sign and the
// key order count as part of the format.
const char kDistinctFile[] =
    "[PARA]\r\n"
    "Power = 101\r\n"
    "Power-Mode = 102\r\n"
    "Background-Mode = 103\r\n"
    "Polarity = 104\r\n"
    "Eval-Mode = 105\r\n"
    "Eval-Begin = 106\r\n"
    "Eval-End = 107\r\n"
    "Teach-Value = 108\r\n"
    "Upper-Tolerance = 109\r\n"
    "Lower-Tolerance = 110\r\n"
    "Average = 111\r\n"
    "Ext-Trigger-Mode = 112\r\n"
    "Analog-Mode = 113\r\n"
    "CCD-OP-Mode = 114\r\n"
    "Hardware-Mode = 115\r\n"
    "Video-Thd-Mode = 116\r\n"
    "Video-Thd-Fix = 117\r\n"
    "Video-Thd-Auto = 118\r\n"
    "RS-232-Mode = 119\r\n"
    "RS-232-Baudrate = 120\r\n"
    "Filter-Type = 121\r\n"
    "Analog-Zoom-Mode = 122\r\n"
    "Int-Trigger-Mode = 123\r\n"
    "Trigger-Pixel = 124\r\n"
    "Output-Mode = 125\r\n"
    "Exposure-Time = 65535\r\n"
    "Tolerance-Mode = 127\r\n"
    "LED-Source = 128\r\n"
    "um-Slope = 2048000\r\n"
    "\r\n";

// Returns an empty array when the file cannot be opened. The callers compare with non-empty text
// or look for a line in it, so a missing file fails the test there.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The file is flushed and closed when f goes out of scope, so the content is on disk before the
// caller has it read. QVERIFY returns from this helper alone: a failed open is recorded, but the
// calling test runs on.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Compares the raw bytes, which covers each field without naming it. This works because the 28
// 16-bit fields fill 56 bytes and the 32-bit um-Slope follows directly at offset 56, with no
// padding between them.
bool Same(const ParaSet &a, const ParaSet &b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

class TstParaFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // One temporary directory serves the whole run, so the tests use different file names to keep
    // out of each other's way. It is deleted together with the test object.
    QString Path(const char *name) const { return dir.filePath(name); }

private slots:
    // Runs once before the tests. If the check fails, QtTest skips the test functions and prints
    // the reported problem.
    void initTestCase()
    {
        envlocale::Take();
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
    }
    void writesExactBytes();
    void overwriteReplacesEverything();
    void slopeFromBit31WritesNegativeAndReadsBack();
    void readBack();
    void reading_data();
    void reading();
    void olderKeyIsWrittenBackUnderCurrentName();
    void failures_data();
    void failures();
    void writeFailure();
    void tagsInSharedSettingsObject();
};

void TstParaFile::writesExactBytes()
{
    pset = DistinctRecord();
    // All zeros, so if the writer took its values from the argument instead of pset, the file
    // would hold zeros and the comparison would fail.
    ParaSet unused{};  // the global record is what gets written
    const QString path = Path("exact.ini");
    QCOMPARE(WriteParaToIniFile(&unused, qPrintable(path)), 0);
    QCOMPARE(ReadAll(path), QByteArray(kDistinctFile));
}

void TstParaFile::overwriteReplacesEverything()
{
    const QString path = Path("overwrite.ini");
    // The old file holds a foreign section and an unknown key in [PARA]. Neither may survive: the
    // writer replaces the file and does not merge into it.
    WriteAll(path, "[OTHER]\r\nx = 1\r\n\r\n[PARA]\r\nPower = 5\r\nExtra = 9\r\n");
    pset = DistinctRecord();
    QCOMPARE(WriteParaToIniFile(&pset, qPrintable(path)), 0);
    QCOMPARE(ReadAll(path), QByteArray(kDistinctFile));
}

void TstParaFile::slopeFromBit31WritesNegativeAndReadsBack()
{
    const QString path = Path("slope.ini");
    pset = DistinctRecord();
    // As an unsigned number this is 2147483649. The file stores it as a signed 32-bit number,
    // 2147483649 - 4294967296 = -2147483647, and the reader has to turn it back into the same bit
    // pattern.
    pset.umSlope = 0x80000001u;
    QCOMPARE(WriteParaToIniFile(&pset, qPrintable(path)), 0);
    QVERIFY(ReadAll(path).contains("\r\num-Slope = -2147483647\r\n"));
    // Starts with a slope of 2048000, so the expected value can come from nowhere but the file.
    ParaSet back = DistinctRecord();
    QCOMPARE(ReadParaFromIniFile(&back, qPrintable(path)), 0);
    QCOMPARE(back.umSlope, 0x80000001u);
}

void TstParaFile::readBack()
{
    const QString path = Path("roundtrip.ini");
    pset = DistinctRecord();
    QCOMPARE(WriteParaToIniFile(&pset, qPrintable(path)), 0);
    const ParaSet written = pset;
    // Wipes the distinct values first. Without this the comparison would pass even if the reader
    // changed nothing.
    pset = DefaultParaSet();
    QCOMPARE(ReadParaFromIniFile(&pset, qPrintable(path)), 0);
    QVERIFY(Same(pset, written));
}

// File text -> the fields it changes in a default record.
void TstParaFile::reading_data()
{
    QTest::addColumn<QByteArray>("text");
    // An int list keeps the table short: {26, 2} means that the 16-bit field at byte 26 becomes 2.
    // An empty list means that the record must stay at its defaults.
    QTest::addColumn<QList<int>>("changes");  // offset, value, offset, value ...; offset 56 = um-Slope
    // 0 when at least one usable value was found in [PARA], -2 when the file could be read but
    // gave none.
    QTest::addColumn<int>("result");

    QTest::newRow("only Power") << QByteArray("[PARA]\r\nPower = 500\r\n") << QList<int>{0, 500} << 0;
    // Here the longer name wins, although the writer uses CCD-OP-Mode. In the other three pairs
    // the name that the writer uses wins.
    QTest::newRow("CCD-Operation-Mode beats CCD-OP-Mode")
        << QByteArray("[PARA]\r\nCCD-Operation-Mode = 2\r\nCCD-OP-Mode = 1\r\n") << QList<int>{26, 2} << 0;
    QTest::newRow("CCD-OP-Mode alone") << QByteArray("[PARA]\r\nCCD-OP-Mode = 1\r\n") << QList<int>{26, 1} << 0;
    QTest::newRow("Ext.Trigger-Mode alone") << QByteArray("[PARA]\r\nExt.Trigger-Mode = 3\r\n") << QList<int>{22, 3}
                                            << 0;
    QTest::newRow("Ext-Trigger-Mode beats Ext.Trigger-Mode")
        << QByteArray("[PARA]\r\nExt-Trigger-Mode = 4\r\nExt.Trigger-Mode = 3\r\n") << QList<int>{22, 4} << 0;
    QTest::newRow("Analog-Mode beats Analog-Out-Mode")
        << QByteArray("[PARA]\r\nAnalog-Mode = 6\nAnalog-Out-Mode = 5\n") << QList<int>{24, 6} << 0;
    QTest::newRow("Analog-Out-Mode alone") << QByteArray("[PARA]\nAnalog-Out-Mode = 5\n") << QList<int>{24, 5} << 0;
    QTest::newRow("Int-Trigger-Mode beats Int.Trigger-Mode")
        << QByteArray("[PARA]\nInt-Trigger-Mode = 2\nInt.Trigger-Mode = 1\n") << QList<int>{44, 2} << 0;
    QTest::newRow("Int.Trigger-Mode alone") << QByteArray("[PARA]\nInt.Trigger-Mode = 1\n") << QList<int>{44, 1} << 0;
    // 70000 - 65536 = 4464: a value that fits 32 bits but not the field is cut, not rejected or
    // limited to 65535.
    QTest::newRow("70000 keeps low 16 bits") << QByteArray("[PARA]\nEval-End = 70000\n") << QList<int>{12, 4464} << 0;
    QTest::newRow("negative keeps low 16 bits") << QByteArray("[PARA]\nPower = -1\n") << QList<int>{0, 65535} << 0;
    QTest::newRow("um-Slope 2048000") << QByteArray("[PARA]\num-Slope = 2048000\n") << QList<int>{56, 2048000}
                                      << 0;
    QTest::newRow("um-Slope 1638") << QByteArray("[PARA]\num-Slope = 1638\n") << QList<int>{56, 1638} << 0;
    // Each bad line is skipped by itself and the valid Teach-Value after them still counts, so the
    // result is 0. A fraction and a quoted number are not accepted as integers.
    QTest::newRow("non-numbers, blanks and too large for 32 bits ignored")
        << QByteArray("[PARA]\nPower = abc\nPower-Mode = \nPolarity = 12.5\nEval-Mode = 99999999999\n"
                      "Average = \"4\"\nTeach-Value = 300\n")
        << QList<int>{14, 300} << 0;
    QTest::newRow("keys ignore case and blanks") << QByteArray("[ para ]\n  teach-value   =   77  \n")
                                                 << QList<int>{14, 77} << 0;
    QTest::newRow("other sections and unknown keys ignored")
        << QByteArray("[OTHER]\nPower = 5\n[PARA]\nNoSuchKey = 4\nLED-Source = 1\n[MORE]\nLED-Source = 2\n")
        << QList<int>{54, 1} << 0;
    QTest::newRow("no PARA section") << QByteArray("[OTHER]\nPower = 5\n") << QList<int>{} << -2;
    QTest::newRow("PARA without a usable value") << QByteArray("[PARA]\nPower = x\n") << QList<int>{} << -2;
    QTest::newRow("empty file") << QByteArray() << QList<int>{} << -2;
    QByteArray garbage;
    // A fixed formula gives the same bytes on each run. Because 37 is odd, 256 steps pass through
    // all 256 byte values, and 4096 bytes repeat that 16 times.
    for (int i = 0; i < 4096; i++) garbage.append(char((i * 37 + 11) & 0xFF));
    QTest::newRow("binary garbage") << garbage << QList<int>{} << -2;
    static const char kMixed[] = "\x01\x02\xff\xfe[junk\n\x00\x00[PARA]\nPower = 7\n\xff=\xff\n";
    // The text contains zero bytes, so its length is passed explicitly; otherwise it would end
    // before [PARA]. The -1 drops the terminating zero of the literal.
    QTest::newRow("garbage around a PARA section") << QByteArray(kMixed, sizeof kMixed - 1) << QList<int>{0, 7} << 0;
}

void TstParaFile::reading()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, changes);
    QFETCH(int, result);

    const QString path = Path("read.ini");
    WriteAll(path, text);
    // Both records start from the same defaults, so a field that the reader touches without being
    // told to shows up as well.
    ParaSet expected = DefaultParaSet();
    for (int i = 0; i + 1 < changes.size(); i += 2) {
        // um-Slope takes the full 32 bits. For the other fields two bytes of the int are copied,
        // which are its low 16 bits on a little-endian machine.
        if (changes[i] == 56)
            expected.umSlope = (uint32_t)changes[i + 1];
        else
            memcpy((unsigned char *)&expected + changes[i], &changes[i + 1], 2);
    }
    ParaSet record = DefaultParaSet();
    QCOMPARE(ReadParaFromIniFile(&record, qPrintable(path)), result);
    QVERIFY(Same(record, expected));
}

void TstParaFile::olderKeyIsWrittenBackUnderCurrentName()
{
    const QString in = Path("old.ini"), out = Path("new.ini");
    // The three older names are read into the same fields as the current ones. Since the record
    // does not keep which name a value came from, writing it again converts the file.
    WriteAll(in, "[PARA]\r\nExt.Trigger-Mode = 3\r\nInt.Trigger-Mode = 2\r\nAnalog-Out-Mode = 5\r\n");
    pset = DefaultParaSet();
    QCOMPARE(ReadParaFromIniFile(&pset, qPrintable(in)), 0);
    QCOMPARE(WriteParaToIniFile(&pset, qPrintable(out)), 0);
    const QByteArray text = ReadAll(out);
    QVERIFY(text.contains("\r\nExt-Trigger-Mode = 3\r\n"));
    QVERIFY(text.contains("\r\nInt-Trigger-Mode = 2\r\n"));
    QVERIFY(text.contains("\r\nAnalog-Mode = 5\r\n"));
    QVERIFY(!text.contains("Ext.Trigger") && !text.contains("Int.Trigger") && !text.contains("Analog-Out"));
}

void TstParaFile::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << Path("does-not-exist.ini");
    QTest::newRow("directory") << dir.path();
    QTest::newRow("inside a missing directory") << Path("nodir/x.ini");
}

// A file that cannot be read reports -1 and leaves the record alone.
void TstParaFile::failures()
{
    QFETCH(QString, path);
    // A record without default values also reveals a reader that resets the record before it
    // fails.
    ParaSet record = DistinctRecord();
    QCOMPARE(ReadParaFromIniFile(&record, qPrintable(path)), -1);
    QVERIFY(Same(record, DistinctRecord()));
}

void TstParaFile::writeFailure()
{
    pset = DistinctRecord();
    QVERIFY(WriteParaToIniFile(&pset, qPrintable(Path("nodir/x.ini"))) < 0);
    QVERIFY(WriteParaToIniFile(&pset, qPrintable(dir.path())) < 0);
    QVERIFY(!QFile::exists(Path("nodir/x.ini")));

#ifndef SIGXFSZ
    QSKIP("no file-size limit on this system (Windows): a write failing half-way cannot be played");
#else
    // A write into an existing file that fails half-way (here: the process
    // may write no file beyond 64 bytes, which holds for root too) reports
    // the failure and leaves the old file complete.
    const QString existing = Path("keep.ini");
    // These 19 bytes stay below the 64-byte limit set later, whereas the new text passes 64 bytes
    // in its fifth line.
    const QByteArray old = "[PARA]\r\nPower = 1\r\n";
    WriteAll(existing, old);
    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
    // soft one again without special rights.
    struct rlimit small = before;
    small.rlim_cur = 64;
    // The default action of SIGXFSZ ends the process. When it is ignored, the write call returns
    // an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing us
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and handler are restored. A failing check
    // returns at once, and doing so here would leave the limit on for the rest of the run,
    // including its log files.
    const int r = WriteParaToIniFile(&pset, qPrintable(existing));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(r < 0, qPrintable(QString::number(r)));
    QCOMPARE(ReadAll(existing), old);
    // No partly written file whose name starts with keep.ini may be left beside the original.
    QCOMPARE(QDir(dir.path()).entryList({"keep.ini*"}, QDir::Files), QStringList{"keep.ini"});
#endif
}

// The hardware information file puts the same section after its own ones.
void TstParaFile::tagsInSharedSettingsObject()
{
    pset = DistinctRecord();
    IniText ini = Ini_New(0);
    // Creates a section ahead of [PARA], so the test also fixes the section order and the blank
    // line between sections.
    Ini_PutInt(ini, "HWINFO", "Serial", 7);
    PutIniParaTags(ini);
    const std::string text = IniSerialize(*ini);
    Ini_Dispose(ini);
    QCOMPARE(QByteArray::fromStdString(text), QByteArray("[HWINFO]\r\nSerial = 7\r\n\r\n") + kDistinctFile);

    IniDoc doc = IniParse(text);
    // Starts from zeros, which differ from each distinct value, so a key that is written but not
    // read back shows.
    ParaSet back{};
    GetIniParaTags(&doc, &back);
    QVERIFY(Same(back, DistinctRecord()));
}

// The file functions need no Qt application object, and this macro creates none.
QTEST_APPLESS_MAIN(TstParaFile)
#include "tst_parafile.moc"
