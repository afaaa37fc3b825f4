// The parameter pages' immediate reactions to real edits, and their help
// popups: tolerances and teach value kept inside the line, the exposure
// minimum, the on/off light source, LED source, power, hardware, tolerance,
// analog and internal-trigger modes, the video threshold in FIXED and AUTO.
#include <QtTest>

#include <cstring>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "params_util.h"
#include "qcustomplot.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace params_test;

namespace {

// Teach 512 on a 1024-pixel line, 125 um per pixel.
ParaSet BaseRecord()
{
    // The remaining fields keep their defaults, and the tests count on several of them: teach
    // value 512, both tolerances 100, fixed threshold 40 and AUTO threshold 70. Changing those
    // defaults breaks expectations further down.
    ParaSet p = DefaultParaSet();
    // Hardware mode 0 leaves the tolerance fields usable; modes 1 and 3 would dim them.
    p.HardwareMode = 0;
    // Light source 1 offers all three power modes and background compensation, and its power
    // slider keeps the values in between, unlike the on/off source 3.
    p.LEDSource = 1;
    p.ExposureTime = 3000;
    return p;
}

// Loads a record the way a user does, through the GET button, so that pset and the pages are
// filled by the program's own code. The status line shows that the transfer worked; without it a
// test would run on the previous record.
void Get(const ParaSet &p)
{
    SetSimRam(p);
    Click(PANEL_BTN_GET);
    QCOMPARE(StatusLine(), QString("Parameter-frame received! - Line Ok!"));
}

// Sends a real key event to the focused control, so its normal reaction runs and the limits are
// applied as they would be for a user.
void PressKey(int control, Qt::Key key)
{
    QWidget *w = W(control);
    w->setFocus();
    QTest::keyClick(w, key);
}

// Returns null if the widget is not a QCustomPlot.
QCustomPlot *VideoGraph()
{
    return qobject_cast<QCustomPlot *>(W(PANEL_VIDEOGRAPH));
}

}  // namespace

class TstParamsControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tolerancesStayInsideTheLine_data();
    void tolerancesStayInsideTheLine();
    void teachValueLimits_data();
    void teachValueLimits();
    void exposureMinimumByCcdMode_data();
    void exposureMinimumByCcdMode();
    void onOffLightSourcePower_data();
    void onOffLightSourcePower();
    void ledSourceRebuildsPowerModes();
    void powerModeDimsSliders_data();
    void powerModeDimsSliders();
    void hardwareModeDimsTolerances_data();
    void hardwareModeDimsTolerances();
    void toleranceModeRestoresRecord();
    void internalTriggerGroup();
    void analogModeShowsMaxMin();
    void videoThresholdFixed();
    void videoThresholdAutoPreview();
    void thresholdModeSwitch();
    void helpPopups_data();
    void helpPopups();
    void ccdModeHelpPlacement();
    void cleanupTestCase();
};

void TstParamsControls::initTestCase()
{
    QVERIFY(Start({"--motion", "static"}));
    // The limits expected below, such as 511 and 1023, follow from a line of 1024 pixels.
    QCOMPARE((int)hwinfo.pixelCount, 1024);
}

// QtTest calls this before each test function and also before each data row, so an edit made in
// one row is gone in the next.
void TstParamsControls::init()
{
    // 1 means that no measuring loop is running. Tests that need a running loop set it to 0
    // themselves.
    stop_flag = 1;
    teach_flag = 0;
    Get(BaseRecord());
}

void TstParamsControls::tolerancesStayInsideTheLine_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    // With the teach value at 512 there are 512 pixels on either side of it. Exactly 512 is still
    // accepted, while a larger entry such as 600 becomes 511, not 512.
    QTest::newRow("upper 600 -> 511") << (int)PARA1_NUM_TOLHIGH << "600" << 511;
    QTest::newRow("upper 300 kept") << (int)PARA1_NUM_TOLHIGH << "300" << 300;
    QTest::newRow("upper 512 kept") << (int)PARA1_NUM_TOLHIGH << "512" << 512;
    QTest::newRow("lower 600 -> 511") << (int)PARA1_NUM_TOLLOW << "600" << 511;
    QTest::newRow("lower 512 kept") << (int)PARA1_NUM_TOLLOW << "512" << 512;
}

void TstParamsControls::tolerancesStayInsideTheLine()
{
    QFETCH(int, control);
    QFETCH(QString, typed);
    QFETCH(int, shown);
    // The control's page has to be in front before it can take typed input.
    ShowPageOf(control);
    Type(control, typed);
    QCOMPARE(IntOf(control), shown);
    const bool upper = control == PARA1_NUM_TOLHIGH;
    // 125 um per pixel is 0.125 mm: 511 pixels give 63.875 mm. The allowance of 0.051 covers
    // rounding to one decimal, which is off by at most 0.05.
    const double mm = shown * 0.125;
    // The displays show PRECISION decimals.
    QVERIFY(Near(RealOf(upper ? PANEL_NUM_TOLUP_MM : PANEL_NUM_TOLLO_MM), mm, 0.051));
    // The millimetre value appears twice, on the main panel and on the parameter page, and both
    // must follow the corrected pixel value, not the typed one.
    QVERIFY(Near(RealOf(upper ? PARA1_NUM_TOLHIGH_MM : PARA1_NUM_TOLLOW_MM), mm, 0.051));
    QCOMPARE((int)pset.UpperTolerance, 100);  // the record waits for SEND
    QCOMPARE((int)pset.LowerTolerance, 100);
}

void TstParamsControls::teachValueLimits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    // The accepted range is 1 to 1024, yet an entry above it goes to 1023. That is why 1025 ends
    // up lower than the accepted 1024.
    QTest::newRow("0 -> 1") << "0" << 1;
    QTest::newRow("5000 -> 1023") << "5000" << 1023;
    QTest::newRow("1025 -> 1023") << "1025" << 1023;
    QTest::newRow("1024 kept") << "1024" << 1024;
    QTest::newRow("700 kept") << "700" << 700;
}

void TstParamsControls::teachValueLimits()
{
    QFETCH(QString, typed);
    QFETCH(int, shown);
    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, typed);
    QCOMPARE(IntOf(PARA1_NUM_TEACH), shown);
    // The slope is scaled so that 2048000 / 16384000 = 0.125 mm per pixel; a teach value of 700
    // then shows as 87.5 mm.
    QVERIFY(Near(RealOf(PARA1_NUM_TEACH_MM), cal.umSlope * (double)shown / 16384000.0, 0.051));
    // Typing changes the page alone. The record keeps the 512 that init() loaded.
    QCOMPARE((int)pset.TeachValue, 512);
}

void TstParamsControls::exposureMinimumByCcdMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("shown");  // after the slider is pulled to its lowest position
    // Mode 1 allows half of the normal minimum: 1.4 / 2 = 0.7 ms.
    QTest::newRow("double speed: 0.7 ms") << 1 << 0.7;
    QTest::newRow("normal: MIN_ITIME") << 0 << 1.4;
    QTest::newRow("mode 2: the slider's own 0.4 ms stands") << 2 << 0.4;
}

// A record in mode 2 lowers the slider's own minimum to 0.4 ms; the page-3
// mode then decides how far the user may pull it.
void TstParamsControls::exposureMinimumByCcdMode()
{
    QFETCH(int, mode);
    QFETCH(double, shown);
    ParaSet p = BaseRecord();
    p.CCDOPMode = 2;
    // Replaces the record loaded by init(). The slider's own range is set when a record arrives,
    // so the mode must be in the record before GET.
    Get(p);
    // The record's mode 2 widens the slider but must not change the global minimum that applies in
    // normal mode.
    QCOMPARE(MIN_ITIME, 1.4);
    ShowPageOf(PARA3_RING_CCDMODE);
    Choose(PARA3_RING_CCDMODE, mode);
    ShowPageOf(PARA2_SLIDE_EXPOSURE);
    // Home asks for the slider's lowest position, 0.4 ms. In modes 0 and 1 the page's reaction
    // lifts it again to the minimum of that mode.
    PressKey(PARA2_SLIDE_EXPOSURE, Qt::Key_Home);
    QCOMPARE(RealOf(PARA2_SLIDE_EXPOSURE), shown);
    // One step further down from the minimum changes nothing.
    PressKey(PARA2_SLIDE_EXPOSURE, Qt::Key_Left);
    QCOMPARE(RealOf(PARA2_SLIDE_EXPOSURE), shown);
}

void TstParamsControls::onOffLightSourcePower_data()
{
    QTest::addColumn<int>("led");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("shown");
    // Source 3 can be either on or off, so the slider snaps to an end of its range: values above
    // 500 go to 1000, the others to 0. The rows 500 and 501 fix the exact switching point.
    QTest::newRow("on/off at 600 -> 1000") << 3 << 600 << 1000;
    QTest::newRow("on/off at 500 -> 0") << 3 << 500 << 0;
    QTest::newRow("on/off at 501 -> 1000") << 3 << 501 << 1000;
    QTest::newRow("IR at 600 kept") << 1 << 600 << 600;
}

void TstParamsControls::onOffLightSourcePower()
{
    QFETCH(int, led);
    QFETCH(int, released);
    QFETCH(int, shown);
    ShowPageOf(PARA2_RING_LEDSOURCE);
    // The source comes first because the slider's reaction depends on the ring's current choice.
    Choose(PARA2_RING_LEDSOURCE, led);
    SlideByKey(PARA2_SLIDE_POWER, released, released < 550);
    QCOMPARE(IntOf(PARA2_SLIDE_POWER), shown);
}

void TstParamsControls::ledSourceRebuildsPowerModes()
{
    ShowPageOf(PARA2_RING_LEDSOURCE);
    const struct {
        int led;
        QList<int> modes;
        bool bgDimmed;
    } kCases[] = {{2, {0, 1, 2}, false}, {0, {0, 2}, true}, {1, {0, 1, 2}, false}, {3, {0, 2}, true}};
    for (const auto &c : kCases) {
        Choose(PARA2_RING_LEDSOURCE, c.led);
        // Sources 0 and 3 lose power mode 1, so the list is rebuilt with the values {0, 2}. Code
        // that reads this ring must go by the value, because the position of mode 2 changes from
        // third to second.
        QCOMPARE(RingValues(PARA2_RING_POWERMODE), c.modes);
        QCOMPARE(Dimmed(PARA2_RING_BGMODE), c.bgDimmed);
        if (c.bgDimmed) {
            QCOMPARE(IntOf(PARA2_RING_BGMODE), 0);  // was switched on before
        } else {
            Choose(PARA2_RING_BGMODE, 1);
            QCOMPARE(IntOf(PARA2_RING_BGMODE), 1);
        }
    }
    // Four source changes later the record still holds the source loaded by init().
    QCOMPARE((int)pset.LEDSource, 1);
}

void TstParamsControls::powerModeDimsSliders_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("powerDimmed");
    QTest::addColumn<bool>("exposureDimmed");
    // The slider of the quantity that the sensor controls by itself is dimmed: power in mode 1,
    // exposure time in mode 2. In mode 0 both stay usable.
    QTest::newRow("DYN POWER") << 1 << true << false;
    QTest::newRow("DYN EXPOSE") << 2 << false << true;
    QTest::newRow("STATIC") << 0 << false << false;
}

void TstParamsControls::powerModeDimsSliders()
{
    QFETCH(int, mode);
    QFETCH(bool, powerDimmed);
    QFETCH(bool, exposureDimmed);
    ShowPageOf(PARA2_RING_POWERMODE);
    // Makes the second choice a real change. For mode 0 the start is mode 2, which dims the
    // exposure slider, so that row also proves that it is released again.
    Choose(PARA2_RING_POWERMODE, mode == 0 ? 2 : 0);  // start from another mode
    Choose(PARA2_RING_POWERMODE, mode);
    QCOMPARE(Dimmed(PARA2_SLIDE_POWER), powerDimmed);
    QCOMPARE(Dimmed(PARA2_SLIDE_EXPOSURE), exposureDimmed);
}

void TstParamsControls::hardwareModeDimsTolerances_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dimmed");
    // The odd modes 1 and 3 dim both tolerance fields, 0 and 2 leave them usable. The rows
    // alternate between the two results.
    QTest::newRow("mode 1") << 1 << true;
    QTest::newRow("mode 0") << 0 << false;
    QTest::newRow("mode 3") << 3 << true;
    QTest::newRow("mode 2") << 2 << false;
}

void TstParamsControls::hardwareModeDimsTolerances()
{
    QFETCH(int, mode);
    QFETCH(bool, dimmed);
    // The tolerance mode is not consulted here.
    ShowPageOf(PARA1_RING_TOLMODE);
    // With the ring on 5, the rows for hardware modes 0 and 2 still expect usable fields, so the
    // hardware mode alone decides.
    Choose(PARA1_RING_TOLMODE, 5);
    ShowPageOf(PARA3_RING_HARDWARE);
    Choose(PARA3_RING_HARDWARE, mode);
    QCOMPARE(Dimmed(PARA1_NUM_TOLHIGH), dimmed);
    QCOMPARE(Dimmed(PARA1_NUM_TOLLOW), dimmed);
}

void TstParamsControls::toleranceModeRestoresRecord()
{
    ShowPageOf(PARA1_NUM_TOLHIGH);
    // 77 and 66 differ from the record's 100 and from each other, so it is clear afterwards where
    // a shown value came from.
    Type(PARA1_NUM_TOLHIGH, "77");
    Type(PARA1_NUM_TOLLOW, "66");
    Choose(PARA1_RING_TOLMODE, 4);
    QVERIFY(Dimmed(PARA1_NUM_TOLHIGH) && Dimmed(PARA1_NUM_TOLLOW));
    // Dimming leaves the typed value in place; it is the way back to mode 0 that discards it.
    QCOMPARE(IntOf(PARA1_NUM_TOLHIGH), 77);
    // Makes this choice with the keyboard, so the page has to react to that route as well.
    ChooseByKeys(PARA1_RING_TOLMODE, 0);
    QCOMPARE(IntOf(PARA1_RING_TOLMODE), 0);
    QVERIFY(!Dimmed(PARA1_NUM_TOLHIGH) && !Dimmed(PARA1_NUM_TOLLOW));
    // Mode 0 fills both fields from pset again. The unsent 77 and 66 are lost.
    QCOMPARE(IntOf(PARA1_NUM_TOLHIGH), 100);
    QCOMPARE(IntOf(PARA1_NUM_TOLLOW), 100);
}

void TstParamsControls::internalTriggerGroup()
{
    ShowPageOf(PARA3_RING_INTTRIG);
    // Both non-zero modes are followed by 0, so switching on and switching off are each seen
    // twice.
    for (int mode : {2, 0, 1, 0}) {
        Choose(PARA3_RING_INTTRIG, mode);
        const bool on = mode > 0;
        // The input field stays visible and is merely dimmed, while the three displays on the main
        // panel disappear entirely.
        QCOMPARE(Dimmed(PARA3_NUM_TRGPIX), !on);
        QCOMPARE(Shown(PANEL_NUM_DARKPIX), on);
        QCOMPARE(Shown(PANEL_LED_INTTRIG), on);
        QCOMPARE(Shown(PANEL_INTTRIG_TEXT), on);
    }
}

void TstParamsControls::analogModeShowsMaxMin()
{
    ShowPageOf(PARA1_RING_ANAMODE);
    for (int mode : {3, 0, 1, 0}) {
        // A mode above 0 shows the analog value, its maximum and minimum and the reset button;
        // mode 0 hides the four of them together.
        Choose(PARA1_RING_ANAMODE, mode);
        for (int c : {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN, PANEL_BTN_RESET})
            QCOMPARE(Shown(c), mode > 0);
    }
}

void TstParamsControls::videoThresholdFixed()
{
    ShowPageOf(PARA2_SLIDE_VTHD);
    // Sets up the opposite of the expected view: the slider must bring the video graph back and
    // hide the strip chart.
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_VISIBLE, 1);
    SlideByKey(PARA2_SLIDE_VTHD, 33, true);
    // In FIXED mode the threshold is one level along the whole curve, so the first, a middle and
    // the last of the 256 points are enough. The percentage is calculated in integers and the
    // fraction is dropped.
    for (int i : {0, 128, 255}) QCOMPARE((int)thdArray[i], ADCMAX * 33 / 100);
    QVERIFY(Shown(PANEL_VIDEOGRAPH) && !Shown(PANEL_STRIPCHART));
    // 40 is the record's own value; the slider's 33 is not in it yet.
    QCOMPARE((int)pset.VideoThdFix, 40);

    // A click on the slider ends a running loop only in AUTO.
    stop_flag = 0;
    Press(PARA2_SLIDE_VTHD);
    // Ends the press, so the slider is not left held down for the next step.
    QTest::mouseRelease(W(PARA2_SLIDE_VTHD), Qt::LeftButton);
    QCOMPARE(stop_flag, 0);
    stop_flag = 1;
}

void TstParamsControls::videoThresholdAutoPreview()
{
    QCOMPARE(GetDATA(0), 1);  // a real video curve from the sensor
    // With a curve of zeros each percentage of it would be zero too, and the check of the preview
    // would prove nothing.
    QVERIFY(adbuf[128] > 0);
    short video[256];
    // Keeps the curve as it was before the edits, so the expected preview does not depend on what
    // adbuf holds later.
    memcpy(video, adbuf, sizeof video);
    // Clears the stored curve, so values found in the preview cannot have come from it.
    memset(thdArrayEE, 0, sizeof thdArrayEE);
    ShowPageOf(PARA2_RING_VTHDMODE);
    Choose(PARA2_RING_VTHDMODE, 1);
    // Switching to AUTO moves the slider from the fixed threshold to the record's AUTO value.
    QCOMPARE(IntOf(PARA2_SLIDE_VTHD), 70);

    SlideByKey(PARA2_SLIDE_VTHD, 50, true);
    // In AUTO the threshold follows the video curve point by point: a video value of 301 at 50
    // percent gives 150, with the fraction dropped. The result goes to thdArrayDYN as a preview,
    // separate from the stored curve in thdArrayEE.
    for (int i = 0; i < 256; i++) QCOMPARE((int)thdArrayDYN[i], (int)(unsigned short)(video[i] * 50 / 100));
    QCustomPlot *graph = VideoGraph();
    QVERIFY(graph);
    QCOMPARE(graph->graphCount(), 3);  // video, stored curve, preview
    QCOMPARE(graph->graph(2)->data()->at(128)->value, (double)thdArrayDYN[128]);
    QCOMPARE((int)pset.VideoThdAuto, 70);

    stop_flag = 0;
    Press(PARA2_SLIDE_VTHD);
    QTest::mouseRelease(W(PARA2_SLIDE_VTHD), Qt::LeftButton);
    // In AUTO, pressing the slider ends the running loop.
    QCOMPARE(stop_flag, 1);
}

// AUTO draws the stored curve, or the preview while RAW is on; FIXED the
// record's fixed line.
void TstParamsControls::thresholdModeSwitch()
{
    ShowPageOf(PARA2_RING_VTHDMODE);
    const struct {
        int raw;
        int mode;
        double drawn;
        bool saveDimmed;
    } kCases[] = {{0, 1, 100.0, false}, {1, 1, 200.0, false}, {1, 0, double(ADCMAX * 40 / 100), true}};
    for (const auto &c : kCases) {
        SetCtrlVal(pPA, PANEL_TOGG_RAW, c.raw);
        // Moves the slider away from both 70 and 40, so the value checked below must have been set
        // by the mode choice.
        SlideByKey(PARA2_SLIDE_VTHD, 90, true);
        // This has to come after the slider move, because moving the slider in AUTO recalculates
        // thdArrayDYN and would overwrite the marker values.
        for (int i = 0; i < 256; i++) {
            thdArrayEE[i] = 100;
            thdArrayDYN[i] = 200;
        }
        // The second row chooses the mode that is already set; the slider must return to 70 and
        // the curve must be redrawn even so.
        Choose(PARA2_RING_VTHDMODE, c.mode);
        QCOMPARE(IntOf(PARA2_SLIDE_VTHD), c.mode ? 70 : 40);
        QCOMPARE(Dimmed(PARA2_BTN_SAVEVTHD), c.saveDimmed);
        QCOMPARE(VideoGraph()->graph(1)->data()->at(10)->value, c.drawn);
    }
    // Switches RAW off again, so the later tests do not inherit it from this one.
    SetCtrlVal(pPA, PANEL_TOGG_RAW, 0);
}

void TstParamsControls::helpPopups_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("text");
    // The texts are compared exactly, including line breaks and blanks before them, so a change to
    // a popup's wording has to be made here too. The CCD mode ring is left out because its popup
    // is placed by a different rule, which ccdModeHelpPlacement() checks.
    const struct {
        int control;
        const char *text;
    } kHelp[] = {
        {PARA1_RING_EVALMODE, "EVALUATION-MODE:\nDrop-down element to select an evaluation mode at the sensor."},
        {PARA1_RING_TOLMODE,
         "TOLERANCE-MODE:\nWith this drop-down list the mode for the tolerance-window-calculation can be set."},
        {PARA1_RING_POLARITY, "POLARITY:\nDrop-down element to change the polarity (0V,+24VDC) of the digital "
                              "outputs OUTx of the sensor."},
        {PARA1_RING_AVERAGE, "AVERAGE:\nNumber N of line-scans which are stored\nin a ring-buffer. On each "
                             "main-loop-cycle\na mean-value is calculated out of the ring-buffer.\nThe switching "
                             "frequency is reduced by 1/N .\n"},
        {PARA1_RING_ANAMODE, "ANALOG-OUT:\nDrop-down element to preset the mode\nof the analog output. The "
                             "analog-output is connected to /pin8/red/8-pole socket."},
        {PARA1_BINSW_OUTMODE, "ANALOG-OUT-MODE:\nBinary-Switch to set the mode U[0...10V] or I[4...20mA] \nof the "
                              "analog output. The analog-output is connected to /pin8/red/8-pole socket."},
        {PARA1_RING_ZOOMMODE, "ZOOM-MODE:\nDrop-down element to preset the zoom mode of the analog output."},
        {PARA1_NUM_TOLHIGH,
         "TOLERANCE-HIGH:\nNumerical input field to preset the upper\ntolerance limit in [pixel] at the hardware."},
        {PARA1_NUM_TOLLOW,
         "TOLERANCE-LOW:\nNumerical input field to preset the lower tolerance limit in [pixel] at the sensor."},
        {PARA1_BTN_TEACH,
         "TEACH-BUTTON:\nStart teach procedure at sensor.\nThe actual pixel-position == teach value"},
        {PARA1_NUM_TEACH,
         "TEACH-VALUE [Pixel]:\nEdit-field to preset the pixel-position of the setpoint value == teach value."},
        {PARA2_SLIDE_POWER, "POWER:\nWith this slider, the power of the light-\nsource at the sensor can be set."},
        {PARA2_SLIDE_EXPOSURE,
         "EXPOSURE-TIME [ms]:\nWith this slider, the exposure time of the\nccd-receiver can be set."},
        {PARA2_SLIDE_VTHD, "V-THD:\nWith this slider, the video-threshold for the calculation of the edges can be "
                           "set. It is displayed by the green horiz. line!"},
        {PARA2_RING_VTHDMODE, "VIDEO-THD-MODE:\nFIXED: Horizontal video-threshold is used. \nAUTO:  "
                              "Video-threshold is calculated from\nthe intensity profile."},
        {PARA2_BTN_SAVEVTHD, "SAVE V-THD:\nWith this button the actual video-threshold\nis stored to the EEPROM "
                             "of the sensor.\nATTENTION: LIGHT-MEASURING \nSECTION MUST BE FREE !"},
        {PARA2_BINSW_TARGET, "TARGET SWITCH\nSelect storage location for video-threshold.\nRAM:    store in "
                             "volatile RAM memory.\nEEPROM: store in nonvolatile EEPROM."},
        {PARA2_RING_FILTER, "SMOOTH-VIDEO-SIGNAL:\nActivate/Deactivate digital filtering of the\nvideo-signal. A "
                            "moving average of n-th\norder is applied to the video-data."},
        {PARA2_RING_LEDSOURCE,
         "LED LIGHT-SOURCE:\nWith this drop-down element the type of the \nLED light source can be set."},
        {PARA2_RING_BGMODE, "BACKGROUND-COMP-MODE:\nWith this drop-down element the background "
                            "light-\ncompensation can be activated."},
        {PARA2_RING_POWERMODE, "POWER-MODE:\nDrop-down element to enable or disable \nthe dynamic-power control "
                               "at the\nlighting unit of the sensor hardware."},
        {PARA3_RING_TRIGMODE, "EXT-IN0-TRIG-MODE:\nSelect a working-mode at Q-VOR-sensor\nfor external IN0 "
                              "digital input <pin3> wire of \n8-pole. female connector."},
        {PARA3_RING_HARDWARE, "HARDWARE OPERATION-MODE:\nDrop-down element to enable or disable \nharware "
                              "components e.g. the button or\npotentiometer at the sensor-housing."},
        {PARA3_NUM_TRGPIX, "MIN-TRIGGER-PIXEL:\nNumerical input to set the minimum \nnumber of dark-pixel for the "
                           "internal-trigger \nevent at the sensor."},
        {PARA3_RING_INTTRIG,
         "INTERNAL-TRIGGGER-MODE:\nDrop-down element to select an\ninternal trigger mode at the sensor."},
    };
    // Names each row after its control, so a failure report says which popup is wrong.
    for (const auto &h : kHelp) QTest::newRow(kUirControlNames[h.control]) << h.control << QString(h.text);
}

// Beside the main tab control at the control's height (kept inside the
// window), closed again by a click on it.
void TstParamsControls::helpPopups()
{
    QFETCH(int, control);
    QFETCH(QString, text);
    ShowPageOf(control);
    QWidget *help = PlatformPanelWidget(pPH);
    // The popup of the previous row must be closed, or the visibility check after the right click
    // would pass without a new popup.
    QVERIFY(!help->isVisible());
    RightClick(control);
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(HelpText(), text);

    int tt, tl, th, tw, ct, cl, ch, cw;
    GetCtrlBoundingRect(pPA, PANEL_TAB_MAIN, &tt, &tl, &th, &tw);
    GetCtrlBoundingRect(PanelOf(control), control, &ct, &cl, &ch, &cw);
    const QWidget *main = PlatformPanelWidget(pPA);
    // The control's position counts from its page, so the top of the tab control is added, plus
    // 25. With a tab top of 60 and a control top of 300 that is 385; a 250 high popup in a 600
    // high window is moved up to 350. The outer qMax keeps the result at 0 if the popup is larger
    // than the window.
    const int top = qMax(0, qMin(tt + ct + 25, main->height() - help->height()));
    const int left = qMax(0, qMin(tl + tw + 5, main->width() - help->width()));
    QCOMPARE(help->pos(), QPoint(left, top));

    QWidget *box = PlatformCtrlWidget(pPH, HELP_TEXT);
    // In a scrolling text widget the mouse events go to the inner viewport, so the click has to be
    // sent there. A box without one is clicked directly.
    QWidget *viewport = box->findChild<QWidget *>("qt_scrollarea_viewport");
    QTest::mouseClick(viewport ? viewport : box, Qt::LeftButton);
    QTRY_VERIFY(!help->isVisible());
}

// Measured from the third page itself.
void TstParamsControls::ccdModeHelpPlacement()
{
    ShowPageOf(PARA3_RING_CCDMODE);
    QWidget *help = PlatformPanelWidget(pPH);
    // Remembered because the right click must open the help without changing the ring's selection.
    const int modeBefore = IntOf(PARA3_RING_CCDMODE);
    RightClick(PARA3_RING_CCDMODE);
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(HelpText(), QString("CCD-OPERATION-MODE:\nSet the operation mode of the linear-image sensor.\n"
                                 "NORMAL-SPEED -> HIGH RESOLUTION\nDOUBLE-SPEED -> HALF RESOLUTION"));
    int pageTop = 0, pageLeft = 0, ct, cl, ch, cw;
    GetPanelAttribute(pPara3, ATTR_TOP, &pageTop);
    GetPanelAttribute(pPara3, ATTR_LEFT, &pageLeft);
    GetCtrlBoundingRect(pPara3, PARA3_RING_CCDMODE, &ct, &cl, &ch, &cw);
    const QWidget *main = PlatformPanelWidget(pPA);
    // Uses the top of the page panel in place of the tab control, with the same distance of 25 and
    // the same limits.
    const int top = qMax(0, qMin(pageTop + ct + 25, main->height() - help->height()));
    // The horizontal position is the page's left edge plus the width of the ring plus 5, so this
    // popup is placed by the ring's width and not beside the tab control.
    const int left = qMax(0, qMin(pageLeft + cw + 5, main->width() - help->width()));
    QCOMPARE(help->pos(), QPoint(left, top));
    QCOMPARE(IntOf(PARA3_RING_CCDMODE), modeBefore);
    // This test does not close the popup by a click, so it hides the panel itself.
    HidePanel(pPH);
}

// QtTest calls this once after the last test, also when tests have failed, so what Start() set up
// is ended in either case.
void TstParamsControls::cleanupTestCase()
{
    Finish();
}

// The macro creates no application object. Start() in initTestCase() has to run before a test
// touches a widget.
QTEST_APPLESS_MAIN(TstParamsControls)
#include "tst_params_controls.moc"
