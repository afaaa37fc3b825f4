// Parameter transfer with the whole program against the simulator: the
// handshake's read, GET and SEND with RAM and EEPROM, repairs and the
// controls after a GET, the file target through the dialogs, the AUTO
// threshold curve, SAVE V-THD, TEACH, requests raised while not idle, and
// requests refused while another exchange waits for its reply.
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <cstring>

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

// Builds the record most tests load into the simulator: DefaultParaSet with many fields changed,
// so a control or field that was not transferred shows up as a difference. The caller picks the
// teach value, so two copies can be told apart, for example 300 in RAM and 400 in EEPROM. Fields
// not set here keep their defaults; the tests below rely on VideoThdAuto being 70 and on the
// threshold mode being FIXED.
ParaSet SampleRecord(uint16_t teach)
{
    ParaSet p = DefaultParaSet();
    p.TeachValue = teach;
    p.UpperTolerance = 40;
    p.LowerTolerance = 30;
    p.EvalBegin = 10;
    p.EvalEnd = 1000;
    p.EvalMode = 2;
    p.Average = 8;
    p.ExposureTime = 2500;
    p.Power = 700;
    p.LEDSource = 1;
    p.PowerMode = 1;
    p.BackgroundMode = 1;
    p.ExtTriggerMode = 3;
    p.HardwareMode = 0;
    p.IntTriggerMode = 1;
    p.TriggerPixel = 77;
    p.VideoThdFix = 55;
    p.AnalogMode = 2;
    p.RS232Baudrate = 3;
    // The slope is stored as micrometres per pixel times 16384: 62.5 * 16384 = 1024000. Divided by
    // 16384000 it gives millimetres per pixel, here 0.0625, which is what YSCALE_FAC must hold.
    p.umSlope = 1024000;  // 62.5 um per pixel
    return p;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a missing file
// fails in the caller's text checks and not here.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because QVERIFY leaves the function with a plain return; that ends only this
// helper, and the calling test goes on. Old content is truncated, and the QFile destructor closes
// the file, so the bytes are on disk before the program is asked to load them.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Clicks only when the box is off: a click on EEPROM or FILE while it is on would switch it off
// and fall back to RAM. The final compare catches a click that had no effect.
void SelectTarget(int radio)
{
    if (IntOf(radio) == 0) Click(radio);
    QCOMPARE(IntOf(radio), 1);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and that order matters. The handshake
// tests look at the state left by the first connect, so they come before any GET, and the test
// that restarts the simulator with short replies comes last. The class has no data members: the
// tests share the program's globals (pset, target, the flags, the threshold arrays) and the
// simulator's two parameter sets. Frame counters run on from test to test, so the tests compare
// differences.
class TstParamsTransfer : public QObject {
    Q_OBJECT
    QString Path(const char *name) const { return ProgramDir() + "/" + name; }

private slots:
    void initTestCase();
    void init();
    void handshakeReadsRamCopy();
    void handshakeShowsCalibrationInMillimetres();
    void getFromSensor_data();
    void getFromSensor();
    void getRepairsAndDerivedStates();
    void getTimeoutKeepsRecordAndControls();
    void sendToSensor_data();
    void sendToSensor();
    void sendTakesThresholdBySliderMode();
    void sendTakesSensorToleranceInAutoToleranceModes();
    void requestsWaitForTheLoopWhenNotIdle();
    void targetRadioButtons();
    void fileSaveDialogAndConfirmation();
    void fileLoad_data();
    void fileLoad();
    void autoThresholdCurveAfterGet();
    void saveVideoThreshold_data();
    void saveVideoThreshold();
    void saveVideoThresholdDeclined();
    void teachIdleAndRequested();
    void nestedRequestsRefusedWhileBusy_data();
    void nestedRequestsRefusedWhileBusy();
    void dimmButtons();
    void failedParameterReadAtConnectIsShown();
    void cleanupTestCase();
};

// The connection made here is the one the two handshake tests inspect. If the start fails, Qt Test
// skips all the other tests.
void TstParamsTransfer::initTestCase()
{
    QVERIFY(Start({"--motion", "static"}));
    QCOMPARE(err_flag, 0);
}

// Runs before each test and before each data row. A failed check returns at once and skips the
// rest of its test, so unused faults, queued dialog answers and a changed target can be left over;
// cleared here, they cannot reach the next test.
void TstParamsTransfer::init()
{
    sim()->clearFaults();
    Popups().confirm.clear();
    Popups().files.clear();
    Popups().log.clear();
    ResetLinkState();
    SelectRamTarget();
}

void TstParamsTransfer::handshakeReadsRamCopy()
{
    // An absolute count, unlike the differences used elsewhere: the handshake has read the RAM
    // copy exactly once. A GET in any test placed before this one would break it.
    QCOMPARE(sim()->framesReceived(ORD_READ_PARA_RAM), (uint64_t)1);
    QVERIFY(Same(pset, SimRam()));
    QCOMPARE(IntOf(PARA1_NUM_TEACH), 512);
    QCOMPARE(IntOf(PANEL_NUM_EEND), 1024);
    QCOMPARE(RealOf(CAL1_NUM_SLOPE), 125.0);
}

// The calibration record's distances are micrometres; the calibration page
// shows millimetres (the simulator: 1024 pixels of 125 um, 500 mm away).
void TstParamsTransfer::handshakeShowsCalibrationInMillimetres()
{
    // The field size is the pixel count times the pitch: 1024 * 125 um = 128000 um, shown as 128
    // mm. A missing conversion would show 128000, and likewise 500000 for the distance.
    char line[256] = "";
    GetTextBoxLine(pCalib, CALIB_INFOBOX, 1, line, sizeof line);
    QCOMPARE(QByteArray(line), QByteArray(" image field-size: 128 [mm]"));
    GetTextBoxLine(pCalib, CALIB_INFOBOX, 2, line, sizeof line);
    QCOMPARE(QByteArray(line), QByteArray(" object distance:  500 [mm]"));
    double v = 0;
    GetCtrlVal(pCal2, CAL2_NUM_FIELD, &v);
    QCOMPARE(v, 128.0);
    GetCtrlVal(pCal2, CAL2_NUM_OBJDIST, &v);
    QCOMPARE(v, 500.0);
}

void TstParamsTransfer::getFromSensor_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("order");
    QTest::newRow("RAM") << (int)PANEL_RBT_RAM << (int)ORD_READ_PARA_RAM;
    QTest::newRow("EEPROM") << (int)PANEL_RBT_EEPROM << (int)ORD_READ_PARA_EE;
}

// The chosen memory's copy replaces the record and every control.
void TstParamsTransfer::getFromSensor()
{
    QFETCH(int, radio);
    QFETCH(int, order);
    // The two memories differ only in the teach value, so reading the wrong one gives 400 instead
    // of 300 or the reverse, while the fixed expectations below hold for both rows.
    SetSimRam(SampleRecord(300));
    SetSimEeprom(SampleRecord(400));
    const ParaSet expected = order == ORD_READ_PARA_RAM ? SampleRecord(300) : SampleRecord(400);
    SelectTarget(radio);
    const uint64_t before = sim()->framesReceived((uint8_t)order);

    Click(PANEL_BTN_GET);

    QCOMPARE(sim()->framesReceived((uint8_t)order), before + 1);
    QVERIFY(Same(pset, expected));
    QCOMPARE(StatusLine(), QString("Parameter-frame received! - Line Ok!"));
    QCOMPARE(IntOf(PARA1_NUM_TEACH), (int)expected.TeachValue);
    QCOMPARE(IntOf(PARA1_NUM_TOLHIGH), 40);
    QCOMPARE(IntOf(PARA1_NUM_TOLLOW), 30);
    QCOMPARE(IntOf(PARA1_RING_AVERAGE), 8);
    QCOMPARE(IntOf(PARA1_RING_EVALMODE), 2);
    QCOMPARE(IntOf(PARA1_RING_ANAMODE), 2);
    QCOMPARE(IntOf(PANEL_NUM_EBEG), 10);
    QCOMPARE(IntOf(PANEL_NUM_EEND), 1000);
    // The record holds microseconds and the slider milliseconds: 2500 becomes 2.5.
    QCOMPARE(RealOf(PARA2_SLIDE_EXPOSURE), 2.5);
    QCOMPARE(IntOf(PARA2_SLIDE_POWER), 700);
    QCOMPARE(IntOf(PARA2_RING_LEDSOURCE), 1);
    QCOMPARE(IntOf(PARA2_RING_POWERMODE), 1);
    QCOMPARE(IntOf(PARA2_RING_BGMODE), 1);
    QCOMPARE(IntOf(PARA2_SLIDE_VTHD), 55);
    QCOMPARE(IntOf(PARA3_RING_TRIGMODE), 3);
    QCOMPARE(IntOf(PARA3_NUM_TRGPIX), 77);
    QCOMPARE(IntOf(CONN_RING_BAUD), 3);
    QCOMPARE(RealOf(CAL1_NUM_SLOPE), 62.5);
    QCOMPARE(RealOf(CAL1_NUM_NEWSLOPE), 62.5);
    QCOMPARE(YSCALE_FAC, 0.0625);
    // The millimetre displays show PRECISION decimals.
    QVERIFY(Near(RealOf(PARA1_NUM_TEACH_MM), expected.TeachValue * 0.0625, 0.051));
    // 40 pixels * 0.0625 mm = 2.5 mm and 30 pixels give 1.875 mm. The display rounds, for instance
    // 1.875 to 1.9, so the margin of 0.051 is just over half a step of one decimal.
    QVERIFY(Near(RealOf(PARA1_NUM_TOLHIGH_MM), 2.5, 0.051));
    QVERIFY(Near(RealOf(PANEL_NUM_TOLLO_MM), 1.875, 0.051));
    // In FIXED mode a GET also refills the threshold array with a constant level, the record's
    // percentage of ADCMAX, here 55 percent.
    QCOMPARE(thdArray[0], (unsigned short)(ADCMAX * 55 / 100));

    // The expected text is taken from the ring's own label, so the check is that the main panel
    // repeats the ring, whatever the wording is. Index 2 is the item for the record's EvalMode 2.
    char label[256] = "";
    GetLabelFromIndex(pPara1, PARA1_RING_EVALMODE, 2, label, sizeof label);
    char shown[256] = "";
    GetCtrlVal(pPA, PANEL_EVALMODE_TEXT, shown, sizeof shown);
    QCOMPARE(QString(shown), QString(label));

    // Dependent states: DYN POWER dims POWER; internal trigger on.
    QVERIFY(Dimmed(PARA2_SLIDE_POWER));
    QVERIFY(!Dimmed(PARA2_SLIDE_EXPOSURE));
    // With LED source 1 all three power modes are on offer; the on/off source 3 in the next test
    // offers only 0 and 2.
    QCOMPARE(RingValues(PARA2_RING_POWERMODE), (QList<int>{0, 1, 2}));
    QVERIFY(!Dimmed(PARA3_NUM_TRGPIX));
    QVERIFY(Shown(PANEL_NUM_DARKPIX) && Shown(PANEL_LED_INTTRIG) && Shown(PANEL_INTTRIG_TEXT));
    QVERIFY(!Dimmed(PARA1_NUM_TOLHIGH));
    SelectTarget(PANEL_RBT_RAM);
}

// Loads values outside their ranges and checks both the repaired record and the controls that
// depend on it. Repairs come in two kinds. Some fields are clamped to the nearest limit: EvalMode
// 7 to 4, LEDSource 9 to 3, RS232Baudrate 9 to 4, ExposureTime 12000 to 10000. Others fall back to
// a fixed value: EvalEnd 0 to 256, EvalBegin 2000 to 1, FilterType 65 to 2, ToleranceMode 61 to 0.
// 65 and 61 are the first values past their limits.
void TstParamsTransfer::getRepairsAndDerivedStates()
{
    ParaSet bad = SampleRecord(500);
    bad.EvalEnd = 0;
    bad.EvalBegin = 2000;
    bad.FilterType = 65;
    bad.ToleranceMode = 61;
    bad.EvalMode = 7;
    bad.LEDSource = 9;
    bad.RS232Baudrate = 9;
    bad.ExposureTime = 12000;
    bad.Power = 600;
    bad.PowerMode = 1;
    bad.HardwareMode = 3;
    bad.RS232Mode = 1;
    bad.CCDOPMode = 0;
    bad.IntTriggerMode = 0;
    SetSimRam(bad);
    Click(PANEL_BTN_GET);

    QCOMPARE((int)pset.EvalEnd, 256);
    QCOMPARE(IntOf(PANEL_NUM_EEND), 256);
    QCOMPARE((int)pset.EvalBegin, 1);
    QCOMPARE((int)pset.FilterType, 2);
    QCOMPARE((int)pset.ToleranceMode, 0);
    QCOMPARE((int)pset.EvalMode, 4);
    QCOMPARE((int)pset.LEDSource, 3);
    QCOMPARE((int)pset.RS232Baudrate, 4);
    QCOMPARE((int)pset.ExposureTime, 10000);
    QCOMPARE(RealOf(PARA2_SLIDE_EXPOSURE), 10.0);
    // An on/off source: the slider shows full power, the record keeps 600;
    // only STATIC and DYN EXPOSE are offered and the POWER slider is usable.
    QCOMPARE((int)pset.Power, 600);
    QCOMPARE(IntOf(PARA2_SLIDE_POWER), 1000);
    // DYN POWER (the record's 1) is no choice for it: shown as an item of its own.
    QCOMPARE(RingValues(PARA2_RING_POWERMODE), (QList<int>{0, 2, 1}));
    QCOMPARE(qobject_cast<QComboBox *>(W(PARA2_RING_POWERMODE))->currentText(), QString("1 (set in sensor)"));
    QVERIFY(!Dimmed(PARA2_SLIDE_POWER));
    QVERIFY(Dimmed(PARA2_RING_BGMODE));
    QCOMPARE(IntOf(PARA2_RING_BGMODE), 0);
    // Showing 0 for the background mode is a matter of display only. The record keeps 1, so a
    // later SEND without an edit does not alter the sensor's value.
    QCOMPARE((int)pset.BackgroundMode, 1);
    // Hardware mode 3 dims the tolerances; internal trigger off hides its group.
    QVERIFY(Dimmed(PARA1_NUM_TOLHIGH) && Dimmed(PARA1_NUM_TOLLOW));
    QVERIFY(Dimmed(PARA3_NUM_TRGPIX));
    QVERIFY(!Shown(PANEL_NUM_DARKPIX) && !Shown(PANEL_LED_INTTRIG) && !Shown(PANEL_INTTRIG_TEXT));
    QVERIFY(Dimmed(REC_NUM_INTERVAL));

    // The second pass turns the dependent states round. Power 500 is the highest value checked
    // that an on/off source shows as off, where 600 was shown as on. An exposure of 500 us lies
    // below the slider's lower limit, and leaving RS232Mode 1 and HardwareMode 3 makes the
    // interval and the tolerances usable again.
    bad.Power = 500;
    bad.CCDOPMode = 1;
    bad.ExposureTime = 500;
    bad.RS232Mode = 0;
    bad.HardwareMode = 2;
    SetSimRam(bad);
    // A GET does not identify the sensor again, so the type set here lasts through the next click.
    // It is put back before the first check, so a failing check cannot leave the wrong type behind
    // for later tests.
    hwinfo.hwType = 472768;  // a type of the resolution table
    Click(PANEL_BTN_GET);
    hwinfo.hwType = 472917;
    QCOMPARE(IntOf(PARA2_SLIDE_POWER), 0);
    QCOMPARE((int)pset.Power, 500);
    // The limit is halved in this CCD mode: 1.4 / 2 = 0.7 ms. The slider shows its lowest position
    // although the sensor sent 0.5 ms.
    QCOMPARE(RealOf(PARA2_SLIDE_EXPOSURE), 0.7);  // MIN_ITIME 1.4 at double speed
    QVERIFY(!Dimmed(REC_NUM_INTERVAL));
    QVERIFY(!Dimmed(PARA1_NUM_TOLHIGH) && !Dimmed(PARA1_NUM_TOLLOW));
    char line[256] = "";
    GetTextBoxLine(pCalib, CALIB_INFOBOX, 1, line, sizeof line);
    // The micro sign is the single Latin-1 byte B5, so the line is compared as bytes; a comparison
    // as UTF-8 text would not match.
    QCOMPARE(QByteArray(line), QByteArray("resolution\t\t\t\t= +/- 45\xb5m"));

    // A hardware type without an entry leaves the line as it was.
    ReplaceTextBoxLine(pCalib, CALIB_INFOBOX, 1, "kept");
    // The type is back to 472917, which has no entry in the resolution table, so this GET must
    // leave the marker text alone.
    Click(PANEL_BTN_GET);
    GetTextBoxLine(pCalib, CALIB_INFOBOX, 1, line, sizeof line);
    QCOMPARE(QByteArray(line), QByteArray("kept"));
}

// Three teach values keep the sources apart: 321 in the record, 600 typed but not sent, 222 in the
// sensor. After the time-out the record must still hold 321 and the control 600; a 222 anywhere
// would mean that something was taken without a reply.
void TstParamsTransfer::getTimeoutKeepsRecordAndControls()
{
    SetSimRam(SampleRecord(321));
    Click(PANEL_BTN_GET);
    const ParaSet before = pset;
    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, "600");  // an edit not yet sent
    SetSimRam(SampleRecord(222));
    sim()->addFault({ORD_READ_PARA_RAM, lcxsim::FaultKind::NoReply, lcxsim::FaultMode::Once, 1, -1});

    Click(PANEL_BTN_GET);

    QCOMPARE(StatusLine(), QString("Timeout-RS-232..."));
    QVERIFY(Same(pset, before));
    QCOMPARE(IntOf(PARA1_NUM_TEACH), 600);
}

void TstParamsTransfer::sendToSensor_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("order");
    QTest::newRow("RAM") << (int)PANEL_RBT_RAM << (int)ORD_WRITE_PARA_RAM;
    QTest::newRow("EEPROM") << (int)PANEL_RBT_EEPROM << (int)ORD_WRITE_PARA_EE;
}

// Real edits in the controls reach the chosen memory, and only that one.
void TstParamsTransfer::sendToSensor()
{
    QFETCH(int, radio);
    QFETCH(int, order);
    SetSimRam(SampleRecord(300));
    SetSimEeprom(SampleRecord(300));
    SelectTarget(PANEL_RBT_RAM);
    Click(PANEL_BTN_GET);
    // Both memories were loaded with the same set, so this one copy serves as the expected content
    // of whichever memory is not the target.
    const ParaSet untouched = SimRam();

    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, "345");
    Choose(PARA1_RING_AVERAGE, 16);
    ShowPageOf(PARA3_RING_HARDWARE);
    Choose(PARA3_RING_HARDWARE, 2);
    // Set directly because the control is disabled outside a calibration. 0.1 um * 16384 = 1638.4
    // is stored as the whole number 1638, and YSCALE_FAC must follow from that stored number and
    // not from the 0.1 in the control.
    SetCtrlVal(pCal1, CAL1_NUM_SLOPE, 0.1);  // the calibration page enables it only while calibrating
    SetCtrlVal(pPara2, PARA2_SLIDE_EXPOSURE, 2.6);
    // The target is switched after the edits, so the test also shows that changing the target
    // leaves the edited controls alone.
    SelectTarget(radio);
    const uint64_t before = sim()->framesReceived((uint8_t)order);

    Click(PANEL_BTN_SEND);

    QCOMPARE(sim()->framesReceived((uint8_t)order), before + 1);
    QCOMPARE(StatusLine(), QString("Transmission successful - Line Ok!"));
    const ParaSet sent = order == ORD_WRITE_PARA_RAM ? SimRam() : SimEeprom();
    const ParaSet other = order == ORD_WRITE_PARA_RAM ? SimEeprom() : SimRam();
    QVERIFY(Same(sent, pset));
    QVERIFY(Same(other, untouched));
    QCOMPARE((int)sent.TeachValue, 345);
    QCOMPARE((int)sent.Average, 16);
    QCOMPARE((int)sent.HardwareMode, 2);
    QCOMPARE((int)sent.ExposureTime, 2600);
    QCOMPARE(sent.umSlope, 1638u);
    QCOMPARE(YSCALE_FAC, 1638 / 16384000.0);
    SelectTarget(PANEL_RBT_RAM);
}

// One slider serves two record fields, and the threshold mode decides which of them a SEND fills.
// Starting from FIXED 55 and AUTO 70, sliding to 66 changes only VideoThdFix; after the switch to
// AUTO the slider jumps to 70, and sliding to 80 changes only VideoThdAuto.
void TstParamsTransfer::sendTakesThresholdBySliderMode()
{
    SetSimRam(SampleRecord(300));
    Click(PANEL_BTN_GET);  // FIXED 55, AUTO 70
    ShowPageOf(PARA2_SLIDE_VTHD);
    SlideByKey(PARA2_SLIDE_VTHD, 66, true);
    Click(PANEL_BTN_SEND);
    QCOMPARE((int)SimRam().VideoThdFix, 66);
    QCOMPARE((int)SimRam().VideoThdAuto, 70);
    QCOMPARE(thdArray[100], (unsigned short)(ADCMAX * 66 / 100));

    Choose(PARA2_RING_VTHDMODE, 1);
    QCOMPARE(IntOf(PARA2_SLIDE_VTHD), 70);  // the record's AUTO value
    SlideByKey(PARA2_SLIDE_VTHD, 80, true);
    Click(PANEL_BTN_SEND);
    QCOMPARE((int)SimRam().VideoThdMode, 1);
    QCOMPARE((int)SimRam().VideoThdAuto, 80);
    QCOMPARE((int)SimRam().VideoThdFix, 66);

    // Back to FIXED: the record's value, not the slider's last one.
    Choose(PARA2_RING_VTHDMODE, 0);
    QCOMPARE(IntOf(PARA2_SLIDE_VTHD), 66);
    // This last SEND leaves the record and the simulator's RAM in FIXED mode again.
    Click(PANEL_BTN_SEND);
}

void TstParamsTransfer::sendTakesSensorToleranceInAutoToleranceModes()
{
    ParaSet p = SampleRecord(300);
    p.ToleranceMode = 3;
    SetSimRam(p);
    // No measurement has run, so the sensor's own tolerance is set by hand, and it has to be there
    // before the GET that shows it. It is cleared straight afterwards, yet the SEND at the end
    // still writes 35 to both tolerances in place of the 40 and 30 read from the sensor.
    raw.tolPix = 35;
    Click(PANEL_BTN_GET);
    raw.tolPix = 0;
    QCOMPARE(IntOf(PARA1_NUM_TOLHIGH), 35);
    QCOMPARE(IntOf(PARA1_NUM_TOLLOW), 35);
    // The tolerance mode itself must stay usable, otherwise the user could not leave an automatic
    // mode again.
    QVERIFY(Dimmed(PARA1_NUM_TOLHIGH) && Dimmed(PARA1_NUM_TOLLOW) && !Dimmed(PARA1_RING_TOLMODE));
    // 35 pixels * 0.0625 mm = 2.1875 mm, rounded by the display.
    QVERIFY(Near(RealOf(PANEL_NUM_TOLUP_MM), 35 * YSCALE_FAC, 0.051));
    QVERIFY(Near(RealOf(PARA1_NUM_TOLLOW_MM), 35 * YSCALE_FAC, 0.051));
    Click(PANEL_BTN_SEND);
    QCOMPARE((int)SimRam().UpperTolerance, 35);
    QCOMPARE((int)SimRam().LowerTolerance, 35);
}

// A loop runs (or stopped on a time-out): SEND and GET only raise their
// flags; SEND has taken the controls at the press.
void TstParamsTransfer::requestsWaitForTheLoopWhenNotIdle()
{
    SetSimRam(SampleRecord(300));
    Click(PANEL_BTN_GET);
    const uint64_t sends = sim()->framesReceived(ORD_WRITE_PARA_RAM);
    const uint64_t gets = sim()->framesReceived(ORD_READ_PARA_RAM);
    // stop_flag is 0 while a loop runs, -1 after a time-out and 1 when idle. Adding it to 400
    // gives 400 in the first round and 399 in the second, so each round checks its own value.
    for (int state : {0, -1}) {
        stop_flag = state;
        ShowPageOf(PARA1_NUM_TEACH);
        Type(PARA1_NUM_TEACH, QString::number(400 + state));
        Click(PANEL_BTN_SEND);
        Click(PANEL_BTN_GET);
        QCOMPARE(send_flag, 1);
        QCOMPARE(get_flag, 1);
        QCOMPARE((int)pset.TeachValue, 400 + state);
        // No loop is running here to use up the requests, so the test clears them itself; the
        // second round must see the flags raised by its own clicks.
        send_flag = get_flag = 0;
    }
    stop_flag = 1;
    QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_RAM), sends);
    QCOMPARE(sim()->framesReceived(ORD_READ_PARA_RAM), gets);
    // What the loop does with the flags: SEND, then GET, with the target of that moment.
    PushSEND((unsigned short)target);
    // The order counts: the SEND puts 399 into the sensor and the GET reads it back. With the GET
    // first, the sensor's old 300 would replace the edit before it was sent.
    PushGET((unsigned short)target);
    QCOMPARE((int)SimRam().TeachValue, 399);
    QCOMPARE(IntOf(PARA1_NUM_TEACH), 399);
}

void TstParamsTransfer::targetRadioButtons()
{
    SelectTarget(PANEL_RBT_RAM);
    Click(PANEL_RBT_RAM);  // clicking RAM while on leaves it on
    QCOMPARE(IntOf(PANEL_RBT_RAM), 1);
    QCOMPARE(target, RAM);

    const struct {
        int radio, value;
    } kButtons[] = {{PANEL_RBT_EEPROM, EEPROM}, {PANEL_RBT_FILE, DATFILE}};
    // Each button is clicked twice, once on and once off. As the clicked box is on and the sum of
    // EEPROM and FILE is 1, the other one must be off, so exactly one target is selected at a
    // time.
    for (const auto &b : kButtons) {
        Click(b.radio);
        QCOMPARE(target, b.value);
        QCOMPARE(IntOf(b.radio), 1);
        QCOMPARE(IntOf(PANEL_RBT_RAM), 0);
        QCOMPARE(IntOf(PANEL_RBT_EEPROM) + IntOf(PANEL_RBT_FILE), 1);
        Click(b.radio);  // switched off: back to RAM
        QCOMPARE(target, RAM);
        QCOMPARE(IntOf(PANEL_RBT_RAM), 1);
        QCOMPARE(IntOf(b.radio), 0);
    }
    Click(PANEL_RBT_EEPROM);
    Click(PANEL_RBT_FILE);  // one on switches the other off
    QCOMPARE(target, DATFILE);
    QCOMPARE(IntOf(PANEL_RBT_EEPROM), 0);
    SelectRamTarget();
    QCOMPARE(target, RAM);
    QCOMPARE(IntOf(PANEL_RBT_FILE), 0);
    QCOMPARE(IntOf(PANEL_RBT_RAM), 1);
}

// Walks one path through all outcomes of a save, each step building on the file left by the one
// before. Popups() stands in for the user: files holds the names the file dialog returns, confirm
// the answers to questions, and log records what was asked. An empty name is a cancelled dialog.
void TstParamsTransfer::fileSaveDialogAndConfirmation()
{
    SetSimRam(SampleRecord(300));
    Click(PANEL_BTN_GET);
    SelectTarget(PANEL_RBT_FILE);
    const QString path = Path("saved.ini");
    QFile::remove(path);
    // Counts writes to both memories together; the last check uses the sum to show that the file
    // target sent nothing to the sensor.
    const uint64_t sends = sim()->framesReceived(ORD_WRITE_PARA_RAM) + sim()->framesReceived(ORD_WRITE_PARA_EE);

    // A new file: written without a question.
    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, "444");
    Popups().files = {path};
    // Press and release are separate because the first status text appears on the press and is
    // replaced once the release starts the transfer. The release has to land inside the button to
    // count as a click.
    Press(PANEL_BTN_SEND);
    QCOMPARE(StatusLine(), QString("Transmit parameter-frame ..."));
    QTest::mouseRelease(W(PANEL_BTN_SEND), Qt::LeftButton, {}, W(PANEL_BTN_SEND)->rect().center());
    QCOMPARE(StatusLine(), QString("Parameter saved to file!"));
    // The log holds exactly one entry, the file dialog, so no overwrite question came up for a new
    // file.
    QCOMPARE(Popups().log, QStringList{"Q-VOR-LCX-Series Parameter-File|Q-VOR-LCXpara.ini"});
    QCOMPARE(QString(para_pathname), path);
    QByteArray text = ReadFile(path);
    // The file uses CRLF line ends and a fixed key order, with Power first and um-Slope last,
    // followed by an empty line. Values are the raw numbers of the record, so the slope appears as
    // 1024000 and not as 62.5.
    QVERIFY(text.startsWith("[PARA]\r\nPower = 700\r\nPower-Mode = 1\r\n"));
    QVERIFY(text.contains("\r\nTeach-Value = 444\r\n"));
    QVERIFY(text.endsWith("\r\num-Slope = 1024000\r\n\r\n"));

    // Existing file, No: nothing written.
    Type(PARA1_NUM_TEACH, "555");
    Popups().log.clear();
    Popups().files = {path};
    Popups().confirm = {0};
    Click(PANEL_BTN_SEND);
    QCOMPARE(StatusLine(), QString("Parameter not saved to file!"));
    QVERIFY(Popups().log.contains("ATTENTION!|Parameter-File already exists - overwrite ?"));
    QCOMPARE(ReadFile(path), text);

    // Existing file, Yes: overwritten.
    Popups().files = {path};
    Popups().confirm = {1};
    // The 555 typed before the refused save is still in the control, so this save writes it
    // without another edit.
    Click(PANEL_BTN_SEND);
    QCOMPARE(StatusLine(), QString("Parameter saved to file!"));
    QVERIFY(ReadFile(path).contains("\r\nTeach-Value = 555\r\n"));

    // Cancelled dialog, and a file that cannot be written.
    Popups().files = {""};
    Click(PANEL_BTN_SEND);
    QCOMPARE(StatusLine(), QString("Parameter saving to file failed!"));
    // A cancelled dialog must not clear the remembered path.
    QCOMPARE(QString(para_pathname), path);
    Popups().files = {Path("no-such-dir/x.ini")};
    Click(PANEL_BTN_SEND);
    QCOMPARE(StatusLine(), QString("Parameter file could not be written!"));

    QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_RAM) + sim()->framesReceived(ORD_WRITE_PARA_EE), sends);
    SelectTarget(PANEL_RBT_RAM);
}

void TstParamsTransfer::fileLoad_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("teach");           // expected Teach-Value; -1 = record unchanged
    QTest::newRow("valid file")
        << QByteArray("[PARA]\r\nTeach-Value = 333\r\nEval-End = 900\r\nExt.Trigger-Mode = 4\r\n")
        << "Parameter read from file!" << 333;
    // Values are cut to 16 bits before the range check: 70000 - 65536 = 4464. That is a legal
    // teach value and stays, but as Eval-End it exceeds the 1024 pixels and becomes 1024.
    // Filter-Type 65 falls back to 2, and the Power that is no number leaves the record's 700.
    QTest::newRow("bad values repaired or kept")
        << QByteArray("[PARA]\r\nTeach-Value = 70000\r\nEval-End = 70000\r\nFilter-Type = 65\r\nPower = abc\r\n")
        << "Parameter read from file!" << 4464;
    // The word is a marker for the test function, which answers the dialog with an empty name and
    // writes no file.
    QTest::newRow("cancelled") << QByteArray("cancel") << "Parameter not read from file!" << -1;
    QTest::newRow("missing file") << QByteArray() << "Parameter file could not be read!" << -1;
    QTest::newRow("other sections only") << QByteArray("[OTHER]\r\nTeach-Value = 1\r\n")
                                         << "No parameters found in file!" << -1;
    // A fixed formula, so the bytes are the same in every run. The factor 131 is odd, so every 256
    // steps go through all byte values, including zero bytes and line ends.
    QByteArray garbage(3000, '\0');
    for (int i = 0; i < garbage.size(); i++) garbage[i] = char((i * 131 + 7) & 0xFF);
    QTest::newRow("binary garbage") << garbage << "No parameters found in file!" << -1;
}

void TstParamsTransfer::fileLoad()
{
    // One function serves both outcomes. With teach at -1 the record must be unchanged and the
    // unsent 301 must still be in the control; otherwise the file's value replaces both, and
    // fields the file does not name keep what the earlier GET brought.
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QFETCH(int, teach);
    SetSimRam(SampleRecord(300));
    Click(PANEL_BTN_GET);
    const ParaSet before = pset;
    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, "301");  // an edit a failed load must not wipe
    SelectTarget(PANEL_RBT_FILE);
    const QString path = Path("load.ini");
    QFile::remove(path);
    if (content == "cancel")
        Popups().files = {""};
    else
        Popups().files = {path};
    // The old file was removed above, so the row with empty content really finds no file under the
    // name the dialog returns.
    if (!content.isEmpty() && content != "cancel") WriteFile(path, content);
    const uint64_t gets = sim()->framesReceived(ORD_READ_PARA_RAM) + sim()->framesReceived(ORD_READ_PARA_EE);

    Press(PANEL_BTN_GET);
    QCOMPARE(StatusLine(), QString("Waiting for parameter-frame ..."));
    QTest::mouseRelease(W(PANEL_BTN_GET), Qt::LeftButton, {}, W(PANEL_BTN_GET)->rect().center());

    QCOMPARE(StatusLine(), status);
    QCOMPARE(sim()->framesReceived(ORD_READ_PARA_RAM) + sim()->framesReceived(ORD_READ_PARA_EE), gets);
    if (teach < 0) {
        QVERIFY(Same(pset, before));
        QCOMPARE(IntOf(PARA1_NUM_TEACH), 301);
    } else {
        QCOMPARE((int)pset.TeachValue, teach);
        QCOMPARE(IntOf(PARA1_NUM_TEACH), teach);
        QCOMPARE((int)pset.Power, 700);                      // not a number: kept
        QCOMPARE((int)pset.UpperTolerance, 40);              // missing: kept
        if (teach == 333) {
            QCOMPARE((int)pset.EvalEnd, 900);
            QCOMPARE((int)pset.ExtTriggerMode, 4);
        } else {
            QCOMPARE((int)pset.EvalEnd, 1024);               // 4464 repaired to the pixel count
            QCOMPARE((int)pset.FilterType, 2);
        }
        // The control must show the end pixel after the repair, 1024 in the second row and not
        // 4464.
        QCOMPARE(IntOf(PANEL_NUM_EEND), (int)pset.EvalEnd);
    }
    SelectTarget(PANEL_RBT_RAM);
}

// AUTO threshold mode: an idle GET from the sensor also reads the stored
// curve; not with a teach pending, not in FIXED mode, not from a file.
void TstParamsTransfer::autoThresholdCurveAfterGet()
{
    ParaSet p = SampleRecord(300);
    p.VideoThdMode = 1;
    SetSimRam(p);
    SetSimEeprom(p);
    // The arrays are zeroed and the strip chart is put in front of the graph, so the checks after
    // the GET can only pass if it read the curve and switched the display.
    memset(thdArrayEE, 0, sizeof thdArrayEE);
    memset(thdArrayDYN, 0, sizeof thdArrayDYN);
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_VISIBLE, 1);
    uint64_t curves = sim()->framesReceived(ORD_VIDEO);

    Click(PANEL_BTN_GET);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves + 1);
    const auto curve = sim()->thresholdCurve();
    QVERIFY(memcmp(thdArrayEE, curve.data(), sizeof thdArrayEE) == 0);
    QVERIFY(memcmp(thdArrayDYN, thdArrayEE, sizeof thdArrayDYN) == 0);
    // Guards the comparisons above: with an all-zero curve they would also pass on arrays that
    // were never written.
    QVERIFY(curve[128] != 0);
    // This text has two blanks before the dash, unlike the one shown after a SEND, and it replaces
    // the parameter-frame text because the curve is read last.
    QCOMPARE(StatusLine(), QString("Transmission successful  - Line Ok!"));
    QVERIFY(Shown(PANEL_VIDEOGRAPH) && !Shown(PANEL_STRIPCHART));
    QVERIFY(!Dimmed(PARA2_BTN_SAVEVTHD));
    QCOMPARE(IntOf(PARA2_SLIDE_VTHD), 70);

    // EEPROM as well.
    SelectTarget(PANEL_RBT_EEPROM);
    Click(PANEL_BTN_GET);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves + 2);
    SelectTarget(PANEL_RBT_RAM);

    // A teach pending for the loop: no curve.
    ShowPageOf(PARA1_BTN_TEACH);
    // The click has to find a running loop to leave only teach_flag behind; when idle it would
    // teach at once. stop_flag goes back to 1 before the GET, which would otherwise only raise its
    // own flag.
    stop_flag = 0;
    Click(PARA1_BTN_TEACH);
    stop_flag = 1;
    QCOMPARE(teach_flag, 1);
    curves = sim()->framesReceived(ORD_VIDEO);
    Click(PANEL_BTN_GET);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves);
    QCOMPARE(StatusLine(), QString("Parameter-frame received! - Line Ok!"));
    // Cleared by hand, as no loop runs to carry out the teach; left set, it would keep the next
    // GET from reading the curve.
    teach_flag = 0;

    // A press released beside the button is no teach: nothing pending, the curve is read.
    QWidget *teachButton = W(PARA1_BTN_TEACH);
    QTest::mousePress(teachButton, Qt::LeftButton, {}, teachButton->rect().center());
    QTest::mouseRelease(teachButton, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(teach_flag, 0);
    Click(PANEL_BTN_GET);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves + 1);

    // A failed curve read keeps the arrays.
    memset(thdArrayEE, 0x11, sizeof thdArrayEE);
    // Different fill patterns show that neither array was written and that one was not copied over
    // the other. Two bytes of 0x11 make one array element of 0x1111.
    memset(thdArrayDYN, 0x22, sizeof thdArrayDYN);
    // Only the curve's reply is damaged; the parameter read before it succeeds, so the final
    // status comes from the curve.
    sim()->addFault({ORD_VIDEO, lcxsim::FaultKind::DataCrc, lcxsim::FaultMode::Once, 1, -1});
    Click(PANEL_BTN_GET);
    QCOMPARE(thdArrayEE[7], (unsigned short)0x1111);
    QCOMPARE(thdArrayDYN[7], (unsigned short)0x2222);
    QCOMPARE(StatusLine(), QString("TCP-Server-error!"));

    // FIXED: no curve read, SAVE V-THD dimmed.
    p.VideoThdMode = 0;
    SetSimRam(p);
    curves = sim()->framesReceived(ORD_VIDEO);
    Click(PANEL_BTN_GET);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves);
    QVERIFY(Dimmed(PARA2_BTN_SAVEVTHD));
}

void TstParamsTransfer::saveVideoThreshold_data()
{
    // The switch on the page has the value 1 for RAM and 2 for EEPROM.
    QTest::addColumn<int>("targetSwitch");
    QTest::addColumn<int>("order");
    QTest::newRow("RAM") << 1 << (int)ORD_VTHD_RAM;
    QTest::newRow("EEPROM") << 2 << (int)ORD_VTHD_EE;
}

// After the user confirms, the program sends the store order for the chosen memory and then reads
// the new curve back, so each counter goes up by one. The slider moves from 70 to 50, which makes
// the stored value easy to tell from the old one.
void TstParamsTransfer::saveVideoThreshold()
{
    QFETCH(int, targetSwitch);
    QFETCH(int, order);
    ParaSet p = SampleRecord(300);
    p.VideoThdMode = 1;
    SetSimRam(p);
    SetSimEeprom(p);
    Click(PANEL_BTN_GET);
    ShowPageOf(PARA2_BINSW_TARGET);
    if (IntOf(PARA2_BINSW_TARGET) != targetSwitch) Click(PARA2_BINSW_TARGET);
    QCOMPARE(IntOf(PARA2_BINSW_TARGET), targetSwitch);
    SlideByKey(PARA2_SLIDE_VTHD, 50, true);
    const uint64_t stores = sim()->framesReceived((uint8_t)order);
    const uint64_t curves = sim()->framesReceived(ORD_VIDEO);
    Popups().confirm = {1};

    Click(PARA2_BTN_SAVEVTHD);

    QCOMPARE(Popups().log, QStringList{"ATTENTION!|Light measureing section must be uncovered!"});
    QCOMPARE(sim()->framesReceived((uint8_t)order), stores + 1);
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), curves + 1);
    QCOMPARE((int)pset.VideoThdAuto, 50);
    QCOMPARE((int)SimRam().VideoThdAuto, 50);
    // Storing to EEPROM changes the RAM copy as well, but storing to RAM leaves the EEPROM at 70.
    QCOMPARE((int)SimEeprom().VideoThdAuto, order == ORD_VTHD_EE ? 50 : 70);
    const auto curve = sim()->thresholdCurve();
    QVERIFY(memcmp(thdArrayEE, curve.data(), sizeof thdArrayEE) == 0);
    QVERIFY(Shown(PANEL_VIDEOGRAPH) && !Shown(PANEL_STRIPCHART));
    QCOMPARE(StatusLine(), QString(order == ORD_VTHD_EE ? "SAVE video-threshold to EEPROM ... -> Ok!"
                                                        : "SAVE video-threshold to RAM ... -> Ok!"));
}

// Answering No must leave no trace: one question, no frame, and neither the arrays nor the record
// changed, although the slider was moved to 60. There is no GET here; the test works on the AUTO
// mode left by saveVideoThreshold, because the button is dimmed in FIXED mode.
void TstParamsTransfer::saveVideoThresholdDeclined()
{
    memset(thdArrayEE, 0x33, sizeof thdArrayEE);
    memset(thdArrayDYN, 0x44, sizeof thdArrayDYN);
    const ParaSet before = pset;
    const uint64_t frames = sim()->framesReceived(ORD_VTHD_RAM) + sim()->framesReceived(ORD_VTHD_EE) +
                            sim()->framesReceived(ORD_VIDEO);
    SlideByKey(PARA2_SLIDE_VTHD, 60, true);
    Popups().confirm = {0};
    Click(PARA2_BTN_SAVEVTHD);
    QCOMPARE(Popups().log.size(), 1);
    QCOMPARE(sim()->framesReceived(ORD_VTHD_RAM) + sim()->framesReceived(ORD_VTHD_EE) +
                 sim()->framesReceived(ORD_VIDEO),
             frames);
    QCOMPARE(thdArrayEE[3], (unsigned short)0x3333);
    QVERIFY(Same(pset, before));
}

// When idle, a click on TEACH does the whole exchange before it returns, and the record and the
// control then hold the sensor's new value. The number is compared with the simulator's RAM, as
// the sensor determines it.
void TstParamsTransfer::teachIdleAndRequested()
{
    ShowPageOf(PARA1_BTN_TEACH);
    uint64_t teaches = sim()->framesReceived(ORD_TEACH);
    Click(PARA1_BTN_TEACH);
    QCOMPARE(sim()->framesReceived(ORD_TEACH), teaches + 1);
    QCOMPARE(teach_flag, 0);
    QCOMPARE(pset.TeachValue, SimRam().TeachValue);
    QCOMPARE(IntOf(PARA1_NUM_TEACH), (int)pset.TeachValue);
    QCOMPARE(StatusLine(), QString("TEACH new setpoint value ... -> Ok!"));

    // Not idle: mouse and keyboard presses leave the teach to the loop.
    stop_flag = 0;
    Click(PARA1_BTN_TEACH);
    QCOMPARE(teach_flag, 1);
    teach_flag = 0;
    W(PARA1_BTN_TEACH)->setFocus();
    QTest::keyClick(W(PARA1_BTN_TEACH), Qt::Key_Space);
    QCOMPARE(teach_flag, 1);
    // Still the one teach from the idle click: neither the mouse nor the space bar sent anything
    // while the loop was marked as running.
    QCOMPARE(sim()->framesReceived(ORD_TEACH), teaches + 1);
    stop_flag = 1;
    teach_flag = 0;
}

void TstParamsTransfer::nestedRequestsRefusedWhileBusy_data()
{
    QTest::addColumn<int>("outerOrder");  // the exchange that waits
    QTest::addColumn<int>("nested");      // the control used meanwhile
    QTest::addColumn<int>("nestedOrder");
    QTest::newRow("SEND while GET waits") << (int)ORD_READ_PARA_RAM << (int)PANEL_BTN_SEND << (int)ORD_WRITE_PARA_RAM;
    QTest::newRow("GET while SEND waits") << (int)ORD_WRITE_PARA_RAM << (int)PANEL_BTN_GET << (int)ORD_READ_PARA_RAM;
    QTest::newRow("TEACH while GET waits") << (int)ORD_READ_PARA_RAM << (int)PARA1_BTN_TEACH << (int)ORD_TEACH;
    QTest::newRow("SAVE V-THD while GET waits")
        << (int)ORD_READ_PARA_RAM << (int)PARA2_BTN_SAVEVTHD << (int)ORD_VTHD_RAM;
}

// A control used while a directly started exchange waits: refused with the
// busy text, nothing sent, nothing overwritten; the first exchange completes.
void TstParamsTransfer::nestedRequestsRefusedWhileBusy()
{
    QFETCH(int, outerOrder);
    QFETCH(int, nested);
    QFETCH(int, nestedOrder);
    ParaSet p = SampleRecord(300);
    // AUTO mode is needed because SAVE V-THD is dimmed in FIXED mode and a click on it would do
    // nothing.
    p.VideoThdMode = 1;
    SetSimRam(p);
    Click(PANEL_BTN_GET);
    // The sensor now holds a different set in FIXED mode. The waiting GET therefore brings a
    // visible change and is not followed by a curve read, so its final status is the
    // parameter-frame text.
    SetSimRam(SampleRecord(250));
    ShowPageOf(nested);
    // The target switch is forced to RAM, so a SAVE V-THD that got through would be counted under
    // ORD_VTHD_RAM, the order watched in that row.
    SetCtrlAttribute(pPara2, PARA2_BINSW_TARGET, ATTR_DIMMED, 0);
    SetCtrlVal(pPara2, PARA2_BINSW_TARGET, 1);
    const unsigned short eeBefore = thdArrayEE[5];
    sim()->addFault({outerOrder, lcxsim::FaultKind::Late, lcxsim::FaultMode::Once, 1, 600});
    const uint64_t nestedBefore = sim()->framesReceived((uint8_t)nestedOrder);

    QString statusDuring;
    ParaSet psetDuring{};
    bool busyDuring = false;
    // The timer fires inside the outer click, which keeps handling events while it waits for the
    // delayed reply. busyDuring proves that the nested click really fell into that wait; without
    // it the test could pass with the two exchanges one after the other. The captured locals are
    // still alive because the outer click returns only after its exchange has ended.
    QTimer::singleShot(150, [&] {
        busyDuring = LinkBusy() == 1;
        Click(nested);
        statusDuring = StatusLine();
        psetDuring = pset;
    });
    const ParaSet before = pset;
    Click(outerOrder == ORD_READ_PARA_RAM ? PANEL_BTN_GET : PANEL_BTN_SEND);

    QVERIFY(busyDuring);
    QCOMPARE(statusDuring, QString(kLinkBusyText));
    QCOMPARE(sim()->framesReceived((uint8_t)nestedOrder), nestedBefore);
    QVERIFY(Popups().log.isEmpty());  // SAVE V-THD stepped back before its question
    QCOMPARE(thdArrayEE[5], eeBefore);
    if (outerOrder == ORD_READ_PARA_RAM) {
        QVERIFY(Same(psetDuring, before));  // untouched until the reply
        QVERIFY(Same(pset, SampleRecord(250)));
        QCOMPARE(StatusLine(), QString("Parameter-frame received! - Line Ok!"));
    } else {
        // The refused GET neither overwrote the record nor claimed a time-out.
        QVERIFY(Same(psetDuring, pset));
        // The sensor held 250 before the SEND, so a match with the record, which has 300, shows
        // that the SEND completed and that the refused GET did not bring in the 250.
        QVERIFY(Same(SimRam(), pset));
        QCOMPARE(StatusLine(), QString("Transmission successful - Line Ok!"));
    }
    QCOMPARE(LinkBusy(), 0);
}

void TstParamsTransfer::dimmButtons()
{
    const int buttons[] = {PANEL_BTN_SEND, PANEL_BTN_GET, PANEL_BTN_VIDEO, PANEL_BTN_RUN, PANEL_BTN_RESET,
                           PARA1_BTN_TEACH};
    // 2 dims the buttons and 0 releases them, and the colour of the status text changes with them.
    // The second colour check starts with the first colour still in the variable, so it cannot
    // pass on a value that was never read.
    DimmButtons(2);
    for (int b : buttons) QVERIFY(Dimmed(b));
    int color = 0;
    GetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TEXT_COLOR, &color);
    QCOMPARE(color, 0xFF0000);
    DimmButtons(0);
    for (int b : buttons) QVERIFY(!Dimmed(b));
    GetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TEXT_COLOR, &color);
    QCOMPARE(color, 0);
}

// A sensor whose parameter reply is short: CONNECT identifies it, but the
// window keeps its record and controls and says so in the status line, as a
// failed GET does, instead of showing the firmware text over it.
void TstParamsTransfer::failedParameterReadAtConnectIsShown()
{
    SetSimRam(SampleRecord(222));
    Click(PANEL_BTN_GET);
    const ParaSet shown = pset;
    // 30 data bytes are too few for a parameter set, but the frames that identify the sensor are
    // not affected.
    QVERIFY(RestartSim({"--motion", "static", "--param-length", "30"}));
    ConnectToSim();
    // Polled because the text may appear only after ConnectToSim has returned. The old teach value
    // 222 then has to be in both the record and the control.
    QTRY_COMPARE_WITH_TIMEOUT(StatusLine(), QString("Parameter-frame incomplete - not taken!"), 10000);
    QCOMPARE(err_flag, 0);  // the sensor itself is usable
    QVERIFY(Same(pset, shown));
    QCOMPARE(IntOf(PARA1_NUM_TEACH), 222);
    QVERIFY(ConnLog().contains("Serial-No:"));

    // A simulator with full replies and a normal connect end the test, so the class does not
    // finish on a sensor with short replies. The status line then shows the firmware text that the
    // failed read had held back.
    QVERIFY(RestartSim({"--motion", "static"}));
    ConnectToSim();
    QTRY_VERIFY_WITH_TIMEOUT(StatusLine().startsWith("Q-VOR-LCX"), 10000);
}

void TstParamsTransfer::cleanupTestCase()
{
    Finish();
}

// This main creates no QApplication, so no test code may touch a widget before Start has run in
// initTestCase.
QTEST_APPLESS_MAIN(TstParamsTransfer)
#include "tst_params_transfer.moc"
