// Main-panel handlers and the measurement displays of the whole program:
// evaluation limits through real edits, help texts and their placement, the
// max/min decoration, RESET while idle, the displays, LEDs, bar graph and
// strip chart filled from measurement records, and a RUN against the simulator.
#include <QtTest>

#include <array>

#include <qcustomplot.h>

#include <cmath>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "apphost.h"
#include "globals.h"
#include "gui/geometry.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

// The buffer starts empty, so a read that writes nothing yields an empty string. Latin-1 maps each
// byte to one character, which keeps bytes above 127, such as the accents in the strip chart help,
// comparable.
QString Text(int panel, int control)
{
    char buf[1024] = "";
    GetCtrlVal(panel, control, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// The odd start value makes a read that delivers nothing fail the comparison instead of passing by
// chance; Attr uses the same value.
double Num(int panel, int control)
{
    double v = -12345;
    GetCtrlVal(panel, control, &v);
    return v;
}

int Attr(int panel, int control, int attr)
{
    int v = -12345;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

// A rectangle in plot coordinates with y1 as the lower and y2 as the upper side; fill is the brush
// colour as 0xRRGGBB.
struct Rect {
    double x1, y1, x2, y2;
    unsigned int fill;
};

// The rectangles the bar graph shows, in drawing order.
QList<Rect> BarRects()
{
    QList<Rect> out;
    auto *plot = qobject_cast<QCustomPlot *>(W(PANEL_BARGRAPH));
    // If the widget is not a QCustomPlot the loop does not run and the list stays empty. Hidden
    // rectangles are skipped, so the size of the list is the number of bars on display.
    for (int i = 0; plot && i < plot->itemCount(); i++) {
        auto *r = qobject_cast<QCPItemRect *>(plot->item(i));
        if (!r || !r->visible()) continue;
        const QColor c = r->brush().color();
        out.append({r->topLeft->coords().x(), r->bottomRight->coords().y(), r->bottomRight->coords().x(),
                    r->topLeft->coords().y(), (unsigned)((c.red() << 16) | (c.green() << 8) | c.blue())});
    }
    return out;
}

double CursorX(int cursor)
{
    double x = -1, y = -1;
    GetGraphCursor(pPA, PANEL_BARGRAPH, cursor, &x, &y);
    return x;
}

// Builds a record whose measured value is the distance of the edges. Fields not set here are zero,
// among them inputState, sideA, sideB and tolPix, so a test sets those it needs afterwards. The
// micrometre value is fixed at 50000 and does not follow the edges.
RawRecord Record(int left, int right, int edges, int teach)
{
    RawRecord r{};
    r.leftEdge = (uint16_t)left;
    r.rightEdge = (uint16_t)right;
    r.mValue = (uint16_t)(right - left);
    r.edgeCount = (uint16_t)edges;
    r.mValueUm = 50000;
    r.teachPos = (uint16_t)teach;
    r.maxValue = 420;
    r.minValue = 380;
    r.scanPeriod = 1400;
    return r;
}

}  // namespace

class TstMainPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void evaluationLimitsThroughEdits();
    void helpTextsAndPlacement();
    void maxMinDecorationToggles();
    void resetWhileIdleGoesOutAtOnce();
    void scanRateDisplay();
    void inputLedsAndWindowColour();
    void barGraphGeometry();
    void stripChartZoomAndHistory();
    void runShowsTheSensorsRecord();
};

// One running program serves all tests, and they share its globals pset and raw. The slots run in
// the order of their declaration, so what one test leaves behind is the start state of the next.
// The limits checked here, 1 and 1024, are the basis of the numbers further down.
void TstMainPanel::initTestCase()
{
    QVERIFY(Start({"--motion", "static"}));
    QCOMPARE(err_flag, 0);
    QCOMPARE(hwinfo.pixelCount, (short)1024);
    QCOMPARE(pixB, (short)1);
    QCOMPARE(pixE, (short)1024);
}

void TstMainPanel::cleanupTestCase()
{
    Finish();
}

// A typed value outside the range is corrected on display and stored in pset at once; an accepted
// value is only displayed. The stored column therefore depends on the row order: after 5000 became
// 1023, typing 300 still leaves 1023 in pset.
void TstMainPanel::evaluationLimitsThroughEdits()
{
    pset.EvalBegin = 1;
    pset.EvalEnd = 1024;
    const struct {
        int control;
        const char *typed;
        int shown;
        int stored;  // Eval-Begin / Eval-End afterwards
    } cases[] = {
        {PANEL_NUM_EBEG, "0", 1, 1},         // below pixB
        {PANEL_NUM_EBEG, "5000", 1023, 1023}, // above pixE: pixE - 1
        {PANEL_NUM_EBEG, "300", 300, 1023},   // accepted, collected later
        {PANEL_NUM_EEND, "800", 800, 1024},
        {PANEL_NUM_EEND, "0", 2, 2},          // below pixB: pixB + 1
        {PANEL_NUM_EEND, "5000", 1024, 1024},
    };
    for (const auto &c : cases) {
        Type(c.control, c.typed);
        const bool begin = c.control == PANEL_NUM_EBEG;
        QCOMPARE((int)Num(pPA, c.control), c.shown);
        QCOMPARE((int)(begin ? pset.EvalBegin : pset.EvalEnd), c.stored);
        double x = -1, y = -1;
        // Cursor 2 marks the evaluation begin and cursor 3 the end. Each must follow the displayed
        // value, even when pset still holds the older one.
        GetGraphCursor(pPA, PANEL_BARGRAPH, begin ? 2 : 3, &x, &y);
        QCOMPARE(x, double(c.shown));
        QCOMPARE(y, 1.0);
    }
}

// Places the help panel by rule: beside means 25 below the top of the control and 5 to the right
// of it, over-right means level with it and 25 inside its right edge, far-left means 200 plus one
// control width before its left edge. The result is then limited to the main window.
void TstMainPanel::helpTextsAndPlacement()
{
    enum { kBeside, kOverRight, kFarLeft, kNone };
    const struct {
        int control;
        int place;
        const char *text;
    } cases[] = {
        {PANEL_BTN_RUN, kBeside,
         "RUN-BUTTON:\nStart the continuosly serial RS232-data-transfer\nbetween PC and sensor...\n"
         "A frame of 16 meas.-values is transferred!"},
        {PANEL_BTN_STOP, kBeside, "STOP-BUTTON:\nStop the serial RS232-data-transfer\nbetween PC and sensor."},
        {PANEL_BTN_VIDEO, kBeside,
         "VIDEO-BUTTON:\nTransfer video-signal (pixel information) = intensity\n"
         "profile of the linear-image sensor via the serial communication interface to PC."},
        {PANEL_BTN_RESET, kBeside,
         "RESET-BUTTON:\nReset the actual maxima und minima\nvalues at the analog output /PIN8/ of the sensor.\n"
         "No software/hardware reset is done !"},
        {PANEL_MMSWITCH, kBeside,
         "MM/PIXEL SWITCH:\nWith this switch, the scaling of the Y-axis can be \nswitched between [mm] or [pixel]"},
        {PANEL_TOGG_ZOOM, kBeside,
         "ZOOM-TOGGLE-BUTTON:\nActivate / Deactivate automatic zoom function for y-axis.   "
         "The y-axis is scaled automatically to the measurement-values"},
        {PANEL_NUM_EBEG, kOverRight, "E-BEG:\nSet evaluation begin at the sensor\nEvaluation starts with this pixel ..."},
        {PANEL_NUM_EEND, kFarLeft, "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel ..."},
        {PANEL_STRIPCHART, kBeside,
         "ROLL-GRAPH-WINDOW:\nVisualizes the actual meas. value in \xb4roll-mode\xb4. \n"
         " The latest value is rolling from the left (index=100) to the right."},
        {PANEL_VIDEOGRAPH, kBeside,
         "VIDEO-GRAPH-WINDOW:\nVisualizes the actual video signal of the line-sensor.\n"
         "The video signal represents the analog-value over each pixel."},
        {PANEL_TOGG_RAW, kNone, ""},
    };
    int pw = 0, ph = 0, hw = 0, hh = 0;
    GetPanelAttribute(pPA, ATTR_WIDTH, &pw);
    GetPanelAttribute(pPA, ATTR_HEIGHT, &ph);
    GetPanelAttribute(pPH, ATTR_WIDTH, &hw);
    GetPanelAttribute(pPH, ATTR_HEIGHT, &hh);
    for (const auto &c : cases) {
        // Hiding the panel and clearing its text first keeps the previous case from satisfying the
        // checks of this one. It also lets the last case prove that a control without help leaves
        // the panel hidden.
        HidePanel(pPH);
        ResetTextBox(pPH, HELP_TEXT, "");
        // The graph of the other loop is hidden: show both so that each can be clicked.
        SetCtrlAttribute(pPA, c.control, ATTR_VISIBLE, 1);
        RightClick(c.control);
        int visible = -1;
        GetPanelAttribute(pPH, ATTR_PANEL_VISIBLE, &visible);
        if (c.place == kNone) {
            QCOMPARE(visible, 0);
            continue;
        }
        QCOMPARE(visible, 1);
        QCOMPARE(Text(pPH, HELP_TEXT), QString::fromLatin1(c.text));
        int top, left, height, width;
        GetCtrlBoundingRect(pPA, c.control, &top, &left, &height, &width);
        int t = top + 25, l = left + width + 5;
        if (c.place == kOverRight) t = top, l = left + width - 25;
        if (c.place == kFarLeft) t = top, l = left - width - 200;
        // The help panel stays inside the main window.
        l = std::max(0, std::min(l, pw - hw));
        t = std::max(0, std::min(t, ph - hh));
        int gotTop = -1, gotLeft = -1;
        GetPanelAttribute(pPH, ATTR_TOP, &gotTop);
        GetPanelAttribute(pPH, ATTR_LEFT, &gotLeft);
        QCOMPARE(gotTop, t);
        QCOMPARE(gotLeft, l);
    }
    HidePanel(pPH);
}

// Each double click flips the flag and the visibility of the four controls together, while the
// caption stays visible. The sequence ends with 1, so the RESET button is on display for the next
// test, which clicks it.
void TstMainPanel::maxMinDecorationToggles()
{
    const int group[4] = {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN, PANEL_BTN_RESET};
    QCOMPARE(deco_flag, 0);
    for (int expected : {1, 0, 1}) {
        QTest::mouseDClick(W(PANEL_DECO_MAXMIN), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(deco_flag, expected);
        for (int c : group) QCOMPARE(Attr(pPA, c, ATTR_VISIBLE), expected);
        QCOMPARE(Attr(pPA, PANEL_MAXMIN_TEXT, ATTR_VISIBLE), 1);
    }
}

void TstMainPanel::resetWhileIdleGoesOutAtOnce()
{
    QCOMPARE(stop_flag, 1);
    // Counting from a value read beforehand makes the check independent of RESET frames sent
    // earlier. Exactly one more must arrive, and reset_flag at 0 shows that no request is left
    // waiting.
    const uint64_t before = sim()->framesReceived(ORD_RESET);
    Click(PANEL_BTN_RESET);
    QCOMPARE(sim()->framesReceived(ORD_RESET), before + 1);
    QCOMPARE(reset_flag, 0);
    QCOMPARE(StatusLine(), QStringLiteral("RESET analog/digital output ... -> Ok!"));
}

// Feeds the periods through the global record and the real display function, so it covers the path
// from raw to the text control. 1400 us gives 714.3 and is shown as 714.
void TstMainPanel::scanRateDisplay()
{
    const struct {
        uint32_t period;
        const char *shown;
    } cases[] = {{100000, "10.0"}, {99999, "10"}, {1400, "714"}, {0, "-"}, {2500000, "0.4"}};
    for (const auto &c : cases) {
        raw = Record(300, 700, 2, 500);
        raw.scanPeriod = c.period;
        PlotVIDEOBarGraph();
        QCOMPARE(Text(pPA, PANEL_NUM_SCANRATE), QString(c.shown));
    }
}

// The order of the rows matters: state 4 in hardware mode 0 changes nothing, so its row repeats
// what the row before left on display, once the button label with 0 and 1, once IN1 with 1 and 0.
void TstMainPanel::inputLedsAndWindowColour()
{
    pset.ToleranceMode = 0;
    pset.UpperTolerance = 50;
    pset.LowerTolerance = 50;
    const struct {
        int state, hwMode, in0, in1;
        const char *label;
    } cases[] = {
        {3, 1, 1, 1, "IN1"}, {4, 1, 0, 1, "BTN"}, {4, 0, 0, 1, "BTN"},  // unchanged
        {1, 0, 1, 0, "IN1"}, {4, 0, 1, 0, "IN1"},                      // unchanged again
        {2, 0, 0, 1, "IN1"}, {9, 2, 0, 0, "IN1"},
    };
    for (const auto &c : cases) {
        raw = Record(300, 700, 2, 400);
        raw.inputState = (uint16_t)c.state;
        pset.HardwareMode = (uint16_t)c.hwMode;
        PlotVIDEOBarGraph();
        QCOMPARE((int)Num(pPA, PANEL_LED_IN0), c.in0);
        QCOMPARE((int)Num(pPA, PANEL_LED_IN1), c.in1);
        char label[32] = "";
        GetCtrlAttribute(pPA, PANEL_LED_IN1, ATTR_LABEL_TEXT, label, sizeof label);
        QCOMPARE(QString(label), QString(c.label));
    }
    // 400 +- 50: a measured value of 400 is inside, 451 outside.
    const struct {
        int left, right;
        unsigned int color;
    } values[] = {{300, 700, 0x008000}, {300, 751, 0xFF0000}, {300, 650, 0x008000}, {300, 649, 0xFF0000}};
    // The limits are 350 and 450, both inside: the edges give 400, 451, 350 and 349 pixels in
    // turn. Green must change to red one pixel beyond the limit, in the pixel field and in the
    // millimetre field alike.
    for (const auto &v : values) {
        raw = Record(v.left, v.right, 2, 400);
        PlotVIDEOBarGraph();
        QCOMPARE((unsigned)Attr(pPA, PANEL_NUM_MVALUE, ATTR_TEXT_BGCOLOR), v.color);
        QCOMPARE((unsigned)Attr(pPA, PANEL_NUM_MVALUE_MM, ATTR_TEXT_BGCOLOR), v.color);
    }
    // The last record measures 349 pixels but still carries 50000 um, so 50.0 shows that the
    // millimetre field comes from the record and is not computed from the pixels.
    QCOMPARE(Num(pPA, PANEL_NUM_MVALUE_MM), 50.0);
    QCOMPARE(Num(pPara1, PARA1_NUM_TEACH), 400.0);
}

void TstMainPanel::barGraphGeometry()
{
    pset.ToleranceMode = 0;
    pset.UpperTolerance = 20;
    pset.LowerTolerance = 10;
    pset.EvalBegin = 5;
    pset.EvalEnd = 1000;
    // Eval-Mode 2 with an object: one window per edge of an object of the
    // nominal size centred at the evaluated position.
    pset.EvalMode = 2;
    raw = Record(412, 612, 2, 200);
    PlotVIDEOBarGraph();
    QCOMPARE(CursorX(1), 512.0);
    QCOMPARE(CursorX(2), 5.0);
    QCOMPARE(CursorX(3), 1000.0);
    // The object bar comes first and fills the upper half, 0.5 to 1.0; the windows follow in the
    // lower half. With size 200 around 512, upper tolerance 20 and lower 10 they are 402 to 417
    // and 607 to 622.
    QList<Rect> r = BarRects();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].fill, 0xFF0000u);
    QCOMPARE(QList<double>({r[0].x1, r[0].y1, r[0].x2, r[0].y2}), QList<double>({412, 0.5, 612, 1.0}));
    QCOMPARE(QList<double>({r[1].x1, r[1].y1, r[1].x2, r[1].y2}), QList<double>({402, 0.0, 417, 0.5}));
    QCOMPARE(QList<double>({r[2].x1, r[2].x2}), QList<double>({607, 622}));
    QCOMPARE(r[1].fill, 0x00FF00u);

    // No left edge: evaluated at the first pixel; no edge at all: no window.
    raw = Record(0, 612, 0, 200);
    PlotVIDEOBarGraph();
    QCOMPARE(CursorX(1), 1.0);
    QCOMPARE(BarRects().size(), 0);

    // One edge, object towards the end of the line; window around the teach value.
    pset.EvalMode = 1;
    // Eval-Mode 1 evaluates the right edge, hence the cursor at 612, but the object bar of a
    // single edge starts at the left edge 412. sideA below sideB sends it to the end of the line.
    // The window is 500 - 10 to 500 + 20.
    raw = Record(412, 612, 1, 500);
    raw.sideA = 1;
    raw.sideB = 2;
    PlotVIDEOBarGraph();
    QCOMPARE(CursorX(1), 612.0);
    r = BarRects();
    QCOMPARE(r.size(), 2);
    QCOMPARE(QList<double>({r[0].x1, r[0].x2}), QList<double>({412, 1024}));
    QCOMPARE(QList<double>({r[1].x1, r[1].x2}), QList<double>({490, 520}));

    // Teach value beyond the line: drawn at the pixel count.
    raw = Record(412, 612, 1, 5000);
    raw.sideA = 3;
    raw.sideB = 2;
    PlotVIDEOBarGraph();
    r = BarRects();
    QCOMPARE(QList<double>({r[0].x1, r[0].x2}), QList<double>({1, 412}));
    QCOMPARE(QList<double>({r[1].x1, r[1].x2}), QList<double>({1014, 1024}));
    // Puts the full evaluation range back, since pset lives on into the following tests.
    pset.EvalBegin = 1;
    pset.EvalEnd = 1024;
}

void TstMainPanel::stripChartZoomAndHistory()
{
    // Switch and flag are both set, so that display and program agree on pixels whatever was
    // active before.
    SetCtrlVal(pPA, PANEL_MMSWITCH, 0);
    mm_flag = 0;
    auto *strip = qobject_cast<QCustomPlot *>(W(PANEL_STRIPCHART));
    Press(PANEL_BTN_RUN);  // mouse-down sets up the traces
    // The release lies outside the button, so the press never becomes a click and no transfer
    // starts. Only the trace setup done on mouse-down is wanted here.
    QTest::mouseRelease(W(PANEL_BTN_RUN), Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(Attr(pPA, PANEL_STRIPCHART, ATTR_NUM_TRACES), 6);

    pset.ToleranceMode = 0;
    pset.LowerTolerance = 39;
    pset.AnalogMode = 2;
    int zoom = 0;
    GetCtrlVal(pPA, PANEL_TOGG_ZOOM, &zoom);
    // The toggle is clicked only if it is off, which makes zoom active regardless of the earlier
    // state.
    if (!zoom) Click(PANEL_TOGG_ZOOM);
    const struct {
        int upper, m, zlow, zhigh;
    } cases[] = {{39, 560, 460, 620}, {40, 560, 460, 580}, {40, 600, 460, 700}};
    for (const auto &c : cases) {
        pset.UpperTolerance = (uint16_t)c.upper;
        raw = Record(100, 100 + c.m, 2, 500);
        // In analog mode 2 the companions are the measured value and the minimum. The unset
        // minimum 1023 is replaced by 1, which is the fifth value expected in newest below.
        raw.minValue = 1023;  // no minimum seen yet
        PlotRAWGraph();
        QCOMPARE(strip->yAxis->range().lower, double(c.zlow));
        QCOMPARE(strip->yAxis->range().upper, double(c.zhigh));
        // Order of the traces: upper limit, lower limit, teach value, measured value, B, A. The
        // lower limit is 500 - 39 = 461 in all cases, and the zoom starts at 500 - 40 = 460.
        const double newest[6] = {500.0 + c.upper, 461, 500, double(c.m), 1, double(c.m)};
        for (int t = 0; t < 6; t++) {
            // The history holds 100 samples of 6 values each, oldest first, so the newest sample
            // starts at index 99 * 6 = 594. The last point of each graph must be the same number.
            QCOMPARE(arrayNORM[594 + t], newest[t]);
            QCOMPARE(strip->graph(t)->data()->at(strip->graph(t)->data()->size() - 1)->value, newest[t]);
        }
    }
    // The samples roll through the 100 places of the history, and the chart
    // ends with exactly that history.
    QCOMPARE(arrayNORM[588 + 3], 560.0);
    QCOMPARE(arrayNORM[582 + 3], 560.0);
    QCOMPARE(Attr(pPA, PANEL_STRIPCHART, ATTR_POINTS_PER_SCREEN), 101);
    const auto data = strip->graph(3)->data();
    QVERIFY(data->size() >= 100);
    // The chart may hold more points than the history, so the comparison is aligned at the end of
    // the data.
    for (int k = 0; k < 100; k++) QCOMPARE(data->at(data->size() - 100 + k)->value, arrayNORM[6 * k + 3]);

    Click(PANEL_TOGG_ZOOM);  // off: the full line
    PlotRAWGraph();
    QCOMPARE(strip->yAxis->range().lower, 0.0);
    QCOMPARE(strip->yAxis->range().upper, 1024.0);

    // Sensor tolerance 0: the bar graph uses 0, the strip chart 1 pixel
    // (0.5 mm at 500 um per pixel).
    const uint32_t slope = pset.umSlope;
    // 500 * 16384 is a slope of 500 um per pixel, which turns one pixel into 0.5 mm. The previous
    // slope is saved above and restored at the end of the test, because later conversions use it
    // too.
    pset.umSlope = 500 * 16384;
    pset.ToleranceMode = 3;
    raw = Record(100, 600, 2, 500);
    raw.tolPix = 0;
    PlotVIDEOBarGraph();
    QCOMPARE(Num(pPA, PANEL_NUM_TOLUP_MM), 0.0);
    QCOMPARE(Num(pPA, PANEL_NUM_TOLLO_MM), 0.0);
    QCOMPARE(Num(pPara1, PARA1_NUM_TOLHIGH), 0.0);
    // The same record now goes through the strip chart, which raises the tolerance 0 to 1 pixel
    // and writes the same two millimetre fields again. What they show thus depends on which of the
    // two functions ran last.
    PlotRAWGraph();
    QCOMPARE(Num(pPA, PANEL_NUM_TOLUP_MM), 0.5);
    QCOMPARE(Num(pPA, PANEL_NUM_TOLLO_MM), 0.5);
    pset.ToleranceMode = 0;
    pset.umSlope = slope;
}

// Runs the whole path from the simulated sensor to the display. The mode is sent first and read
// back from the sensor's memory, so that sensor and program evaluate the same edge before the
// transfer starts.
void TstMainPanel::runShowsTheSensorsRecord()
{
    sim()->setObject(300.0, 700.0);
    // Evaluation on the left edge, in the sensor and in the program.
    Choose(PARA1_RING_EVALMODE, 0);
    Click(PANEL_BTN_SEND);
    QCOMPARE(sim()->ramField(8), uint16_t(0));
    QTest::qWait(20);
    // Another writer changes the teach field meanwhile: the next cycle shows
    // the sensor's value there again, although the record did not change.
    QTimer::singleShot(150, this, [] { SetCtrlVal(pPara1, PARA1_NUM_TEACH, 77); });
    // Both timers must be armed before RUN is clicked, because that click returns only after the
    // transfer has ended. The teach field is overwritten at 150 ms, which leaves time for further
    // cycles before STOP at 300 ms.
    QTimer::singleShot(300, this, [] { Click(PANEL_BTN_STOP); });
    Click(PANEL_BTN_RUN);
    QCOMPARE(StatusLine(), QStringLiteral("Data-Transfer Stopped!"));

    // What the sensor measures now (the object stands still).
    const std::array<uint8_t, 40> r = sim()->measurementRecord();
    // The record is little-endian: a 16-bit value has its low byte first, and the period takes
    // bytes 36 to 39. Its top byte is widened to uint32_t before the shift by 24, so a set high
    // bit cannot run into the sign of an int.
    auto u16 = [&r](int at) { return double(r[size_t(at)] | (r[size_t(at) + 1] << 8)); };
    const double left = u16(0), right = u16(2), mValue = u16(4), edges = u16(6), teach = u16(12);
    const double period = double(r[36] | (r[37] << 8) | (r[38] << 16) | (uint32_t(r[39]) << 24));
    QCOMPARE(edges, 2.0);
    QVERIFY(std::abs(left - 301) <= 3 && std::abs(right - 701) <= 3);
    QCOMPARE(Num(pPara1, PARA1_NUM_TEACH), teach);
    // Without this check the comparison above would prove nothing if the sensor's own teach value
    // happened to be 77.
    QVERIFY(teach != 77);
    QCOMPARE(Num(pPA, PANEL_NUM_LEFTEDGE), left);
    QCOMPARE(Num(pPA, PANEL_NUM_RIGHTEDGE), right);
    QCOMPARE(Num(pPA, PANEL_NUM_MVALUE), mValue);
    // Scans per second, a whole number above 10.
    QVERIFY(period > 0 && 1e6 / period > 10);
    bool whole = false;
    const int rate = Text(pPA, PANEL_NUM_SCANRATE).toInt(&whole);
    // toInt rejects a text with a decimal point or a dash, so whole confirms the format. The
    // difference of at most 0.5 allows for rounding to the nearest whole number.
    QVERIFY2(whole && std::abs(rate - 1e6 / period) <= 0.5,
             qPrintable(Text(pPA, PANEL_NUM_SCANRATE) + " for a period of " + QString::number(period) + " us"));
    QCOMPARE(CursorX(1), left);  // the evaluated position: the left edge
    QCOMPARE(arrayNORM[594 + 3], mValue);
}

// The macro creates no application object, so the widgets depend on Start in initTestCase having
// run before any test touches them.
QTEST_APPLESS_MAIN(TstMainPanel)
#include "tst_mainpanel.moc"
