// The simulated line scan as the measurement record and the video show it.
#include "rig.h"

#include <QtTest>

#include <set>

using namespace simtest;

namespace {

// Sample i sits at bytes 2i and 2i + 1, so a 512-byte reply holds samples 0 to 255. The cast to
// int16_t keeps the sign, so a negative sample stays negative instead of turning into a large
// positive number.
int16_t sample(const Bytes &video, int i) { return int16_t(u16(video, size_t(2 * i))); }

} // namespace

// QtTest runs the private slots in the order of their declaration. Where a slot with the same name
// plus _data exists, the test runs once per row of it. Each test builds its own Rig, so nothing
// carries over from an earlier one. QVERIFY and QCOMPARE leave the function at the first failure,
// which is why rig.ok is checked before the rig is used.
class TestSimMeasure : public QObject {
    Q_OBJECT

private slots:
    void evaluationModes_data();
    void evaluationModes();
    void windowAndSides_data();
    void windowAndSides();
    void maxMinAndTeach();
    void toleranceAndTiming_data();
    void toleranceAndTiming();
    void dynamicModes();
    void video();
    void autoThreshold();
    void calibrationMode();
    void liveMotion();
    void stillScene();
    void triggeredFrames();
};

// With edges at 401 and 601 the derived rows follow: width 601 - 401 = 200, centre (401 + 601) / 2
// = 501.
void TestSimMeasure::evaluationModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    QTest::newRow("left edge") << 0 << 401;
    QTest::newRow("right edge") << 1 << 601;
    QTest::newRow("width") << 2 << 200;
    QTest::newRow("centre") << 3 << 501;
    QTest::newRow("dark pixels") << 4 << 200;
}

// An object over 400..600 (pixel p covers p-1..p) darkens pixels 401..600.
void TestSimMeasure::evaluationModes()
{
    QFETCH(int, mode);
    QFETCH(int, value);
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    QVERIFY(rig.setRam({{P_EvalMode, uint16_t(mode)}}));
    const Bytes r = rig.record();
    // The edges, their count and the dark pixels are the same in each row: the mode only decides
    // what goes into R_MValue.
    QCOMPARE(int(u16(r, R_LeftEdge)), 401);
    QCOMPARE(int(u16(r, R_RightEdge)), 601);
    QCOMPARE(int(u16(r, R_EdgeCount)), 2);
    QCOMPARE(int(u16(r, R_DarkPixels)), 200);
    QCOMPARE(int(u16(r, R_MValue)), value);
    // The micrometre field follows the selected value, not a fixed edge: mode 0 gives 401 * 125 =
    // 50125, width mode 200 * 125 = 25000.
    QCOMPARE(u32(r, R_MValueUm), uint32_t(value) * 125u); // factory slope 125 um per pixel
    const auto inProcess = rig.sim.measurementRecord();
    QCOMPARE(hex(Bytes(inProcess.begin(), inProcess.begin() + 8)), hex(Bytes(r.begin(), r.begin() + 8)));
    // Nothing has been taught in this rig, so the record shows the factory setpoint.
    QCOMPARE(int(u16(r, R_TeachPos)), 512);
    QCOMPARE(u16(r, 24), uint16_t(0));
    QCOMPARE(u16(r, 34), uint16_t(0));
}

void TestSimMeasure::windowAndSides_data()
{
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("sideA");
    QTest::addColumn<int>("sideB");
    QTest::addColumn<int>("dark");
    QTest::newRow("whole line") << 1 << 1024 << 2 << 401 << 601 << 0 << 200 << 200;
    // The window 1..500 holds just the left edge, so both edge fields carry 401. Pixels 401..500
    // are dark, 100 of them, and lie to the right of that edge, hence side B.
    QTest::newRow("object beyond the end") << 1 << 500 << 1 << 401 << 401 << 0 << 100 << 100;
    // The mirror case: pixels 500..600 are dark, 101 with both ends counted, and lie to the left
    // of edge 601, hence side A.
    QTest::newRow("object beyond the begin") << 500 << 1024 << 1 << 601 << 601 << 101 << 0 << 101;
    // Without an edge in the window the edge fields are 0. The window is covered from 450 to 550,
    // and its 101 dark pixels go to side B. The next row has no edges either, so the dark count is
    // what tells a covered window from an empty one.
    QTest::newRow("inside the object") << 450 << 550 << 0 << 0 << 0 << 0 << 101 << 101;
    QTest::newRow("beside the object") << 700 << 900 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("end 0 means the line") << 1 << 0 << 2 << 401 << 601 << 0 << 200 << 200;
}

// Edges only inside the evaluation window; sideA < sideB puts a single
// edge's object to its right.
void TestSimMeasure::windowAndSides()
{
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(int, edges);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, sideA);
    QFETCH(int, sideB);
    QFETCH(int, dark);
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    QVERIFY(rig.setRam({{P_EvalBegin, uint16_t(begin)}, {P_EvalEnd, uint16_t(end)}, {P_EvalMode, 0}}));
    const Bytes r = rig.record();
    QCOMPARE(int(u16(r, R_EdgeCount)), edges);
    QCOMPARE(int(u16(r, R_LeftEdge)), left);
    QCOMPARE(int(u16(r, R_RightEdge)), right);
    QCOMPARE(int(u16(r, R_SideA)), sideA);
    QCOMPARE(int(u16(r, R_SideB)), sideB);
    QCOMPARE(int(u16(r, R_DarkPixels)), dark);
    // Mode 0 selects the left edge, so the value is 0 in the rows without an edge.
    QCOMPARE(int(u16(r, R_MValue)), left);
}

void TestSimMeasure::maxMinAndTeach()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // Nothing seen yet: the minimum is held at the pixel count - 1.
    rig.sim.setObject(300, 700);
    // The object at 300..700 covers this window completely, so there is no edge and no value that
    // could move the extremes. The window has to be narrowed before order 11, or a scan with an
    // edge could fill them again before the record is read.
    QVERIFY(rig.setRam({{P_EvalBegin, 400}, {P_EvalEnd, 600}}));
    QVERIFY(rig.client.exchange(11).ok);
    Bytes r = rig.record();
    QCOMPARE(int(u16(r, R_MaxValue)), 0);
    QCOMPARE(int(u16(r, R_MinValue)), 1023);

    QVERIFY(rig.setRam({{P_EvalBegin, 1}, {P_EvalEnd, 1024}}));
    // The factory evaluation mode is the right edge, so the values are 601, 651, 621 and 501. The
    // second raises the maximum, the third lies between the extremes and changes nothing, the
    // fourth lowers the minimum. There is no reset between the steps, so the order of the rows
    // matters.
    const struct {
        double left, right;
        int max, min;
    } steps[] = {{400, 600, 601, 601}, {300, 650, 651, 601}, {450, 620, 651, 601}, {200, 500, 651, 501}};
    for (const auto &s : steps) {
        rig.sim.setObject(s.left, s.right);
        r = rig.record();
        QCOMPARE(int(u16(r, R_MaxValue)), s.max);
        QCOMPARE(int(u16(r, R_MinValue)), s.min);
    }
    const Reply reset = rig.client.exchange(11);
    QVERIFY2(reset.ok, reset.error.c_str());
    QCOMPARE(int(reset.length), 0);
    // The object still stands at 200..500, so the first value after the reset, 501, becomes
    // maximum and minimum at once.
    r = rig.record();
    QCOMPARE(int(u16(r, R_MaxValue)), 501);
    QCOMPARE(int(u16(r, R_MinValue)), 501);

    // Teach: the current value becomes the setpoint.
    const Reply teach = rig.client.exchange(6);
    QVERIFY2(teach.ok, teach.error.c_str());
    // The reply to order 6 carries the taught value itself. The same 501 must then turn up in the
    // RAM parameter and in the next record.
    QCOMPARE(int(teach.length), 2);
    QCOMPARE(int(u16(teach.data, 0)), 501);
    QCOMPARE(int(rig.ramField(P_TeachValue)), 501);
    QCOMPARE(int(u16(rig.record(), R_TeachPos)), 501);
    QCOMPARE(int(u16(rig.client.exchange(4).data, P_TeachValue)), 512); // EEPROM keeps its own
}

// The scan period is the exposure plus 40 in these rows, as in 1400 + 40 = 1440. An exposure of 0
// selects a default, which P_CcdOpMode 1 halves from 1400 to 700.
void TestSimMeasure::toleranceAndTiming_data()
{
    QTest::addColumn<int>("tolMode");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("ccd");
    QTest::addColumn<int>("tolPix");
    QTest::addColumn<int>("actExposure");
    QTest::addColumn<int>("period");
    QTest::newRow("factory") << 0 << 0 << 0 << 0 << 1400 << 1440;
    // The tolerance mode acts as a percentage of the teach value 500: 10 gives 50, 60 gives 300
    // and 1 gives 5.
    QTest::newRow("10 %, 5 ms") << 10 << 5000 << 0 << 50 << 5000 << 5040;
    QTest::newRow("60 %, 10 ms") << 60 << 10000 << 0 << 300 << 10000 << 10040;
    QTest::newRow("double speed") << 1 << 0 << 1 << 5 << 700 << 740;
    // The request for 20000 is cut to 10000, and the record reports the exposure in effect, not
    // the one asked for.
    QTest::newRow("above the limit") << 0 << 20000 << 0 << 0 << 10000 << 10040;
}

void TestSimMeasure::toleranceAndTiming()
{
    QFETCH(int, tolMode);
    QFETCH(int, exposure);
    QFETCH(int, ccd);
    QFETCH(int, tolPix);
    QFETCH(int, actExposure);
    QFETCH(int, period);
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    QVERIFY(rig.setRam({{P_ToleranceMode, uint16_t(tolMode)},
                        {P_TeachValue, 500},
                        {P_ExposureTime, uint16_t(exposure)},
                        {P_CcdOpMode, uint16_t(ccd)}}));
    const Bytes r = rig.record();
    QCOMPARE(int(u16(r, R_TolPix)), tolPix);
    QCOMPARE(int(u16(r, R_ActExposure)), actExposure);
    QCOMPARE(int(u32(r, R_ScanPeriod)), period);
    QCOMPARE(int(u16(r, R_ActPower)), 1000);
}

// The regulated quantity compensates the LED's slow drift (at most 6 %).
void TestSimMeasure::dynamicModes()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    QVERIFY(rig.setRam({{P_PowerMode, 2}, {P_Power, 500}, {P_LedSource, 1}}));
    Bytes r = rig.record();
    const int exposure = u16(r, R_ActExposure);
    // Half the power needs twice the default exposure, 2 * 1400 = 2800. A drift of 6 % either way
    // gives 2800 / 1.06 = 2642 to 2800 / 0.94 = 2979, which the bounds just enclose.
    QVERIFY2(exposure >= 2640 && exposure <= 2980, std::to_string(exposure).c_str());
    QCOMPARE(int(u32(r, R_ScanPeriod)), exposure + 40);
    QCOMPARE(int(u16(r, R_LeftEdge)), 401);

    QVERIFY(rig.setRam({{P_PowerMode, 1}, {P_Power, 1000}, {P_ExposureTime, 2800}}));
    r = rig.record();
    const int power = u16(r, R_ActPower);
    // Now the exposure is fixed and the power is regulated. Twice the default exposure needs half
    // the power, 500, and the same drift gives 500 / 1.06 = 472 to 500 / 0.94 = 532.
    QVERIFY2(power >= 470 && power <= 532, std::to_string(power).c_str());
    QCOMPARE(int(u16(r, R_ActExposure)), 2800);
    QCOMPARE(int(u16(r, R_RightEdge)), 601);

    // An on/off light source below half power is off: a dark line.
    QVERIFY(rig.setRam({{P_PowerMode, 0}, {P_Power, 400}, {P_LedSource, 3}}));
    r = rig.record();
    QCOMPARE(int(u16(r, R_ActPower)), 0);
    // A line that is dark throughout has no transition, so the edge count is 0 although all 1024
    // pixels count as dark.
    QCOMPARE(int(u16(r, R_EdgeCount)), 0);
    QCOMPARE(int(u16(r, R_DarkPixels)), 1024);
}

void TestSimMeasure::video()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    const Reply v = rig.client.exchange(9, 0);
    QVERIFY2(v.ok, v.error.c_str());
    QCOMPARE(int(v.length), 512);
    // 40 % of 1024 levels is 409 in whole numbers, so the object has to stay below 409 / 4 = 102.
    const int fixedLine = 1024 * 40 / 100;
    for (int i = 0; i < 256; ++i) {
        // The reply carries each fourth pixel of the line: sample 0 is pixel 1, sample 255 is
        // pixel 1021.
        const int s = sample(v.data, i), px = 4 * i + 1;
        QVERIFY(s >= 0 && s <= 1023);
        // Pixels 399..402 and 599..602 are left out, because the signal is in transition at the
        // edges and may have any level there.
        if (px >= 403 && px <= 598)
            QVERIFY2(s < fixedLine / 4, std::to_string(i).c_str());
        else if (px <= 398 || px >= 603)
            QVERIFY2(s > fixedLine, std::to_string(i).c_str());
    }
    // Brightest in the middle of the line, falling off towards its ends.
    QVERIFY(sample(v.data, 1) < 0.8 * sample(v.data, 90));
    // Sample 254 is pixel 1017 and sample 170 is pixel 681. On the other side, samples 1 and 90
    // are pixels 5 and 361, so none of the four falls on the object.
    QVERIFY(sample(v.data, 254) < 0.8 * sample(v.data, 170));
    QVERIFY(sample(v.data, 90) > 650);

    // Long exposure drives the line into the converter's full scale.
    QVERIFY(rig.setRam({{P_ExposureTime, 10000}}));
    const Reply bright = rig.client.exchange(9, 0);
    int top = 0;
    for (int i = 0; i < 256; ++i)
        top = std::max(top, int(sample(bright.data, i)));
    // An exposure of 10000 is about seven times the default of 1400. The samples stop at 1023, the
    // last of 1024 levels, and do not wrap.
    QCOMPARE(top, 1023);
    // The in-process view is the same scan.
    const auto inProcess = rig.sim.video();
    QCOMPARE(int(*std::max_element(inProcess.begin(), inProcess.end())), 1023);
}

void TestSimMeasure::autoThreshold()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    const Reply before = rig.client.exchange(9, 1);
    QVERIFY2(before.ok, before.error.c_str());
    QCOMPARE(int(before.length), 512);

    // This video is the reference for the curve, so it is read while the scene and the parameters
    // are the ones order 13 will see.
    const Reply video = rig.client.exchange(9, 0);
    QVERIFY(rig.client.exchange(13, 60).ok);
    const Reply curve = rig.client.exchange(9, 1);
    QVERIFY2(curve.ok, curve.error.c_str());
    for (int i = 0; i < 256; ++i) {
        // Away from the object the curve is the given percentage of the video: a sample of 800
        // gives 480, and 441 to 519 is accepted. Pixels 395..610 are judged separately, with a
        // margin on both sides of the object, because a percentage of the dark signal there would
        // pull the curve down with it.
        const int c = sample(curve.data, i), s = sample(video.data, i), px = 4 * i + 1;
        if (px >= 395 && px <= 610)
            QVERIFY2(c > 300, std::to_string(i).c_str()); // bridged over the object
        else
            QVERIFY2(std::abs(c - s * 60 / 100) < 40, std::to_string(i).c_str());
    }
    QVERIFY(curve.data != before.data);
    // Order 13 changes the percentage in RAM and leaves the factory 70 in EEPROM. Order 14 further
    // down stores its value in EEPROM as well.
    QCOMPARE(int(rig.ramField(P_VideoThdAuto)), 60);
    QCOMPARE(int(u16(rig.client.exchange(4).data, P_VideoThdAuto)), 70);

    // Edges against the curve.
    QVERIFY(rig.setRam({{P_VideoThdMode, 1}}));
    Bytes r = rig.record();
    QCOMPARE(int(u16(r, R_LeftEdge)), 401);
    QCOMPARE(int(u16(r, R_RightEdge)), 601);
    // A curve above the line makes all of it dark.
    QVERIFY(rig.client.exchange(13, 200).ok);
    QCOMPARE(int(u16(rig.record(), R_DarkPixels)), 1024);

    QVERIFY(rig.client.exchange(14, 55).ok);
    QCOMPARE(int(u16(rig.client.exchange(4).data, P_VideoThdAuto)), 55);
}

// In calibration mode the sensor measures the object's size.
void TestSimMeasure::calibrationMode()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    QCOMPARE(int(u16(rig.record(), R_MValue)), 601);
    QVERIFY(rig.client.exchange(12, 1).ok);
    // The parameter set still selects the right edge, 601. Calibration mode overrides that with
    // the width, 601 - 401 = 200, until it is left.
    QCOMPARE(int(u16(rig.record(), R_MValue)), 200);
    // The slope travels low byte first: 0x00032000 is 204800, and 204800 / 16384 = 12.5. Saving
    // also ends calibration mode, so the next record shows the right edge again.
    const Reply save = rig.client.exchange(12, 2, Bytes{0x00, 0x20, 0x03, 0x00}); // 12.5 um per pixel
    QVERIFY2(save.ok, save.error.c_str());
    QCOMPARE(int(save.order), 12);
    const Bytes r = rig.record();
    QCOMPARE(int(u16(r, R_MValue)), 601);
    // 601 * 12.5 is 7512.5, and the integer division drops the half, so 7512 is expected.
    QCOMPARE(u32(r, R_MValueUm), uint32_t(601 * 204800ull / 16384));
    // The new slope is in the RAM set. The EEPROM still holds the factory value, 125 * 16384 =
    // 2048000.
    QCOMPARE(u32(rig.client.exchange(2).data, P_UmSlope), uint32_t(204800));
    QCOMPARE(u32(rig.client.exchange(4).data, P_UmSlope), uint32_t(2048000));
    QVERIFY(rig.client.exchange(12, 1).ok);
    // Word 0 leaves calibration mode without a new slope.
    QVERIFY(rig.client.exchange(12, 0).ok);
    QCOMPARE(int(u16(rig.record(), R_MValue)), 601);
}

// Sweep moves the object; IN0 closes now and then.
void TestSimMeasure::liveMotion()
{
    lcxsim::Options o;
    o.motion = lcxsim::Motion::Sweep;
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    std::set<int> lefts, inputs;
    // The limit is in microseconds, so the loop samples the scene for three seconds, long enough
    // to catch IN0 in both states.
    const int64_t end = nowUs() + 3000000;
    while (nowUs() < end) {
        const Bytes r = rig.record();
        // The sweep has to keep the whole object in view: losing one side would drop the count
        // below 2.
        QCOMPARE(int(u16(r, R_EdgeCount)), 2);
        lefts.insert(u16(r, R_LeftEdge));
        inputs.insert(u16(r, R_InputState));
        QTest::qWait(20);
    }
    QVERIFY2(lefts.size() > 20, std::to_string(lefts.size()).c_str());
    // The parentheses keep the preprocessor from splitting the macro argument at the comma inside
    // the braces.
    QCOMPARE(inputs, (std::set<int>{0, 1}));

    // Placing the object by hand also ends the sweep, which the second reading after 300 ms
    // confirms.
    rig.sim.setObject(400, 600);
    QCOMPARE(int(u16(rig.record(), R_LeftEdge)), 401);
    QTest::qWait(300);
    QCOMPARE(int(u16(rig.record(), R_LeftEdge)), 401);
    rig.sim.setMotion(lcxsim::Motion::Sweep);
    // One edge may happen to pass its old place at the moment of the scan, so a change in either
    // edge is enough.
    QVERIFY(u16(rig.record(), R_LeftEdge) != 401 || u16(rig.record(), R_RightEdge) != 601);
}

// A still scene answers the same requests with the same bytes, however much
// time passes (no drift, no new noise, IN0 steady); a parameter change makes
// a new scan of the same scene.
void TestSimMeasure::stillScene()
{
    lcxsim::Options o = Rig::staticOptions();
    o.still = true;
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    // Both rigs of this test get the same power settings, so these do not account for the
    // difference between them.
    QVERIFY(rig.setRam({{P_PowerMode, 0}, {P_Power, 1000}}));
    const Bytes r0 = rig.record();
    const Reply v0 = rig.client.exchange(9, 0);
    QVERIFY2(v0.ok, v0.error.c_str());
    std::set<int> inputs;
    const int64_t end = nowUs() + 3000000;  // longer than the IN0 cycle and the noise pattern's turn
    while (nowUs() < end) {
        const Bytes r = rig.record();
        // The whole record is compared, including the input state and the regulated quantities.
        QVERIFY(r == r0);
        inputs.insert(u16(r, R_InputState));
        QTest::qWait(100);
    }
    QCOMPARE(inputs.size(), size_t(1));
    const Reply v1 = rig.client.exchange(9, 0);
    QVERIFY(v1.ok);
    QVERIFY(v1.data == v0.data);

    // Without it, the same scene over the same time does not stay the same.
    Rig moving;  // static object, clock running
    QVERIFY2(moving.ok, moving.error.c_str());
    QVERIFY(moving.setRam({{P_PowerMode, 0}, {P_Power, 1000}}));
    const Reply m0 = moving.client.exchange(9, 0);
    QTest::qWait(300);
    const Reply m1 = moving.client.exchange(9, 0);
    QVERIFY(m0.ok && m1.ok);
    QVERIFY(m0.data != m1.data);
}

// While RS-232-Mode is 1 the short record comes unasked.
void TestSimMeasure::triggeredFrames()
{
    lcxsim::Options o = Rig::staticOptions();
    o.triggerMs = 50;
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setObject(400, 600);
    // Three trigger periods of 50 ms pass without a frame while the mode is still off.
    QVERIFY(rig.client.drain(150).empty());
    QVERIFY(rig.setRam({{P_Rs232Mode, 1}}));
    QVERIFY(rig.sim.triggered());

    std::vector<int64_t> times;
    // -1 stands for no frame yet, so the first word is accepted as it comes and later ones have to
    // follow on from it.
    int lastWord = -1;
    while (times.size() < 6) {
        const Reply r = rig.client.readReply(500);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(int(r.order), 18);
        // The 12 bytes are filled by the five fields checked below, four of 2 bytes and one of 4,
        // at the same offsets as in the long record.
        QCOMPARE(int(r.length), 12);
        QCOMPARE(int(u16(r.data, R_LeftEdge)), 401);
        QCOMPARE(int(u16(r.data, R_RightEdge)), 601);
        QCOMPARE(int(u16(r.data, R_MValue)), 601);
        QCOMPARE(int(u16(r.data, R_EdgeCount)), 2);
        QCOMPARE(u32(r.data, R_MValueUm), uint32_t(601 * 125));
        if (lastWord >= 0)
            QCOMPARE(int(r.word), (lastWord + 1) & 0xFFFF);
        lastWord = r.word;
        times.push_back(rig.client.arrivals().front());
    }
    // Six arrival times in microseconds span five intervals, hence the division by 1000 and by
    // size - 1.
    const double meanMs = (times.back() - times.front()) / 1000.0 / double(times.size() - 1);
    QVERIFY2(meanMs > 45 && meanMs < 60, std::to_string(meanMs).c_str());

    rig.sim.setTriggered(false);
    // Frames already on their way when triggering stops are taken out first. Only then do 200 ms
    // of silence, four periods, prove that it has stopped.
    rig.client.drain(100);
    QVERIFY(rig.client.drain(200).empty());
    rig.sim.setTriggered(true);
    const Reply again = rig.client.readReply(500);
    QVERIFY2(again.ok, again.error.c_str());
    QCOMPARE(int(again.order), 18);
    // Six frames were read in the loop and one after the restart, so the counter has reached at
    // least 7.
    QVERIFY(rig.sim.counters().triggeredFrames >= 7);
}

QTEST_GUILESS_MAIN(TestSimMeasure)
#include "tst_simmeasure.moc"
