// The parameter set's plain rules: start values, the repairs applied before a
// record is shown, exposure conversion and limits, the limits of the
// tolerance and teach fields, the resolution line, the AUTO preview curve.
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstring>

#include "gui/gui.h"
#include "gui/pset_rules.h"

namespace {

// Reads the 16-bit word at a byte offset of the record, in the machine's own byte order. Going
// through memcpy lets tests address fields by offset from a table without alignment or aliasing
// trouble. The offset must leave two bytes inside the struct; nothing checks it. The result is
// unsigned, so 65535 reads back as 65535 and not as -1.
uint16_t Field16(const ParaSet &p, int offset)
{
    uint16_t v;
    memcpy(&v, (const unsigned char *)&p + offset, 2);
    return v;
}

// Counterpart of Field16. It writes exactly two bytes, so neighbouring fields keep their contents,
// which the whole-record comparison in repair() depends on.
void SetField16(ParaSet *p, int offset, uint16_t v)
{
    memcpy((unsigned char *)p + offset, &v, 2);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row and fetches the
// columns by name. Column names and types must therefore agree between the two.
class TstPsetRules : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void repair_data();
    void repair();
    void repairKeepsValidRecord();
    void repairComparesSignedPixelCount();
    void exposureToField_data();
    void exposureToField();
    void exposureLimits_data();
    void exposureLimits();
    void fieldLimits();
    void resolutionLine_data();
    void resolutionLine();
    void unknownHardwareLeavesLine();
    void dynThreshold();
    void listTextsAreThePanelsLists();
};

void TstPsetRules::defaults()
{
    const ParaSet p = DefaultParaSet();
    // offset -> default; every field not listed is 0.
    const struct {
        int offset;
        uint16_t value;
    } kNonZero[] = {{0, 1000}, {6, 1}, {8, 1}, {10, 1}, {12, 1024}, {14, 512}, {16, 100}, {18, 100},
                    {20, 1}, {28, 1}, {32, 40}, {34, 70}, {38, 4}, {54, 3}};
    // Walks every 16-bit word below offset 56, so a field that unexpectedly becomes non-zero fails
    // as well as a wrong listed default. The slope is wider than 16 bits and is compared
    // separately below.
    for (int off = 0; off < 56; off += 2) {
        uint16_t expected = 0;
        for (const auto &d : kNonZero)
            if (d.offset == off) expected = d.value;
        QVERIFY2(Field16(p, off) == expected, qPrintable(QString("offset %1").arg(off)));
    }
    QCOMPARE(p.umSlope, 2048000u);
}

void TstPsetRules::repair_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("expected");

    // Each row puts one raw value at a byte offset and gives the word expected after repair.
    // Repairs differ by field: some clamp to the nearest limit (Video-Thd-Fix 951 becomes 950, 9
    // becomes 10), others fall back to a fixed value (Eval-Begin 1025 of 1024 pixels becomes 1,
    // Filter-Type 65 becomes 2). Rows marked "kept" sit on the last valid value, so an off-by-one
    // in a limit shows up.
    const struct {
        const char *name;
        int offset, value, pixels, expected;
    } kCases[] = {
        {"Power above 1000", 0, 1001, 1024, 1000},
        {"Power 1000 kept", 0, 1000, 1024, 1000},
        {"Power 65535", 0, 65535, 1024, 1000},
        {"Power-Mode 3", 2, 3, 1024, 0},
        {"Power-Mode 2 kept", 2, 2, 1024, 2},
        {"Background-Mode 2", 4, 2, 1024, 0},
        {"Polarity 2", 6, 2, 1024, 1},
        {"Polarity 0 kept", 6, 0, 1024, 0},
        {"Eval-Mode 7", 8, 7, 1024, 4},
        {"Eval-Begin above pixels becomes 1", 10, 1025, 1024, 1},
        {"Eval-Begin at pixels kept", 10, 1024, 1024, 1024},
        {"Eval-Begin 1025 fits 2048 pixels", 10, 1025, 2048, 1025},
        {"Eval-End 0 becomes 256", 12, 0, 1024, 256},
        {"Eval-End above pixels", 12, 1025, 1024, 1024},
        {"Eval-End at pixels kept", 12, 1024, 1024, 1024},
        {"Teach-Value not repaired", 14, 60000, 1024, 60000},
        {"Upper-Tolerance 0", 16, 0, 1024, 1},
        {"Upper-Tolerance above pixels", 16, 2000, 1024, 1024},
        {"Lower-Tolerance 0", 18, 0, 1024, 1},
        {"Lower-Tolerance large kept", 18, 65535, 1024, 65535},
        {"Average 257", 20, 257, 1024, 256},
        {"Average 256 kept", 20, 256, 1024, 256},
        {"Ext-Trigger-Mode 6", 22, 6, 1024, 0},
        {"Analog-Mode 8", 24, 8, 1024, 0},
        {"CCD-OP-Mode not repaired", 26, 9, 1024, 9},
        {"Hardware-Mode 4", 28, 4, 1024, 3},
        {"Video-Thd-Mode 2", 30, 2, 1024, 0},
        {"Video-Thd-Fix 951", 32, 951, 1024, 950},
        {"Video-Thd-Fix 9", 32, 9, 1024, 10},
        {"Video-Thd-Fix 10 kept", 32, 10, 1024, 10},
        {"Video-Thd-Auto 0", 34, 0, 1024, 10},
        {"Video-Thd-Auto 1000", 34, 1000, 1024, 950},
        {"RS-232-Mode 5", 36, 5, 1024, 0},
        {"RS-232-Baudrate 9", 38, 9, 1024, 4},
        {"Filter-Type 65", 40, 65, 1024, 2},
        {"Filter-Type 64 kept", 40, 64, 1024, 64},
        {"Analog-Zoom-Mode not repaired", 42, 500, 1024, 500},
        {"Int-Trigger-Mode 3", 44, 3, 1024, 0},
        {"Trigger-Pixel above pixels", 46, 2000, 1024, 1024},
        {"Output-Mode 2", 48, 2, 1024, 0},
        {"Exposure-Time 12000", 50, 12000, 1024, 10000},
        {"Tolerance-Mode 61", 52, 61, 1024, 0},
        {"Tolerance-Mode 60 kept", 52, 60, 1024, 60},
        {"LED-Source 9", 54, 9, 1024, 3},
    };
    for (const auto &c : kCases) QTest::newRow(c.name) << c.offset << c.value << c.pixels << c.expected;
}

// One field out of range: that field is repaired, every other byte stays.
void TstPsetRules::repair()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(int, pixels);
    QFETCH(int, expected);

    ParaSet p = DefaultParaSet();
    p.EvalEnd = 256;  // valid for every pixel count used here
    SetField16(&p, offset, (uint16_t)value);
    // Copied after the bad value is written but before the repair. Patching only the expected word
    // into this copy then gives the full record the repair should leave, so the memcmp catches a
    // side effect on any other field.
    ParaSet before = p;
    RepairParaSet(&p, (short)pixels);
    QCOMPARE((int)Field16(p, offset), expected);
    SetField16(&before, offset, (uint16_t)expected);
    QVERIFY(memcmp(&before, &p, sizeof p) == 0);
}

// The defaults must pass through the repair untouched for 1024 pixels. That includes the boundary
// case of an evaluation end of 1024, which equals the pixel count.
void TstPsetRules::repairKeepsValidRecord()
{
    ParaSet p = DefaultParaSet();
    p.umSlope = 0xFFFFFFFFu;  // the slope is never repaired
    const ParaSet before = p;
    RepairParaSet(&p, 1024);
    QVERIFY(memcmp(&before, &p, sizeof p) == 0);
}

// A pixel count read as a negative 16-bit number puts every pixel field above it.
void TstPsetRules::repairComparesSignedPixelCount()
{
    ParaSet p = DefaultParaSet();
    // The default start is already 1, the same as the repaired value, so 5 is used to make the
    // repair visible.
    p.EvalBegin = 5;
    // As a 16-bit signed number 40000 is -25536, so even a trigger pixel of 0 counts as too large.
    // Fields clamped to the pixel count receive -25536 stored as unsigned, which is 40000 again.
    // The lower tolerance stays at 100 because it is not compared with the pixel count.
    RepairParaSet(&p, (short)40000);
    QCOMPARE((int)p.EvalBegin, 1);
    QCOMPARE((int)p.EvalEnd, 40000);
    QCOMPARE((int)p.UpperTolerance, 40000);
    QCOMPARE((int)p.TriggerPixel, 40000);
    QCOMPARE((int)p.LowerTolerance, 100);
}

void TstPsetRules::exposureToField_data()
{
    // The milliseconds are rounded to tenths first and then stored as thousandths: 1.26 becomes
    // 1.3 and so 1300. The field has 16 bits, so 70.0 ms gives 70000 - 65536 = 4464; the
    // conversion does not clamp.
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("field");
    QTest::newRow("1.26 ms") << 1.26 << 1300;
    QTest::newRow("10.0 ms") << 10.0 << 10000;
    QTest::newRow("0.0 ms") << 0.0 << 0;
    QTest::newRow("0.04 ms rounds down") << 0.04 << 0;
    QTest::newRow("0.05 ms rounds up") << 0.05 << 100;
    QTest::newRow("65.5 ms") << 65.5 << 65500;
    QTest::newRow("70.0 ms wraps to low 16 bits") << 70.0 << 4464;
}

void TstPsetRules::exposureToField()
{
    QFETCH(double, ms);
    QFETCH(int, field);
    QCOMPARE((int)ExposureMsToField(ms), field);
}

void TstPsetRules::exposureLimits_data()
{
    // Mode 1 halves the minimum time (1.4 gives 0.7) and mode 2 quarters it (1.4 gives 0.35);
    // other modes tested use it unchanged. The two minimum columns differ only in mode 2, where
    // the record limit is 0.4 and not 0.35. The shown value is the exposure raised to the record
    // minimum, with 0.75 shown as 0.7.
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("minItime");
    QTest::addColumn<double>("exposure");
    QTest::addColumn<double>("dragMinimum");
    QTest::addColumn<double>("recordMinimum");
    QTest::addColumn<double>("shown");
    QTest::newRow("double speed below") << 1 << 1.4 << 0.5 << 0.7 << 0.7 << 0.7;
    QTest::newRow("double speed shown rounds down") << 1 << 1.5 << 0.5 << 0.75 << 0.75 << 0.7;
    QTest::newRow("double speed above") << 1 << 1.4 << 2.0 << 0.7 << 0.7 << 2.0;
    QTest::newRow("mode 2 record uses 0.4") << 2 << 1.4 << 0.2 << 0.35 << 0.4 << 0.4;
    QTest::newRow("mode 2 above") << 2 << 1.4 << 3.0 << 0.35 << 0.4 << 3.0;
    QTest::newRow("normal below") << 0 << 1.4 << 1.0 << 1.4 << 1.4 << 1.4;
    QTest::newRow("unknown mode as normal") << 7 << 1.4 << 1.0 << 1.4 << 1.4 << 1.4;
}

void TstPsetRules::exposureLimits()
{
    QFETCH(int, mode);
    QFETCH(double, minItime);
    QFETCH(double, exposure);
    QFETCH(double, dragMinimum);
    QFETCH(double, recordMinimum);
    QFETCH(double, shown);
    // The doubles are compared with QCOMPARE's relative tolerance, so quotients such as 1.4 / 4
    // need not match to the last bit.
    QCOMPARE(ExposureMinimumMs(mode, minItime), dragMinimum);
    const ExposureLimit l = RecordExposureLimit(mode, minItime, exposure);
    QCOMPARE(l.minimum, recordMinimum);
    QCOMPARE(l.shown, shown);
}

void TstPsetRules::fieldLimits()
{
    // A tolerance may equal the teach value, but one above it drops to one less than the teach
    // value: with teach 512, 512 stays while 513 and 600 both become 511.
    const struct {
        int value, teach, pixels, upper, lower;
    } kTolerances[] = {
        {600, 512, 1024, 511, 511},
        {400, 512, 1024, 400, 400},
        {512, 512, 1024, 512, 512},
        {513, 512, 1024, 511, 511},
    };
    for (const auto &c : kTolerances) {
        QCOMPARE(LimitUpperTolerance(c.value, c.teach, c.pixels), c.upper);
        QCOMPARE(LimitLowerTolerance(c.value, c.teach), c.lower);
    }
    // The teach value follows the same pattern at the top: 1024 of 1024 pixels is kept, but 1025
    // becomes 1023. At the bottom, 0 is raised to 1.
    const struct {
        int typed, pixels, shown;
    } kTeach[] = {{0, 1024, 1}, {5000, 1024, 1023}, {1024, 1024, 1024}, {1025, 1024, 1023}, {1, 1024, 1}};
    for (const auto &c : kTeach) QCOMPARE(LimitTeachValue(c.typed, c.pixels), c.shown);

    // The switch point lies just above 500: 501 turns the power fully on, 500 turns it off.
    QCOMPARE(OnOffPower(600), 1000);
    QCOMPARE(OnOffPower(501), 1000);
    QCOMPARE(OnOffPower(500), 0);
    // The default slope of 2048000 corresponds to 0.125 mm per pixel, so 35 pixels give 4.375 mm.
    QCOMPARE(PixelsToMm(2048000, 35), 35 * 0.125);
}

void TstPsetRules::resolutionLine_data()
{
    QTest::addColumn<int>("hwType");
    // The list index is the mode. Mode 3 repeats mode 0 and mode 2 doubles it, but mode 1 is not
    // always one and a half times mode 0: for 472687 it is 20, where 14 * 1.5 would be 21. Keep
    // the numbers literal instead of computing them.
    QTest::addColumn<QList<int>>("um");  // modes 0, 1, 2, 3
    QTest::newRow("472604") << 472604 << QList<int>{10, 15, 20, 10};
    QTest::newRow("472651") << 472651 << QList<int>{10, 15, 20, 10};
    QTest::newRow("472687") << 472687 << QList<int>{14, 20, 28, 14};
    QTest::newRow("472713") << 472713 << QList<int>{20, 30, 40, 20};
    QTest::newRow("472742") << 472742 << QList<int>{20, 30, 40, 20};
    QTest::newRow("472768") << 472768 << QList<int>{30, 45, 60, 30};
    QTest::newRow("472795") << 472795 << QList<int>{30, 45, 60, 30};
    QTest::newRow("472829") << 472829 << QList<int>{40, 60, 80, 40};
    QTest::newRow("472856") << 472856 << QList<int>{40, 60, 80, 40};
}

void TstPsetRules::resolutionLine()
{
    QFETCH(int, hwType);
    QFETCH(QList<int>, um);
    for (int mode = 0; mode < 4; mode++) {
        QCOMPARE(ResolutionMicrometres(hwType, mode), um[mode]);
        char line[80];
        QCOMPARE(FormatResolutionLine(hwType, mode, line, sizeof line), 1);
        // The micro sign is the single Latin-1 byte B5, not a UTF-8 pair, so the comparison is
        // made on bytes. The hex escape ends before "m" because m is not a hex digit.
        QCOMPARE(QByteArray(line), "resolution\t\t\t\t= +/- " + QByteArray::number(um[mode]) + "\xb5m");
    }
}

// An unknown type yields 0 from both functions, and the caller's buffer must keep its old text, so
// the return value tells whether the line was written.
void TstPsetRules::unknownHardwareLeavesLine()
{
    char line[80] = "unchanged";
    QCOMPARE(ResolutionMicrometres(472917, 0), 0);
    QCOMPARE(FormatResolutionLine(472917, 1, line, sizeof line), 0);
    QCOMPARE(QByteArray(line), QByteArray("unchanged"));
}

void TstPsetRules::dynThreshold()
{
    short video[256] = {};
    video[0] = 100;
    video[1] = -100;
    video[2] = 1023;
    video[255] = 1;
    unsigned short out[256];
    // Fills the output with a pattern so that an entry the function skips reads as 0xABAB and not
    // by chance as the expected 0.
    memset(out, 0xAB, sizeof out);
    // Each entry is the video value times 50 percent, with the fraction dropped: 1023 gives 511.5
    // and so 511, and 1 gives 0. Index 255 proves that the last entry is written too. The -50 at
    // index 1 is stored as 65486.
    FillDynThreshold(out, video, 50);
    QCOMPARE((int)out[0], 50);
    QCOMPARE((int)out[1], (int)(unsigned short)-50);  // truncated toward zero, then 16 bits
    QCOMPARE((int)out[2], 511);
    QCOMPARE((int)out[3], 0);
    QCOMPARE((int)out[255], 0);
}

// The table the tool uses without the panels holds exactly the texts of the
// panel file's lists (item values from "itemValues", else the positions).
void TstPsetRules::listTextsAreThePanelsLists()
{
    // Maps the parameter key used by ParaListText to the object name of the combo box in the panel
    // file. A new list parameter needs an entry here to be compared at all.
    const QMap<QString, QString> ringOfKey = {
        {"Power-Mode", "PARA2_RING_POWERMODE"}, {"Background-Mode", "PARA2_RING_BGMODE"},
        {"Polarity", "PARA1_RING_POLARITY"},    {"Eval-Mode", "PARA1_RING_EVALMODE"},
        {"Average", "PARA1_RING_AVERAGE"},      {"Ext-Trigger-Mode", "PARA3_RING_TRIGMODE"},
        {"Analog-Mode", "PARA1_RING_ANAMODE"},  {"CCD-OP-Mode", "PARA3_RING_CCDMODE"},
        {"Hardware-Mode", "PARA3_RING_HARDWARE"}, {"Video-Thd-Mode", "PARA2_RING_VTHDMODE"},
        {"RS-232-Mode", "REC_RING_RS232MODE"},  {"RS-232-Baudrate", "CONN_RING_BAUD"},
        {"Filter-Type", "PARA2_RING_FILTER"},   {"Analog-Zoom-Mode", "PARA1_RING_ZOOMMODE"},
        {"Int-Trigger-Mode", "PARA3_RING_INTTRIG"}, {"Tolerance-Mode", "PARA1_RING_TOLMODE"},
        {"LED-Source", "PARA2_RING_LEDSOURCE"},
    };
    QFile ui(QStringLiteral(LCX_SOURCE_DIR "/resources/panel1.ui"));
    QVERIFY(ui.open(QIODevice::ReadOnly));
    QXmlStreamReader x(&ui);
    // Combo box name to its items, each a pair of stored value and displayed text, in file order.
    QMap<QString, QList<QPair<unsigned long, QString>>> lists;
    QString ring, property, values;
    QStringList texts;
    // depth counts the open XML elements; ringDepth is the depth of the combo box being read, or
    // -1 outside one. Strings of other widgets are ignored through it.
    int depth = 0, ringDepth = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            depth++;
            if (x.name() == u"widget" && x.attributes().value("class") == u"QComboBox") {
                ring = x.attributes().value("name").toString();
                ringDepth = depth;
                values.clear();
                texts.clear();
            } else if (ringDepth > 0 && x.name() == u"property") {
                property = x.attributes().value("name").toString();
            } else if (ringDepth > 0 && x.name() == u"string") {
                const QString t = x.readElementText();
                // readElementText consumes the closing tag as well, so the end-element branch
                // never sees it and the count must be lowered here. Afterwards depth is that of
                // the enclosing property.
                depth--;
                if (property == "itemValues") values = t;
                // A property of the box itself lies at ringDepth + 1, one of an item at ringDepth
                // + 2. The test therefore accepts item texts only.
                if (property == "text" && depth > ringDepth + 1) texts << t;
            }
        } else if (x.isEndElement()) {
            // Compared before depth is lowered, so an end tag has the same depth as its start tag.
            // The items are built only here because the values and texts may come in either order.
            if (depth == ringDepth) {
                QList<QPair<unsigned long, QString>> items;
                const QStringList v = values.split(',', Qt::SkipEmptyParts);
                // Values and texts are paired by position. An item beyond the end of the value
                // list, or any item when there is no list, takes its index as value.
                for (int i = 0; i < texts.size(); i++) items.append({i < v.size() ? v[i].toULong() : (unsigned long)i, texts[i]});
                lists[ring] = items;
                ringDepth = -1;
            }
            depth--;
        }
    }
    // atEnd() is also true after a parse error, so without this check a broken file would pass as
    // a short one.
    QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
    for (auto it = ringOfKey.begin(); it != ringOfKey.end(); ++it) {
        const QByteArray key = it.key().toLatin1();
        const auto items = lists.value(it.value());
        // An empty list would let the loop below pass without comparing anything, for example
        // after a box was renamed in the panel file.
        QVERIFY2(!items.isEmpty(), qPrintable(it.value()));
        for (const auto &item : items) {
            const char *t = ParaListText(key.constData(), item.first);
            // The pointer is tested first because an unknown value returns null. The table's texts
            // are Latin-1 and are converted before the comparison with the Unicode text from the
            // XML.
            QVERIFY2(t && QString::fromLatin1(t) == item.second,
                     qPrintable(it.key() + " " + QString::number(item.first) + ": " + (t ? t : "none")));
        }
        // A value the list lacks has no text.
        unsigned long missing = 0;
        while (std::any_of(items.begin(), items.end(), [&](const auto &i) { return i.first == missing; })) missing++;
        // missing is the smallest value the list does not use: 3 for the values 0, 1, 2, or 0 for
        // a list that starts at 1.
        QCOMPARE(ParaListText(key.constData(), missing), (const char *)nullptr);
    }
    // The switch of the analog output and the example rows of a report.
    QCOMPARE(QByteArray(ParaListText("Output-Mode", 1)), QByteArray("4-20mA"));
    QCOMPARE(QByteArray(ParaListText("Output-Mode", 0)), QByteArray("0-10V"));
    // A plain numeric field and an unknown key both give null, so a caller must check the result
    // before using it as a string.
    QCOMPARE(ParaListText("Exposure-Time", 5000), (const char *)nullptr);
    QCOMPARE(ParaListText("no such key", 0), (const char *)nullptr);
}

// The rules need no event loop or window, so the test runs without an application object. The moc
// include below is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TstPsetRules)
#include "tst_pset_rules.moc"
