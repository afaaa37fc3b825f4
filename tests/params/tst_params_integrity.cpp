// Write only what the user changed, checked as properties over generated
// parameter sets with the whole program against the simulator: showing a
// set and reading it back is the identity, GET -> SEND and GET -> file ->
// load -> SEND leave the sensor's set byte for byte, one edit changes its
// field (and the fields tied to it) and nothing else. Also: values a list
// does not offer, a short parameter reply, switches changed through the
// accessibility toggle action, a teach press released beside the button.
// Sets in the triggered output mode have the sensor send frames unasked.
//
// The generator's seed is printed; LCX_TEST_SEED=<n> replays a run.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <random>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "params_util.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace params_test;

namespace {

const int kPixels = 1024;  // the simulator's line sensor

// Field names by byte offset, for messages that say which field changed.
const char *const kFieldNames[] = {
    "Power", "Power-Mode", "Background-Mode", "Polarity", "Eval-Mode", "Eval-Begin", "Eval-End",
    "Teach-Value", "Upper-Tolerance", "Lower-Tolerance", "Average", "Ext-Trigger-Mode", "Analog-Mode",
    "CCD-OP-Mode", "Hardware-Mode", "Video-Thd-Mode", "Video-Thd-Fix", "Video-Thd-Auto", "RS-232-Mode",
    "RS-232-Baudrate", "Filter-Type", "Analog-Zoom-Mode", "Int-Trigger-Mode", "Trigger-Pixel",
    "Output-Mode", "Exposure-Time", "Tolerance-Mode", "LED-Source", "um-Slope"};

QString Diff(const ParaSet &want, const ParaSet &got)
{
    const auto a = ToBytes(want), b = ToBytes(got);
    QStringList out;
    for (int f = 0; f < 29; f++) {
        const int off = 2 * f, len = f == 28 ? 4 : 2;
        if (memcmp(a.data() + off, b.data() + off, len) == 0) continue;
        uint32_t va = 0, vb = 0;
        memcpy(&va, a.data() + off, len);
        memcpy(&vb, b.data() + off, len);
        out << QString("%1: %2 -> %3").arg(kFieldNames[f]).arg(va).arg(vb);
    }
    return out.join("; ");
}

#define COMPARE_SET(got, want, what)                                                                    \
    do {                                                                                                \
        const ParaSet g_ = (got), w_ = (want);                                                          \
        if (!Same(g_, w_)) QFAIL(qPrintable(QString("%1: %2").arg(what, Diff(w_, g_))));                \
    } while (0)

quint32 Seed()
{
    static const quint32 seed = [] {
        bool ok = false;
        const quint32 s = qEnvironmentVariable("LCX_TEST_SEED").toUInt(&ok);
        const quint32 v = ok ? s : quint32(std::random_device{}());
        qInfo("generator seed %u (replay with LCX_TEST_SEED=%u)", v, v);
        return v;
    }();
    return seed;
}

// Values over a field's whole valid range, with its edges and their
// neighbours drawn often.
class Gen {
public:
    explicit Gen(quint32 seed) : rng_(seed) {}
    uint32_t In(uint32_t lo, uint32_t hi)
    {
        switch (std::uniform_int_distribution<int>(0, 9)(rng_)) {
        case 0: return lo;
        case 1: return hi;
        case 2: return lo < hi ? lo + 1 : lo;
        case 3: return lo < hi ? hi - 1 : hi;
        default: return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_);
        }
    }

private:
    std::mt19937 rng_;
};

// A set that the program's repairs leave as it is (the bounds of the
// sensor's parameter table, for a 1024-pixel sensor).
ParaSet ValidRecord(Gen &g)
{
    ParaSet p;
    p.Power = g.In(0, 1000);
    p.PowerMode = g.In(0, 2);
    p.BackgroundMode = g.In(0, 1);
    p.Polarity = g.In(0, 1);
    p.EvalMode = g.In(0, 4);
    p.EvalBegin = g.In(0, kPixels);
    p.EvalEnd = g.In(1, kPixels);
    p.TeachValue = g.In(0, 65535);
    p.UpperTolerance = g.In(1, kPixels);
    p.LowerTolerance = g.In(1, 65535);
    p.Average = g.In(0, 256);
    p.ExtTriggerMode = g.In(0, 5);
    p.AnalogMode = g.In(0, 7);
    p.CCDOPMode = g.In(0, 65535);
    p.HardwareMode = g.In(0, 3);
    p.VideoThdMode = g.In(0, 1);
    p.VideoThdFix = g.In(10, 950);
    p.VideoThdAuto = g.In(10, 950);
    p.RS232Mode = g.In(0, 4);
    p.RS232Baudrate = g.In(0, 4);
    p.FilterType = g.In(0, 64);
    p.AnalogZoomMode = g.In(0, 65535);
    p.IntTriggerMode = g.In(0, 2);
    p.TriggerPixel = g.In(0, kPixels);
    p.OutputMode = g.In(0, 1);
    p.ExposureTime = g.In(0, 10000);
    p.ToleranceMode = g.In(0, 60);
    p.LEDSource = g.In(0, 3);
    p.umSlope = g.In(0, 0xFFFFFFFFu);
    return p;
}

void SelectTarget(int radio)
{
    if (IntOf(radio) == 0) Click(radio);
    QCOMPARE(IntOf(radio), 1);
}

QString RingText(int control)
{
    auto *combo = qobject_cast<QComboBox *>(W(control));
    return combo ? combo->currentText() : QString();
}

void Toggle(int control)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(W(control));
    QVERIFY(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTest::qWait(10);
}

}  // namespace

class TstParamsIntegrity : public QObject {
    Q_OBJECT
    QString Path(const char *name) const { return ProgramDir() + "/" + name; }

    // GET with the RAM target: the set the simulator holds is shown (in
    // AUTO threshold mode the stored curve is read after it).
    static void GetFromRam(const ParaSet &sensor)
    {
        SetSimRam(sensor);
        Click(PANEL_BTN_GET);
        const QString status = StatusLine();
        QVERIFY2(status == "Parameter-frame received! - Line Ok!" || status == "Transmission successful  - Line Ok!",
                 qPrintable(status));
    }

private slots:
    void initTestCase()
    {
        Seed();
        // A generated set with RS-232-Mode 1 puts the simulator into its
        // triggered output mode: a frame every millisecond, sent unasked
        // between and during the exchanges.
        QVERIFY(Start({"--motion", "static", "--trigger-ms", "1"}));
        QCOMPARE(err_flag, 0);
        QCOMPARE(hwinfo.pixelCount, (short)kPixels);
        // No measurement yet: the sensor's own tolerance (which the
        // automatic tolerance modes show and send) is not set.
        QCOMPARE((int)raw.tolPix, 0);
    }
    void init()
    {
        sim()->clearFaults();
        Popups().log.clear();
        SelectTarget(PANEL_RBT_RAM);
    }
    void cleanupTestCase() { Finish(); }

    // The mapping alone, over many sets: shown, then read back unchanged.
    void showThenReadIsIdentity()
    {
        Gen g(Seed());
        for (int i = 0; i < 1500; i++) {
            const ParaSet want = ValidRecord(g);
            pset = want;
            SetPanelValues();
            COMPARE_SET(pset, want, QString("repairs changed generated set %1").arg(i));
            GetPanelValues();
            COMPARE_SET(pset, want, QString("set %1 shown and read back").arg(i));
        }
    }

    // Against the simulator: GET then SEND with no edit writes what was read.
    void getSendWritesWhatWasRead_data()
    {
        QTest::addColumn<int>("radio");
        QTest::newRow("RAM") << (int)PANEL_RBT_RAM;
        QTest::newRow("EEPROM") << (int)PANEL_RBT_EEPROM;
    }
    void getSendWritesWhatWasRead()
    {
        QFETCH(int, radio);
        SelectTarget(radio);
        const bool eeprom = radio == PANEL_RBT_EEPROM;
        const uint8_t writeOrder = eeprom ? ORD_WRITE_PARA_EE : ORD_WRITE_PARA_RAM;
        Gen g(Seed() + (eeprom ? 2 : 1));
        for (int i = 0; i < 200; i++) {
            const ParaSet want = ValidRecord(g);
            eeprom ? SetSimEeprom(want) : SetSimRam(want);
            Click(PANEL_BTN_GET);
            // Something else in the sensor, so that only the SEND can bring the set back.
            ParaSet other = want;
            other.Power ^= 1;
            eeprom ? SetSimEeprom(other) : SetSimRam(other);
            const uint64_t writes = sim()->framesReceived(writeOrder);
            Click(PANEL_BTN_SEND);
            QCOMPARE(sim()->framesReceived(writeOrder), writes + 1);
            COMPARE_SET(eeprom ? SimEeprom() : SimRam(), want, QString("GET -> SEND of set %1").arg(i));
        }
    }

    // GET -> save to a parameter file -> load it -> SEND: the sensor's set is unchanged.
    void fileRoundTripWritesWhatWasRead()
    {
        Gen g(Seed() + 3);
        const QString file = Path("roundtrip.ini");
        for (int i = 0; i < 40; i++) {
            const ParaSet want = ValidRecord(g);
            SelectTarget(PANEL_RBT_RAM);
            GetFromRam(want);
            if (QTest::currentTestFailed()) return;
            SelectTarget(PANEL_RBT_FILE);
            Popups().files = QStringList{file};
            Popups().confirm = {1};
            Click(PANEL_BTN_SEND);
            QCOMPARE(StatusLine(), QString("Parameter saved to file!"));

            SetSimRam(DefaultParaSet());
            pset = DefaultParaSet();
            SetPanelValues();
            Popups().files = QStringList{file};
            Click(PANEL_BTN_GET);
            QCOMPARE(StatusLine(), QString("Parameter read from file!"));
            SelectTarget(PANEL_RBT_RAM);
            Click(PANEL_BTN_SEND);
            COMPARE_SET(SimRam(), want, QString("file round trip of set %1").arg(i));
        }
    }

    // One edit by the user changes its field and the fields the program ties
    // to it, nothing else; every other value keeps what the sensor had, also
    // where a control cannot show it exactly.
    void oneEditChangesOneField_data()
    {
        QTest::addColumn<int>("edit");
        const char *names[] = {"TEACH-VALUE typed",       "AVERAGE chosen",          "RS-232-MODE chosen",
                               "TOLERANCE-HIGH typed",    "E-BEG typed",             "ANALOG-OUT-MODE clicked",
                               "CCD-OPERATION-MODE chosen", "VIDEO-THD-MODE to AUTO", "EXPOSURE one key step",
                               "POWER one key step",      "LED 1 -> 3 (ON/OFF)",     "LED 3 -> 1 (shows what 3 hid)"};
        for (int i = 0; i < (int)(sizeof names / sizeof names[0]); i++) QTest::newRow(names[i]) << i;
    }
    void oneEditChangesOneField()
    {
        QFETCH(int, edit);
        Gen g(Seed() + 100 + edit);
        for (int round = 0; round < 6; round++) {
            ParaSet base = ValidRecord(g);
            // Conditions under which the edited control is live.
            base.ToleranceMode = 0;
            base.HardwareMode = 0;
            base.TeachValue = 512;
            base.EvalEnd = 1000;
            base.LEDSource = edit == 11 ? 3 : 1;
            if (edit == 8 || edit == 9 || edit == 11) base.PowerMode = 0;  // no slider dimmed by a DYN mode
            base.VideoThdMode = edit == 7 ? 0 : base.VideoThdMode;
            base.CCDOPMode = 0;
            base.ExposureTime = 2345;  // 2.3 ms on a slider of 0.1 ms steps
            base.Power = edit == 11 ? 600 : 500;
            ParaSet want = base;
            GetFromRam(base);
            if (QTest::currentTestFailed()) return;

            switch (edit) {
            case 0: ShowPageOf(PARA1_NUM_TEACH); Type(PARA1_NUM_TEACH, "700"); want.TeachValue = 700; break;
            case 1: ShowPageOf(PARA1_RING_AVERAGE); Choose(PARA1_RING_AVERAGE, 16); want.Average = 16; break;
            case 2: ShowPageOf(REC_RING_RS232MODE); Choose(REC_RING_RS232MODE, 2); want.RS232Mode = 2; break;
            case 3: ShowPageOf(PARA1_NUM_TOLHIGH); Type(PARA1_NUM_TOLHIGH, "50"); want.UpperTolerance = 50; break;
            case 4: Type(PANEL_NUM_EBEG, "20"); want.EvalBegin = 20; break;
            case 5:
                ShowPageOf(PARA1_BINSW_OUTMODE);
                Click(PARA1_BINSW_OUTMODE);
                want.OutputMode = base.OutputMode ? 0 : 1;
                break;
            case 6: ShowPageOf(PARA3_RING_CCDMODE); Choose(PARA3_RING_CCDMODE, 1); want.CCDOPMode = 1; break;
            case 7: ShowPageOf(PARA2_RING_VTHDMODE); Choose(PARA2_RING_VTHDMODE, 1); want.VideoThdMode = 1; break;
            case 8: {
                ShowPageOf(PARA2_SLIDE_EXPOSURE);
                auto *sl = qobject_cast<QSlider *>(W(PARA2_SLIDE_EXPOSURE));
                sl->setFocus();
                QTest::keyClick(sl, Qt::Key_Right);
                want.ExposureTime = 2400;
                break;
            }
            case 9: {
                ShowPageOf(PARA2_SLIDE_POWER);
                auto *sl = qobject_cast<QSlider *>(W(PARA2_SLIDE_POWER));
                sl->setFocus();
                QTest::keyClick(sl, Qt::Key_Right);
                want.Power = 501;
                break;
            }
            case 10:
                ShowPageOf(PARA2_RING_LEDSOURCE);
                Choose(PARA2_RING_LEDSOURCE, 3);
                // The source only switches: no background compensation, the
                // power-mode list starts again at STATIC.
                want.LEDSource = 3;
                want.BackgroundMode = 0;
                want.PowerMode = 0;
                QCOMPARE(IntOf(PARA2_RING_BGMODE), 0);
                QCOMPARE(RingText(PARA2_RING_POWERMODE), QString("STATIC"));
                break;
            case 11:
                ShowPageOf(PARA2_RING_LEDSOURCE);
                QCOMPARE(IntOf(PARA2_SLIDE_POWER), 1000);  // 600 shown as on
                Choose(PARA2_RING_LEDSOURCE, 1);
                // What the on/off source showed as 0 or as on is the record's value again.
                QCOMPARE(IntOf(PARA2_SLIDE_POWER), 600);
                QCOMPARE(IntOf(PARA2_RING_BGMODE), (int)base.BackgroundMode);
                want.LEDSource = 1;
                want.PowerMode = 0;
                break;
            }
            Click(PANEL_BTN_SEND);
            COMPARE_SET(SimRam(), want, QString("round %1").arg(round));
        }
    }

    // A value a list does not offer is shown as what it is and written back
    // unchanged; another item chosen by the user replaces it.
    void valuesListsDoNotOffer_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("field");  // index into the set's 16-bit words
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("chosen");
        QTest::newRow("RS-232-Mode 4") << (int)REC_RING_RS232MODE << 18 << 4 << 1;
        QTest::newRow("Average 3") << (int)PARA1_RING_AVERAGE << 10 << 3 << 8;
        QTest::newRow("Filter-Type 5") << (int)PARA2_RING_FILTER << 20 << 5 << 2;
        QTest::newRow("Analog-Zoom-Mode 9") << (int)PARA1_RING_ZOOMMODE << 21 << 9 << 1;
        QTest::newRow("CCD-OP-Mode 7") << (int)PARA3_RING_CCDMODE << 13 << 7 << 0;
        QTest::newRow("Power-Mode 1 with LED 3") << (int)PARA2_RING_POWERMODE << 1 << 1 << 2;
    }
    void valuesListsDoNotOffer()
    {
        QFETCH(int, control);
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(int, chosen);
        ParaSet base = DefaultParaSet();
        base.LEDSource = 3;
        auto words = ToBytes(base);
        words[2 * field] = uint8_t(value);
        words[2 * field + 1] = 0;
        const ParaSet sensor = ToParaSet(words);
        GetFromRam(sensor);
        QCOMPARE(RingText(control), QString("%1 (set in sensor)").arg(value));
        QCOMPARE(IntOf(control), value);
        Click(PANEL_BTN_SEND);
        COMPARE_SET(SimRam(), sensor, "unchanged");

        ShowPageOf(control);
        Choose(control, chosen);
        QCOMPARE(IntOf(control), chosen);
        Click(PANEL_BTN_SEND);
        ParaSet want = sensor;
        words = ToBytes(want);
        words[2 * field] = uint8_t(chosen);
        COMPARE_SET(SimRam(), ToParaSet(words), "chosen");

        // The next set the list does offer: the extra item goes.
        GetFromRam(DefaultParaSet());
        auto *combo = qobject_cast<QComboBox *>(W(control));
        for (int i = 0; i < combo->count(); i++) QVERIFY(!combo->itemText(i).contains("set in sensor"));
    }

    // A reply with fewer than 60 data bytes is no parameter set: nothing is
    // taken, the status says so, a following SEND writes the set as it was.
    void shortParameterReplyIsAFailedGet()
    {
        ParaSet shown = DefaultParaSet();
        shown.TeachValue = 333;
        shown.Average = 4;
        GetFromRam(shown);
        const ParaSet before = pset;

        QVERIFY(RestartSim({"--motion", "static", "--param-length", "59"}));
        ConnectToSim();
        ParaSet sensor = DefaultParaSet();
        sensor.TeachValue = 900;
        SetSimRam(sensor);
        Click(PANEL_BTN_GET);
        QCOMPARE(StatusLine(), QString("Parameter-frame incomplete - not taken!"));
        COMPARE_SET(pset, before, "record after a short reply");
        QCOMPARE(IntOf(PARA1_NUM_TEACH), 333);
        Click(PANEL_BTN_SEND);
        COMPARE_SET(SimRam(), before, "SEND after a short reply");

        QVERIFY(RestartSim({"--motion", "static"}));
        ConnectToSim();
        QCOMPARE(err_flag, 0);
    }

    // The target boxes and the other switches react to their state, however
    // it changed: here the accessibility toggle action, which does not click.
    void switchesFollowTheAccessibilityToggle()
    {
        Toggle(PANEL_RBT_EEPROM);
        QCOMPARE(IntOf(PANEL_RBT_EEPROM), 1);
        QCOMPARE(IntOf(PANEL_RBT_RAM), 0);
        QCOMPARE(target, EEPROM);
        const uint64_t ram = sim()->framesReceived(ORD_WRITE_PARA_RAM);
        const uint64_t ee = sim()->framesReceived(ORD_WRITE_PARA_EE);
        Click(PANEL_BTN_SEND);
        QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_EE), ee + 1);
        QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_RAM), ram);

        // EEPROM switched off the same way falls back to RAM.
        Toggle(PANEL_RBT_EEPROM);
        QCOMPARE(IntOf(PANEL_RBT_RAM), 1);
        QCOMPARE(target, RAM);

        // The millimetre switch changes the display mode the same way.
        const int mm = mm_flag;
        Toggle(PANEL_MMSWITCH);
        QCOMPARE(mm_flag, mm ? 0 : 1);
        Toggle(PANEL_MMSWITCH);
        QCOMPARE(mm_flag, mm);
    }

    // A press on TEACH released beside the button teaches nothing, neither
    // now nor in the next RUN.
    void abortedTeachPressLeavesNothingPending()
    {
        ShowPageOf(PARA1_BTN_TEACH);
        QWidget *teach = W(PARA1_BTN_TEACH);
        const uint64_t teaches = sim()->framesReceived(ORD_TEACH);
        QTest::mousePress(teach, Qt::LeftButton, {}, teach->rect().center());
        QTest::mouseRelease(teach, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(teach_flag, 0);

        QTimer::singleShot(400, [] { Click(PANEL_BTN_STOP); });
        Click(PANEL_BTN_RUN);
        QTRY_COMPARE_WITH_TIMEOUT(stop_flag, 1, 10000);
        QVERIFY(sim()->framesReceived(ORD_RAW) > 0);
        QCOMPARE(sim()->framesReceived(ORD_TEACH), teaches);
    }
};

QTEST_MAIN(TstParamsIntegrity)
#include "tst_params_integrity.moc"
