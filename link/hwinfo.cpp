// Hardware information request and the device profile derived from it.
#include <cmath>
#include <cstring>

#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

// Requests the sensor's hardware record and sets up the pixel positions, ADC range, display
// decimals and graph axes that fit it. GetHARDWAREInfo first brings the pixel count to a supported
// value, then calls ApplySensorType, and SetPositionAxis last, because the axis code reads the
// ADCMAX and PRECISION that the sensor type may change. The results live in globals, so
// SetPositionAxis can set the axes again without a new request.
int PixelStepForCount(int pixelCount)
{
    // The 256 positions are spread over the whole sensor, so the step is count / 256: 1024 gives
    // 4, 16384 gives 64. A count not listed here gives 0.
    static const int kCounts[] = {256, 512, 768, 1024, 1280, 1536, 2048, 2560, 3072, 4096, 6144, 8192, 16384};
    for (int c : kCounts)
        if (c == pixelCount) return c / 256;
    return 0;
}

void SetPositionAxis(bool labelDecimals)
{
    for (int i = 0; i < 256; i++) xArray_mm[i] = YSCALE_FAC * xArray_pi[i];
    double mx, mn;
    int imx, imn;
    MaxMin1D(xArray_mm, 256, &mx, &imx, &mn, &imn);
    // This is the largest sample position, not the full sensor width: 1024 pixels at 0.1 mm each
    // end at 1020 * 0.1 = 102 mm.
    MAXRANGE_MM = mx;

    int mm = 0;
    GetCtrlVal(pPA, PANEL_MMSWITCH, &mm);
    const int displays[3] = {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN};
    if (mm == 1) {
        mm_flag = 1;
        xARRAY = xArray_mm;
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ceil(MAXRANGE_MM));
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, MAXRANGE_MM);
        if (labelDecimals) SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 1);
        SetCtrlVal(pPA, PANEL_XCAPTION, "Linear-image-sensor [mm]");
        for (int d : displays) SetCtrlAttribute(pPA, d, ATTR_PRECISION, (int)PRECISION);
    } else {
        mm_flag = 0;
        xARRAY = xArray_pi;
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ADCMAX);
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, hwinfo.pixelCount);
        if (labelDecimals) SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 0);
        SetCtrlVal(pPA, PANEL_XCAPTION, "linear-image-sensor [pixel]");
        for (int d : displays) SetCtrlAttribute(pPA, d, ATTR_PRECISION, 0);
    }
}

static void SetInfoLines(const char *const *lines, int count)
{
    for (int i = 0; i < count; i++) ReplaceTextBoxLine(pCalib, CALIB_INFOBOX, i, lines[i]);
}

static void SetMillimetreDisplayDecimals(int decimals)
{
    SetCtrlAttribute(pPA, PANEL_NUM_MVALUE_MM, ATTR_PRECISION, decimals);
    SetCtrlAttribute(pPA, PANEL_NUM_TOLUP_MM, ATTR_PRECISION, decimals);
    SetCtrlAttribute(pPA, PANEL_NUM_TOLLO_MM, ATTR_PRECISION, decimals);
    SetCtrlAttribute(pPara1, PARA1_NUM_TEACH_MM, ATTR_PRECISION, decimals);
    SetCtrlAttribute(pPara1, PARA1_NUM_TOLHIGH_MM, ATTR_PRECISION, decimals);
    SetCtrlAttribute(pPara1, PARA1_NUM_TOLLOW_MM, ATTR_PRECISION, decimals);
}

static void ApplySensorType(void)
{
    const int pixels = hwinfo.pixelCount;
    switch (hwinfo.sensorType) {
    case 361205: {
        static const char *const kLines[4] = {"-------- S9226  --------", "1024 pixel", "", ""};
        SetInfoLines(kLines, 4);
        pixB = 1;
        pixE = (short)pixels;
        // Two ranges are accepted and the fallback depends on the type: a reported 512 becomes 256
        // here, but 1024 for types 361206 and 361248.
        ADCMAX = hwinfo.adcRange == 1024 ? 1024 : 256;
        break;
    }
    case 361206:
        MIN_ITIME = 1.4;
        if (hwinfo.hwType == 472917) {
            // The escape \xb5 ends before the m because m is no hex digit; a letter from a to f in
            // that place would be read into it.
            static const char *const kLines[5] = {
                " ----- Q-VOR-LCX-512-CL -----", " image field-size:\t512mm ", " object distance:    500mm ",
                " objective type:     OB-K-1.2/6mm ", " resolution:         +/- 125 \xb5m"};
            SetInfoLines(kLines, 5);
            SetMillimetreDisplayDecimals(1);
            HWTYPE = 3;
            PRECISION = 1;
        }
        SetCtrlVal(pPara2, PARA2_BINSW_TARGET, 1);
        SetCtrlAttribute(pPara2, PARA2_BINSW_TARGET, ATTR_DIMMED, 0);
        pixB = 1;
        pixE = (short)pixels;
        ADCMAX = hwinfo.adcRange == 256 ? 256 : 1024;
        break;
    case 361248:
        pixB = 1;
        pixE = (short)pixels;
        ADCMAX = hwinfo.adcRange == 256 ? 256 : 1024;
        break;
    default: {
        static const char kBlank[] = "                         ";
        static const char *const kLines[5] = {"No information avialable!", kBlank, kBlank, kBlank, kBlank};
        SetInfoLines(kLines, 5);
        SetMillimetreDisplayDecimals(1);
        PRECISION = 1;
        pixB = 1;
        pixE = (short)pixels;
        ADCMAX = 1024;
        HWTYPE = 0;
        break;
    }
    }
}

int GetHARDWAREInfo(void)
{
    if (RefuseIfLinkBusy()) return 0;
    FillTxBuf(ORD_HWINFO, 0, nullptr, 0);
    if (DataExchange(8) != 1) return 0;
    memcpy(&hwinfo, szReadBuf + 8, sizeof hwinfo);
    // A count below 256 becomes 256 with step 1; left alone it would fall to the 1024 default
    // below.
    if (hwinfo.pixelCount < 256) hwinfo.pixelCount = 256;
    if (head.order != ORD_HWINFO) return 1;

    int k = PixelStepForCount(hwinfo.pixelCount);
    if (k == 0) {
        k = 4;
        // The count is rewritten along with the step so that both stay in agreement: 2000 is
        // handled as 1024, with positions 0 to 1020.
        hwinfo.pixelCount = 1024;
    }
    for (int i = 0; i < 256; i++) xArray_pi[i] = (double)i * k;

    ApplySensorType();
    // One divisor covers the 16384 fixed point and the change from micrometres to millimetres:
    // umSlope 16384 gives 0.001 mm per pixel.
    YSCALE_FAC = cal.umSlope / 16384000.0;
    SetPositionAxis(true);
    return 1;
}
