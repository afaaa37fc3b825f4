// Video graph: the intensity profile with its threshold curve, the FIXED
// threshold line; axes by unit.
#include "globals.h"
#include "gui/gui.h"
#include "gui/video.h"
#include "ui.h"
#include "uir.h"

static const unsigned int kVideoColor = 0xFF0000;
static const unsigned int kThresholdColor = 0x008000;

// Plots are replaced with refresh off, so the graph is drawn once per call
// and does not flicker when the VIDEO loop redraws it in every cycle.
static void ClearVideoGraph(void)
{
    DeleteGraphPlot(pPA, PANEL_VIDEOGRAPH, -1, VAL_DELAYED_DRAW);
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_REFRESH_GRAPH, 0);
}

void PlotVIDEOCurve(const short *video, const void *threshold, const double *x)
{
    ClearVideoGraph();
    PlotXY(pPA, PANEL_VIDEOGRAPH, x, video, 256, VAL_SHORT_INTEGER, VAL_FAT_LINE, kVideoColor);
    PlotXY(pPA, PANEL_VIDEOGRAPH, x, threshold, 256, VAL_UNSIGNED_SHORT_INTEGER, VAL_FAT_LINE, kThresholdColor);
    RefreshGraph(pPA, PANEL_VIDEOGRAPH);
}

void SetFlatThresholds(void)
{
    FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
    FillFixedThreshold(thdArrayDYN, ADCMAX, pset.VideoThdAuto);
}

void SetupVideoGraph(int millimetres)
{
    SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ADCMAX);
    if (millimetres == 1) {
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, MAXRANGE_MM);
        SetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, "Linear Image Sensor [mm]");
        xARRAY = xArray_mm;
    } else {
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, hwinfo.pixelCount);
        SetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, "Linear Image Sensor [pixel]");
        xARRAY = xArray_pi;
    }
}
