// Start-up, shutdown, main-panel handlers, recorder.
#pragma once

#include "helppanel.h"
#include "popup/popup.h"
#include "status.h"

// WinMain itself is declared in winmain.h.
// WinMain in two halves, so that tests can drive the running program:
// AppStart runs everything up to the event loop (returns 0 or -1);
// AppFinish releases the link and the panels.
int AppStart(int argc, char **argv);
void AppFinish(void);
void InitVars(void);
void InitGUI(void);
int CC_PANEL(int panel, int event, void *cbd, int e1, int e2);
int CC_PANELpopup(int panel, int event, void *cbd, int e1, int e2);
CTRL_CB(CC_TEXThelp);

// ---- main panel handlers -------------------------------------------------------------------
CTRL_CB(CC_BTNRun);
CTRL_CB(CC_BTNStop);
CTRL_CB(CC_BTNVideo);
CTRL_CB(CC_ButtonReset);
CTRL_CB(CC_BINSWmillimeter);
CTRL_CB(CC_TOGGButtonZoom);
CTRL_CB(CC_TOGGButtonRaw);
CTRL_CB(CC_NEDITEdgeLeft);
CTRL_CB(CC_NEDITEdgeRight);
CTRL_CB(CC_GRAPHRaw);
CTRL_CB(CC_GRAPHVideo);
CTRL_CB(CC_DECOmaxmin1);
CTRL_CB(CC_DECOrunstop);
CTRL_CB(CC_TABmain);

// ---- recorder ------------------------------------------------------------------------------
CTRL_CB(CC_PICBTNrecfile);
CTRL_CB(CC_CBTNStartRecord);
CTRL_CB(CC_PICBTNStopRecord);
CTRL_CB(CC_DROPrs232mode);
CTRL_CB(CC_NUMsample);
CTRL_CB(CC_NUMinctime);
void writeFileHeader(unsigned short mode);
void CalcRecTime(int seconds);
