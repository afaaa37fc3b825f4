// Video graph helpers beside PlotVIDEOCurve (declared in gui/gui.h).
#pragma once

// RAW toggle switched on: the FIXED line and the preview curve become flat
// lines at Video-Thd-Fix and Video-Thd-Auto percent of ADCMAX.
void SetFlatThresholds(void);
// Axes and caption of the video graph for the unit of the mm/pixel switch
// (1 millimetres); points xARRAY at the matching position array.
void SetupVideoGraph(int millimetres);
