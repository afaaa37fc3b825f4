// Arithmetic of the live display without widgets: evaluated position, object
// bar, tolerance windows, strip-chart limits and zoom, companions, unit
// conversion, scan-rate text, input LEDs, evaluation limits, RAW form and
// threshold lines.
#include <QtTest>

#include <cstring>

#include "gui/geometry.h"
#include "gui/gui.h"

// Qt Test keeps table cells as QVariant, so Span has to be a declared metatype before
// addColumn<Span> and QFETCH(Span, ...) can carry it. The objectBar and toleranceWindows tables
// depend on this.
Q_DECLARE_METATYPE(Span)

class TstGeometry : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data, calls the _data slot first
    // and then runs the test once for each row. A renamed test therefore needs its _data slot
    // renamed with it, or QFETCH finds no columns.
    void evaluatedPosition_data();
    void evaluatedPosition();
    void objectBar_data();
    void objectBar();
    void toleranceWindows_data();
    void toleranceWindows();
    void barClamps();
    void inWindow();
    void stripZoom_data();
    void stripZoom();
    void stripUnit();
    void companions_data();
    void companions();
    void analogOutput();
    void scanRate_data();
    void scanRate();
    void inputLeds_data();
    void inputLeds();
    void evalLimits_data();
    void evalLimits();
    void thresholdsAndRaw();
};

// An edge value of 0 stands for a missing edge. The centre is an integer mean, so 301 and 700 give
// 1001 / 2 = 500. When one of the edges is missing in mode 2, the expected result is the first
// pixel and not half of the other edge: 0 and 700 must give 1, not 350.
void TstGeometry::evaluatedPosition_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("pixB");
    QTest::addColumn<int>("pixE");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("mode 0: left edge") << 0 << 300 << 700 << 1 << 1024 << 1024 << 300;
    QTest::newRow("mode 1: right edge") << 1 << 300 << 700 << 1 << 1024 << 1024 << 700;
    QTest::newRow("mode 2: centre, truncated") << 2 << 301 << 700 << 1 << 1024 << 1024 << 500;
    QTest::newRow("mode 4: centre as well") << 4 << 100 << 201 << 1 << 1024 << 1024 << 150;
    QTest::newRow("mode 2, no left edge: first pixel") << 2 << 0 << 700 << 1 << 1024 << 1024 << 1;
    QTest::newRow("mode 2, no right edge: first pixel") << 2 << 300 << 0 << 1 << 1024 << 1024 << 1;
    QTest::newRow("mode 2, no left edge, pixB larger") << 2 << 0 << 700 << 20 << 1024 << 1024 << 20;
    // With pixB 0 the lower limit still has to be 1, because pixel numbers start there. The last
    // two rows test the other end: 1030 is cut to pixE, and with pixE 4096 the position 2000 is
    // cut to the pixel count 1024.
    QTest::newRow("mode 0, edge 0 goes to pixB/1") << 0 << 0 << 700 << 0 << 1024 << 1024 << 1;
    QTest::newRow("beyond pixE") << 1 << 300 << 1030 << 1 << 1024 << 1024 << 1024;
    QTest::newRow("pixE beyond N") << 1 << 300 << 2000 << 1 << 4096 << 1024 << 1024;
}

void TstGeometry::evaluatedPosition()
{
    QFETCH(int, mode);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, pixB);
    QFETCH(int, pixE);
    QFETCH(int, n);
    QFETCH(int, expected);
    // The two functions are tested as a chain. The first picks the position from the edges, the
    // second brings it into the range given by pixB, pixE and n, so a row fails if either step is
    // wrong.
    QCOMPARE(LimitEvaluatedPosition(EvaluatedPosition(mode, left, right), pixB, pixE, n), expected);
}

// With a single edge the side values decide where the object lies: sideA below sideB means from
// the edge to pixE, anything else, equality included, means from pixel 1 to the edge. The one-edge
// rows expect 300 as that edge, so the right edge 700 plays no part in them.
void TstGeometry::objectBar_data()
{
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("sideA");
    QTest::addColumn<int>("sideB");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<Span>("bar");
    // left edge 300, right edge 700, pixE 1024
    QTest::newRow("no edge") << 0 << 0 << 0 << false << Span{0, 0};
    QTest::newRow("one edge, object to the right") << 1 << 10 << 20 << true << Span{300, 1024};
    QTest::newRow("one edge, object to the left") << 1 << 20 << 10 << true << Span{1, 300};
    QTest::newRow("one edge, sides equal: left") << 1 << 15 << 15 << true << Span{1, 300};
    QTest::newRow("two edges") << 2 << 0 << 0 << true << Span{300, 700};
    QTest::newRow("more edges") << 5 << 0 << 0 << true << Span{300, 700};
}

void TstGeometry::objectBar()
{
    QFETCH(int, edges);
    QFETCH(int, sideA);
    QFETCH(int, sideB);
    QFETCH(bool, drawn);
    QFETCH(Span, bar);
    // The start values -7 cannot be mistaken for a real bar, so a call that returns true without
    // filling the span fails. When nothing is drawn the span is left unchecked.
    Span got{-7, -7};
    QCOMPARE(ObjectBar(edges, sideA, sideB, 300, 700, 1024, &got), drawn);
    if (drawn) {
        QCOMPARE(got.x1, bar.x1);
        QCOMPARE(got.x2, bar.x2);
    }
}

// Outside mode 2 there is one window, s - tl to s + tu: 500 with tu 100 and tl 50 gives 450 to
// 600. In mode 2 the nominal size s is laid around position e and each edge gets a window reaching
// tu / 2 outwards and tl / 2 inwards. For e 512 and s 200 the edges are 412 and 612, so the
// windows are 402 to 417 and 607 to 622.
void TstGeometry::toleranceWindows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("tu");
    QTest::addColumn<int>("tl");
    QTest::addColumn<int>("count");
    QTest::addColumn<Span>("w1");
    QTest::addColumn<Span>("w2");
    const Span none{0, 0};
    // N = 1024 throughout
    QTest::newRow("window around teach value") << 1 << 2 << 400 << 500 << 100 << 50 << 1 << Span{450, 600} << none;
    QTest::newRow("start negative -> 1") << 0 << 1 << 0 << 30 << 10 << 50 << 1 << Span{1, 40} << none;
    // The lower limit acts on negative starts only: 50 - 50 = 0 stays 0, while 30 - 50 = -20 in
    // the row above becomes 1.
    QTest::newRow("start 0 stays 0") << 0 << 1 << 0 << 50 << 10 << 50 << 1 << Span{0, 60} << none;
    QTest::newRow("end above N-1 -> N") << 1 << 1 << 0 << 1000 << 100 << 10 << 1 << Span{990, 1024} << none;
    QTest::newRow("end N-1 stays") << 1 << 1 << 0 << 1000 << 23 << 10 << 1 << Span{990, 1023} << none;
    QTest::newRow("drawn without edges too") << 3 << 0 << 0 << 500 << 10 << 10 << 1 << Span{490, 510} << none;
    QTest::newRow("mode 2, no edge: no window") << 2 << 0 << 512 << 200 << 20 << 10 << 0 << none << none;
    QTest::newRow("mode 2: one window per edge")
        << 2 << 2 << 512 << 200 << 20 << 10 << 2 << Span{402, 417} << Span{607, 622};
    // Each half is truncated on its own: 201 / 2 = 100, 21 / 2 = 10 and 11 / 2 = 5, which gives
    // the same windows as the even sizes in the row before. The single edge here also shows that
    // one edge is enough for both windows.
    QTest::newRow("mode 2: odd sizes truncate")
        << 2 << 1 << 512 << 201 << 21 << 11 << 2 << Span{402, 417} << Span{607, 622};
    // Start and end are limited separately, so a window can end before it starts. Here the left
    // edge is 50 - 100 = -50, the start -60 becomes 1 and the end -45 stays as it is. The row with
    // e 1100 gives the mirror case, 1040 to 1024.
    QTest::newRow("mode 2: first start negative -> 1")
        << 2 << 2 << 50 << 200 << 20 << 10 << 2 << Span{1, -45} << Span{145, 160};
    QTest::newRow("mode 2: second window never limited")
        << 2 << 2 << 1000 << 200 << 20 << 10 << 2 << Span{890, 905} << Span{1095, 1110};
    QTest::newRow("mode 2: first end above N-1 -> N")
        << 2 << 2 << 1100 << 100 << 20 << 10 << 2 << Span{1040, 1024} << Span{1145, 1160};
}

void TstGeometry::toleranceWindows()
{
    QFETCH(int, mode);
    QFETCH(int, edges);
    QFETCH(int, e);
    QFETCH(int, s);
    QFETCH(int, tu);
    QFETCH(int, tl);
    QFETCH(int, count);
    QFETCH(Span, w1);
    QFETCH(Span, w2);
    // Both entries start with impossible values, so an entry that was counted but not written is
    // noticed. Only as many windows are compared as the returned count announces.
    Span out[2] = {{-7, -7}, {-7, -7}};
    QCOMPARE(ToleranceWindows(mode, edges, e, s, tu, tl, 1024, out), count);
    if (count >= 1) {
        QCOMPARE(out[0].x1, w1.x1);
        QCOMPARE(out[0].x2, w1.x2);
    }
    if (count == 2) {
        QCOMPARE(out[1].x1, w2.x1);
        QCOMPARE(out[1].x2, w2.x2);
    }
}

// The three clamps agree at the upper end and differ at zero: a bar tolerance of 0 is kept, while
// teach and strip pixels are raised to 1. Large input such as 60000 becomes the pixel count.
void TstGeometry::barClamps()
{
    const struct {
        int v, teach, barTol, strip;
    } cases[] = {
        {0, 1, 0, 1}, {1, 1, 1, 1}, {500, 500, 500, 500}, {1022, 1022, 1022, 1022},
        {1023, 1023, 1023, 1023}, {1024, 1024, 1024, 1024}, {60000, 1024, 1024, 1024},
    };
    for (const auto &c : cases) {
        QCOMPARE(ClampTeachPixel(c.v, 1024), c.teach);
        QCOMPARE(ClampBarTolerance(c.v, 1024), c.barTol);
        QCOMPARE(ClampStripPixel(c.v, 1024), c.strip);
    }
    // N - 1 is the last value that is kept: one above goes to N.
    QCOMPARE(ClampTeachPixel(1024, 1025), 1024);
    QCOMPARE(ClampTeachPixel(1024, 1024), 1024);
    QCOMPARE(ClampTeachPixel(1023, 1023), 1023);
    QCOMPARE(ClampTeachPixel(1023, 1022), 1022);
}

// The tolerance window of the switching output: s + tu .. s - tl, limited
// to 1 .. n - 1, both ends inside.
void TstGeometry::inWindow()
{
    const struct {
        int m, s, tu, tl, n;
        bool in;
    } cases[] = {
        {512, 512, 100, 100, 1024, true},  {612, 512, 100, 100, 1024, true},  {613, 512, 100, 100, 1024, false},
        {412, 512, 100, 100, 1024, true},  {411, 512, 100, 100, 1024, false}, {1023, 1000, 100, 0, 1024, true},
        {1024, 1000, 100, 0, 1024, false}, {1, 10, 0, 100, 1024, true},       {0, 10, 0, 100, 1024, false},
        {512, 512, 0, 0, 1024, true},      {513, 512, 0, 0, 1024, false},
    };
    for (const auto &c : cases) QCOMPARE(MValueInWindow(c.m, c.s, c.tu, c.tl, c.n), c.in);
}

// In tol-mode 0 the limits come from upper and lower, in tol-mode 1 from d on both sides. A
// tolerance below 40 gives a zoom margin of 40 pixels, from 40 on twice the tolerance. If M lies
// beyond that margin, the zoom limit follows M with 60 pixels of room in the first case and 100 in
// the second. Upper 39 ends at 540, so M 560 moves it to 620; upper 40 ends at 580 and M 560
// leaves it there.
void TstGeometry::stripZoom_data()
{
    QTest::addColumn<int>("tolMode");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("ul");
    QTest::addColumn<int>("ll");
    QTest::addColumn<int>("zlow");
    QTest::addColumn<int>("zhigh");
    // N = 1024; limits applied
    QTest::newRow("tol-mode 0, upper 39, M 560: M + 60")
        << 0 << 500 << 1 << 39 << 39 << 560 << 539 << 461 << 460 << 620;
    QTest::newRow("tol-mode 0, upper 40, M 560: S + 2*40")
        << 0 << 500 << 1 << 40 << 40 << 560 << 540 << 460 << 420 << 580;
    QTest::newRow("tol-mode 0, upper 40, M 581: M + 100")
        << 0 << 500 << 1 << 40 << 40 << 581 << 540 << 460 << 420 << 681;
    QTest::newRow("tol-mode 0, upper 40, M 580 exactly: stays")
        << 0 << 500 << 1 << 40 << 40 << 580 << 540 << 460 << 420 << 580;
    QTest::newRow("tol-mode 0, lower 39, M 440: M - 60")
        << 0 << 500 << 1 << 100 << 39 << 440 << 600 << 461 << 380 << 700;
    QTest::newRow("tol-mode 0, lower 50, M 380: M - 100")
        << 0 << 500 << 1 << 100 << 50 << 380 << 600 << 450 << 280 << 700;
    // Each side picks its margin by itself: upper 10 gives 500 + 40 = 540, while lower 300 gives
    // 500 - 600 = -100, which is raised to 1. The d of 7 has no effect in this mode.
    QTest::newRow("tol-mode 0: sides independent")
        << 0 << 500 << 7 << 10 << 300 << 500 << 510 << 200 << 1 << 540;
    QTest::newRow("tol-mode 1, D 10: fixed margin")
        << 1 << 500 << 10 << 300 << 300 << 500 << 510 << 490 << 460 << 540;
    QTest::newRow("tol-mode 1, D 10, M 600: M + 60")
        << 1 << 500 << 10 << 300 << 300 << 600 << 510 << 490 << 460 << 660;
    QTest::newRow("tol-mode 1, D 50: twice D")
        << 1 << 500 << 50 << 0 << 0 << 500 << 550 << 450 << 400 << 600;
    QTest::newRow("tol-mode 1, D 50, M 350: M - 100")
        << 1 << 500 << 50 << 0 << 0 << 350 << 550 << 450 << 250 << 600;
    QTest::newRow("near pixel 1: low limits to 1")
        << 1 << 10 << 20 << 0 << 0 << 10 << 30 << 1 << 1 << 50;
    // The strip chart stops at N - 1, unlike the bar graph windows, which go to N. Here 1010 + 20
    // = 1030 and 1010 + 40 = 1050 both become 1023.
    QTest::newRow("near N: high limits to N - 1")
        << 1 << 1010 << 20 << 0 << 0 << 1010 << 1023 << 990 << 970 << 1023;
}

void TstGeometry::stripZoom()
{
    QFETCH(int, tolMode);
    QFETCH(int, s);
    QFETCH(int, d);
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(int, m);
    QFETCH(int, ul);
    QFETCH(int, ll);
    QFETCH(int, zlow);
    QFETCH(int, zhigh);
    // The geometry is computed first and limited afterwards, so the rows show the combined result.
    // The companions 3 and 4 are arbitrary and differ from each other, which reveals a swap of a
    // and b; s, m and both companions must come through unchanged.
    StripSample v = LimitStripSample(StripGeometry(tolMode, s, d, upper, lower, m, 3, 4), 1024);
    QCOMPARE(v.ul, ul);
    QCOMPARE(v.ll, ll);
    QCOMPARE(v.zlow, zlow);
    QCOMPARE(v.zhigh, zhigh);
    QCOMPARE(v.s, s);
    QCOMPARE(v.m, m);
    QCOMPARE(v.a, 3);
    QCOMPARE(v.b, 4);
}

// In pixels the sample passes through unchanged. In millimetres the six values are scaled exactly,
// but the axis ends are widened to whole numbers: 460 * 0.0125 = 5.75 goes down to 5 and 620 *
// 0.0125 = 7.75 goes up to 8, so that scaling cannot cut off a trace.
void TstGeometry::stripUnit()
{
    StripSample v{540, 460, 500, 560, 2, 3, 460, 620};
    StripPoint px = StripPointForUnit(v, 0, 0.0125, 12.75, 1024);
    const double pixels[6] = {540, 460, 500, 560, 2, 3};  // UL, LL, S, M, B, A
    for (int i = 0; i < 6; i++) QCOMPARE(px.values[i], pixels[i]);
    QCOMPARE(px.fullHigh, 1024.0);
    QCOMPARE(px.zlow, 460.0);
    QCOMPARE(px.zhigh, 620.0);

    StripPoint mm = StripPointForUnit(v, 1, 0.0125, 12.75, 1024);
    for (int i = 0; i < 6; i++) QCOMPARE(mm.values[i], pixels[i] * 0.0125);
    QCOMPARE(mm.fullHigh, 13.0);   // ceil of 12.75
    QCOMPARE(mm.zlow, 5.0);        // 5.75 truncated
    QCOMPARE(mm.zhigh, 8.0);       // 7.75 rounded up
}

// A minimum of N - 1 is the state before any minimum has been seen. Mode 2 replaces it by 1, mode
// 3 passes it on as 1023. A mode outside 0 to 3 falls back to the ends of the line, 1 and N - 1.
void TstGeometry::companions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    // M 500, max 700, N 1024
    QTest::newRow("0: both the measured value") << 0 << 300 << 500 << 500;
    QTest::newRow("1: max and M") << 1 << 300 << 700 << 500;
    QTest::newRow("2: M and min") << 2 << 300 << 500 << 300;
    QTest::newRow("2: no minimum yet -> 1") << 2 << 1023 << 500 << 1;
    QTest::newRow("3: max and min") << 3 << 300 << 700 << 300;
    QTest::newRow("3: min N-1 kept") << 3 << 1023 << 700 << 1023;
    QTest::newRow("other: full line") << 7 << 300 << 1 << 1023;
}

void TstGeometry::companions()
{
    QFETCH(int, mode);
    QFETCH(int, minValue);
    QFETCH(int, a);
    QFETCH(int, b);
    int ga = -1, gb = -1;
    AnalogCompanions(mode, 500, 700, minValue, 1024, &ga, &gb);
    QCOMPARE(ga, a);
    QCOMPARE(gb, b);
}

void TstGeometry::analogOutput()
{
    QCOMPARE(AnalogOutputValue(0, 500, 700, 300), 500);
    QCOMPARE(AnalogOutputValue(1, 500, 700, 300), 700);
    QCOMPARE(AnalogOutputValue(2, 500, 700, 300), 300);
    QCOMPARE(AnalogOutputValue(3, 500, 700, 300), 400);
    // Mode 3 is maximum minus minimum. Before real extremes exist the difference can be negative,
    // 10 - 1023 = -1013, and must not wrap to a large unsigned number.
    QCOMPARE(AnalogOutputValue(3, 500, 10, 1023), -1013);  // signed
    QCOMPARE(AnalogOutputValue(6, 500, 700, 300), 500);
    // 2048000 = 125 um per pixel
    QCOMPARE(PixelToMm(2048000u, 8.0), 1.0);
    // The largest slope times the largest 16-bit pixel value exceeds 32 bits by far, so this holds
    // only if the product is formed in floating point. The divisor is 16384 slope steps per
    // micrometre times 1000 micrometres per millimetre.
    QCOMPARE(PixelToMm(4294967295u, 65535.0), 4294967295.0 * 65535.0 / 16384000.0);
}

// The rate is 1000000 / period. Up to 10 scans per second it has one decimal, above that it is a
// rounded whole number: 99999 us is just above 10 and loses the decimal, and 1500 us gives 666.67,
// shown as 667. Period 0 must not reach the division and gives a dash.
void TstGeometry::scanRate_data()
{
    QTest::addColumn<uint>("periodUs");
    QTest::addColumn<QString>("text");
    QTest::newRow("100000 us: 10.0 with one decimal") << 100000u << "10.0";
    QTest::newRow("99999 us: 10.0001 shown as 10") << 99999u << "10";
    QTest::newRow("1500 us: rounded") << 1500u << "667";
    QTest::newRow("1000 us") << 1000u << "1000";
    QTest::newRow("slow: 0.3") << 3000000u << "0.3";
    QTest::newRow("1 us") << 1u << "1000000";
    QTest::newRow("largest period") << 4294967295u << "0.0";
    QTest::newRow("0: no rate") << 0u << "-";
}

void TstGeometry::scanRate()
{
    QFETCH(uint, periodUs);
    QFETCH(QString, text);
    char out[32];
    // The buffer is filled with x so that a missing terminating zero shows up as extra characters
    // in the comparison.
    memset(out, 'x', sizeof out);
    ScanRateText(periodUs, out, sizeof out);
    QCOMPARE(QString::fromLatin1(out), text);
}

// For states 0 to 3 bit 0 drives the first LED and bit 1 the second. State 4 counts as a button in
// hardware mode 1 and changes nothing in hardware mode 0. Of the higher states listed, only 6
// lights the second LED.
void TstGeometry::inputLeds_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("hwMode");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("in0");
    QTest::addColumn<int>("in1");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << 1 << true << 0 << 0 << "IN1";
    QTest::newRow("1") << 1 << 1 << true << 1 << 0 << "IN1";
    QTest::newRow("2") << 2 << 1 << true << 0 << 1 << "IN1";
    QTest::newRow("3") << 3 << 1 << true << 1 << 1 << "IN1";
    QTest::newRow("4, hardware mode 1: button") << 4 << 1 << true << 0 << 1 << "BTN";
    QTest::newRow("4, hardware mode 0: unchanged") << 4 << 0 << false << 0 << 0 << "";
    QTest::newRow("5") << 5 << 0 << true << 0 << 0 << "IN1";
    QTest::newRow("6") << 6 << 0 << true << 0 << 1 << "IN1";
    QTest::newRow("7") << 7 << 0 << true << 0 << 0 << "IN1";
    QTest::newRow("65535") << 65535 << 3 << true << 0 << 0 << "IN1";
}

void TstGeometry::inputLeds()
{
    QFETCH(int, state);
    QFETCH(int, hwMode);
    QFETCH(bool, changed);
    QFETCH(int, in0);
    QFETCH(int, in1);
    QFETCH(QString, label);
    int g0 = -1, g1 = -1;
    const char *gl = nullptr;
    QCOMPARE(InputLedState(state, hwMode, &g0, &g1, &gl), changed);
    // An unchanged state promises no output values, and the label pointer may still be null here,
    // so the comparisons below must not run.
    if (!changed) return;
    QCOMPARE(g0, in0);
    QCOMPARE(g1, in1);
    QCOMPARE(QString::fromLatin1(gl), label);
}

// A begin outside the range goes to pixB or pixE - 1, an end to pixB + 1 or pixE, which leaves
// room for the other limit. Values exactly on the range ends are kept, even a begin of 1024 or an
// end of 1.
void TstGeometry::evalLimits_data()
{
    QTest::addColumn<bool>("begin");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("limited");
    // pixB 1, pixE 1024
    QTest::newRow("begin 0 -> pixB") << true << 0 << 1 << true;
    QTest::newRow("begin 5000 -> pixE - 1") << true << 5000 << 1023 << true;
    QTest::newRow("begin 1025 -> pixE - 1") << true << 1025 << 1023 << true;
    QTest::newRow("begin 1024 kept") << true << 1024 << 1024 << false;
    QTest::newRow("begin 1 kept") << true << 1 << 1 << false;
    QTest::newRow("end 5000 -> pixE") << false << 5000 << 1024 << true;
    QTest::newRow("end 0 -> pixB + 1") << false << 0 << 2 << true;
    QTest::newRow("end 800 kept") << false << 800 << 800 << false;
    QTest::newRow("end 1 kept") << false << 1 << 1 << false;
}

void TstGeometry::evalLimits()
{
    QFETCH(bool, begin);
    QFETCH(int, v);
    QFETCH(int, expected);
    QFETCH(bool, limited);
    // The flag starts with the opposite of the expected value, so a function that sets it only in
    // one of the two cases fails.
    bool got = !limited;
    const unsigned short r = begin ? LimitEvalBegin((unsigned short)v, 1, 1024, &got)
                                   : LimitEvalEnd((unsigned short)v, 1, 1024, &got);
    QCOMPARE((int)r, expected);
    QCOMPARE(got, limited);
}

// The threshold is a percentage of full scale, truncated: 255 * 40 / 100 = 102. The first and the
// last element are both checked to prove that the whole line of 256 entries is filled.
void TstGeometry::thresholdsAndRaw()
{
    unsigned short line[256];
    FillFixedThreshold(line, 1024, 33);
    for (unsigned short t : line) QCOMPARE(t, (unsigned short)337);  // 337.92 truncated
    FillFixedThreshold(line, 255, 40);
    QCOMPARE(line[0], (unsigned short)102);
    QCOMPARE(line[255], (unsigned short)102);

    // RAW: above the threshold -> distance to full scale, at or below -> 0.
    FillFixedThreshold(line, 1024, 33);
    line[3] = 900;
    short video[256];
    for (int i = 0; i < 256; i++) video[i] = (short)(i * 4);
    // A negative sample must count as below the threshold. Compared as an unsigned number it would
    // be huge and end up above it.
    video[0] = -5;
    RawTransform(video, line, 1024, 256);
    QCOMPARE(video[0], (short)0);
    QCOMPARE(video[84], (short)0);           // 336 at or below 337
    QCOMPARE(video[85], (short)(1024 - 340));
    QCOMPARE(video[255], (short)(1024 - 1020));
    QCOMPARE(video[3], (short)0);            // 12 below its own threshold 900
}

// The arithmetic needs no application object, so the main function creates none. The moc include
// below is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TstGeometry)
#include "tst_geometry.moc"
