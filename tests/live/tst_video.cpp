// The VIDEO loop and the video graph of the whole program against the
// simulator: the curves drawn per threshold mode, RAW form with FIXED and
// AUTO thresholds (the first cycle thresholds with the fixed line), the
// measurement-record time-out, the unit switch and the graph set-up.
// A fault on every n-th request ends a loop after exactly n - 1 cycles.
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

// The visible plots of the video graph, in drawing order.
QList<QCPGraph *> VideoPlots()
{
    QList<QCPGraph *> out;
    auto *plot = qobject_cast<QCustomPlot *>(W(PANEL_VIDEOGRAPH));
    for (int i = 0; plot && i < plot->graphCount(); i++)
        if (plot->graph(i)->visible()) out.append(plot->graph(i));
    return out;
}

QVector<double> Keys(QCPGraph *g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v.append(it->key);
    return v;
}

QVector<double> Values(QCPGraph *g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v.append(it->value);
    return v;
}

template <class T>
QVector<double> AsDoubles(const T *a)
{
    QVector<double> v;
    for (int i = 0; i < 256; i++) v.append(double(a[i]));
    return v;
}

// Runs VIDEO (real clicks) until the n-th video request gets an error reply.
void VideoCycles(int cycles)
{
    lcxsim::Fault f;
    f.order = ORD_VIDEO;
    f.kind = lcxsim::FaultKind::Error;
    f.mode = lcxsim::FaultMode::Every;
    f.every = unsigned(cycles + 1);
    sim()->addFault(f);
    Click(PANEL_BTN_VIDEO);
    sim()->clearFaults();
}

int Visible(int control)
{
    int v = -1;
    GetCtrlAttribute(pPA, control, ATTR_VISIBLE, &v);
    return v;
}

}  // namespace

class TstVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fixedModeDrawsVideoAndFixedLine();
    void rawWithFixedThreshold();
    void rawWithAutoThresholdUsesFixedLineFirst();
    void autoWithoutRawDrawsSensorCurve();
    void autoSliderDrawsPreview();
    void measurementTimeoutSendsNoVideoRequest();
    void unitSwitchWhileIdle();
    void videoButtonSetsUpGraph();
};

void TstVideo::initTestCase()
{
    QVERIFY(Start({"--motion", "static"}));
    QCOMPARE(err_flag, 0);
    QCOMPARE(ADCMAX, (unsigned short)1024);
    sim()->setObject(300.0, 700.0);
}

void TstVideo::cleanupTestCase()
{
    Finish();
}

void TstVideo::fixedModeDrawsVideoAndFixedLine()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    SetCtrlVal(pPA, PANEL_RBT_RAM, 0);
    SetCtrlVal(pPA, PANEL_RBT_FILE, 1);
    target = DATFILE;
    const uint64_t raws = sim()->framesReceived(ORD_RAW), videos = sim()->framesReceived(ORD_VIDEO);
    VideoCycles(1);
    QCOMPARE(stop_flag, -1);
    QCOMPARE(target, RAM);  // VIDEO works on RAM
    int ram = -1, file = -1;
    GetCtrlVal(pPA, PANEL_RBT_RAM, &ram);
    GetCtrlVal(pPA, PANEL_RBT_FILE, &file);
    QCOMPARE(ram, 1);
    QCOMPARE(file, 0);
    QCOMPARE(sim()->framesReceived(ORD_RAW) - raws, uint64_t(2));  // one per cycle
    QCOMPARE(sim()->framesReceived(ORD_VIDEO) - videos, uint64_t(2));

    QCOMPARE(Visible(PANEL_VIDEOGRAPH), 1);
    QCOMPARE(Visible(PANEL_VIDEO_XCAPTION), 1);
    QCOMPARE(Visible(PANEL_TOGG_RAW), 1);
    QCOMPARE(Visible(PANEL_STRIPCHART), 0);
    QCOMPARE(Visible(PANEL_TOGG_ZOOM), 0);

    const QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 2);
    QCOMPARE(Keys(plots[0]), AsDoubles(xArray_pi));
    QCOMPARE(Values(plots[0]), AsDoubles(adbuf));
    QCOMPARE(Values(plots[1]), AsDoubles(thdArray));
    QCOMPARE(plots[0]->pen().color(), QColor(0xFF, 0, 0));
    QCOMPARE(plots[1]->pen().color(), QColor(0, 0x80, 0));
    QVERIFY(plots[1]->pen().width() > 1 && plots[0]->pen().width() > 1);  // both fat
    // The object darkens the middle of the line.
    QVERIFY(adbuf[128] < adbuf[20]);
}

void TstVideo::rawWithFixedThreshold()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    memset(thdArray, 0, sizeof thdArray);
    Click(PANEL_TOGG_RAW);  // on: the fixed line is flat at Video-Thd-Fix again
    int on = 0;
    GetCtrlVal(pPA, PANEL_TOGG_RAW, &on);
    QCOMPARE(on, 1);
    const unsigned short line = (unsigned short)(ADCMAX * pset.VideoThdFix / 100);
    QVERIFY(line > 0);
    for (unsigned short t : thdArray) QCOMPARE(t, line);
    for (unsigned short t : thdArrayDYN) QCOMPARE(t, (unsigned short)(ADCMAX * pset.VideoThdAuto / 100));

    VideoCycles(1);
    const QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 2);
    const QVector<double> y = Values(plots[0]);
    int zero = 0, above = 0;
    for (int i = 0; i < 256; i++) {
        // 0 at or below the line, otherwise the distance to full scale of a sample above it.
        if (y[i] == 0) {
            zero++;
        } else {
            QVERIFY(ADCMAX - y[i] > line);
            above++;
        }
    }
    QVERIFY(zero > 0 && above > 0);
    QCOMPARE(Values(plots[1]), AsDoubles(thdArray));
}

void TstVideo::rawWithAutoThresholdUsesFixedLineFirst()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 1);
    int on = 0;
    GetCtrlVal(pPA, PANEL_TOGG_RAW, &on);
    QCOMPARE(on, 1);
    // A stored curve no sample exceeds, and a recognisable preview curve.
    for (int i = 0; i < 256; i++) {
        thdArrayEE[i] = ADCMAX;
        thdArrayDYN[i] = (unsigned short)(100 + i);
    }

    VideoCycles(1);  // first cycle: thresholded with the fixed line
    QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 2);
    QVector<double> y = Values(plots[0]);
    QVERIFY(std::count_if(y.begin(), y.end(), [](double v) { return v > 0; }) > 0);
    QCOMPARE(Values(plots[1]), AsDoubles(thdArrayDYN));

    VideoCycles(2);  // the second cycle uses the stored curve
    plots = VideoPlots();
    y = Values(plots[0]);
    QCOMPARE(std::count_if(y.begin(), y.end(), [](double v) { return v != 0; }), 0);
    QCOMPARE(Values(plots[1]), AsDoubles(thdArrayDYN));

    Click(PANEL_TOGG_RAW);  // off again
    GetCtrlVal(pPA, PANEL_TOGG_RAW, &on);
    QCOMPARE(on, 0);
}

void TstVideo::autoWithoutRawDrawsSensorCurve()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 1);
    for (int i = 0; i < 256; i++) vtbuf[i] = short(3 * i);
    VideoCycles(1);
    const QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 2);
    QCOMPARE(Values(plots[0]), AsDoubles(adbuf));
    QCOMPARE(Values(plots[1]), AsDoubles(vtbuf));
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 1);
}

// The V-THD slider moved in AUTO mode previews the new threshold: the last
// video curve, the stored curve and the preview (video x percent / 100,
// truncated toward zero), thin, in the stored curve's colour.
void TstVideo::autoSliderDrawsPreview()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 1);
    VideoCycles(1);
    for (int i = 0; i < 256; i++) thdArrayEE[i] = (unsigned short)(500 + i);
    short video[256];
    memcpy(video, adbuf, sizeof video);
    video[7] = adbuf[7] = -7;  // a negative sample: -7 * 61 / 100 = -4.27 -> -4
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 1);
    auto *slider = qobject_cast<QSlider *>(W(PARA2_SLIDE_VTHD));
    QVERIFY(slider);
    slider->blockSignals(true);
    slider->setValue(60);
    slider->blockSignals(false);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);  // 61, committed
    QCOMPARE(slider->value(), 61);

    const QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 3);
    QVector<double> preview;
    for (int i = 0; i < 256; i++) preview.append(double((unsigned short)(int(video[i]) * 61 / 100)));
    QCOMPARE(Values(plots[0]), AsDoubles(video));
    QCOMPARE(Values(plots[1]), AsDoubles(thdArrayEE));
    QCOMPARE(Values(plots[2]), preview);
    QCOMPARE(Values(plots[2])[7], double((unsigned short)-4));
    QCOMPARE(plots[1]->pen().color(), QColor(0x00, 0x80, 0x00));
    QCOMPARE(plots[2]->pen().color(), QColor(0x00, 0x80, 0x00));
    QVERIFY(plots[2]->pen().width() < plots[1]->pen().width());
    QCOMPARE(plots[0]->pen().color(), QColor(0xFF, 0x00, 0x00));
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 1);
}

// The measurement record times out: no video request, no page change, no red.
void TstVideo::measurementTimeoutSendsNoVideoRequest()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 1);
    SetStatusColors(0x000000);
    lcxsim::Fault f;
    f.order = ORD_RAW;
    f.kind = lcxsim::FaultKind::Error;
    f.mode = lcxsim::FaultMode::Once;
    sim()->addFault(f);
    const uint64_t videos = sim()->framesReceived(ORD_VIDEO);
    Click(PANEL_BTN_VIDEO);
    sim()->clearFaults();
    QCOMPARE(sim()->framesReceived(ORD_VIDEO), videos);
    QCOMPARE(stop_flag, -1);
    QCOMPARE(StatusLine(), QStringLiteral("Timeout RS232 Line!"));
    QCOMPARE(ActivePage(), 1);
    int color = -1;
    GetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TEXT_COLOR, &color);
    QCOMPARE(color, 0x000000);
}

// Millimetres while idle in AUTO mode: redrawn at once with the sensor curve
// over the millimetre positions; back to pixels with the fixed line.
void TstVideo::unitSwitchWhileIdle()
{
    stop_flag = 1;  // idle, as after a connection-page action
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 1);
    for (int i = 0; i < 256; i++) vtbuf[i] = short(500 - i);
    int mm = -1;
    GetCtrlVal(pPA, PANEL_MMSWITCH, &mm);
    QCOMPARE(mm, 0);

    Click(PANEL_MMSWITCH);
    QCOMPARE(mm_flag, 1);
    QVERIFY(xARRAY == xArray_mm);
    QList<QCPGraph *> plots = VideoPlots();
    QCOMPARE(plots.size(), 2);
    QCOMPARE(Keys(plots[0]), AsDoubles(xArray_mm));
    QCOMPARE(Values(plots[1]), AsDoubles(vtbuf));
    auto *video = qobject_cast<QCustomPlot *>(W(PANEL_VIDEOGRAPH));
    auto *strip = qobject_cast<QCustomPlot *>(W(PANEL_STRIPCHART));
    QCOMPARE(video->xAxis->range().lower, 0.0);
    QCOMPARE(video->xAxis->range().upper, std::ceil(MAXRANGE_MM));
    QCOMPARE(video->xAxis->numberPrecision(), 1);
    QCOMPARE(strip->yAxis->range().upper, std::ceil(MAXRANGE_MM));
    char caption[128] = "";
    GetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, caption, sizeof caption);
    QCOMPARE(QString(caption), QStringLiteral("Linear Image Sensor [mm]"));
    int decimals = -1;
    GetCtrlAttribute(pPA, PANEL_NUM_MAX, ATTR_PRECISION, &decimals);
    QCOMPARE(decimals, (int)PRECISION);

    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    Click(PANEL_MMSWITCH);
    QCOMPARE(mm_flag, 0);
    QVERIFY(xARRAY == xArray_pi);
    plots = VideoPlots();
    QCOMPARE(Keys(plots[0]), AsDoubles(xArray_pi));
    QCOMPARE(Values(plots[1]), AsDoubles(thdArray));
    QCOMPARE(video->xAxis->range().upper, double(hwinfo.pixelCount));
    QCOMPARE(video->xAxis->numberPrecision(), 0);
    QCOMPARE(strip->yAxis->range().upper, double(ADCMAX));
    GetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, caption, sizeof caption);
    QCOMPARE(QString(caption), QStringLiteral("Linear Image Sensor [pixel]"));
    GetCtrlAttribute(pPA, PANEL_NUM_MAX, ATTR_PRECISION, &decimals);
    QCOMPARE(decimals, 0);
}

// Mouse-down on VIDEO sets the axes for the unit of the switch.
void TstVideo::videoButtonSetsUpGraph()
{
    auto *video = qobject_cast<QCustomPlot *>(W(PANEL_VIDEOGRAPH));
    for (int mm : {1, 0}) {
        SetCtrlVal(pPA, PANEL_MMSWITCH, mm);
        video->xAxis->setRange(5, 6);
        Press(PANEL_BTN_VIDEO);
        QTest::mouseRelease(W(PANEL_BTN_VIDEO), Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(video->yAxis->range().lower, 1.0);
        QCOMPARE(video->yAxis->range().upper, double(ADCMAX));
        QCOMPARE(video->xAxis->range().lower, mm ? 0.0 : 1.0);
        QCOMPARE(video->xAxis->range().upper, mm ? MAXRANGE_MM : double(hwinfo.pixelCount));
        QVERIFY(xARRAY == (mm ? xArray_mm : xArray_pi));
    }
}

QTEST_APPLESS_MAIN(TstVideo)
#include "tst_video.moc"
