// Start-up, shutdown, main-panel handlers, recorder.
#pragma once

#include "popup/popup.h"

int WinMain(int argc, char **argv);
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

// Status line and connection log.
void ShowStatus(const char *text);          // main status line
void ShowStatusText(void);                  // main status line <- szStatus
void AppendConnLog(const char *text);       // connection log, text appended as is
void SetStatusColors(unsigned int color);   // status line and connection log text colour
// szStatus = text (bounded).
void SetStatus(const char *text);
void AppendStatus(const char *text);
// The serial or the TCP/IP form of a text, by comtype.
const char *LinkText(const char *serialText, const char *tcpText);

// Help-panel convention: for a control on a tab page (placed beside the main
// tab control), and at an explicit position in main-panel coordinates.
void ShowHelpForPageCtrl(int page, int control, const char *text);
void ShowHelpAt(int top, int left, const char *text);
// Beside a control of the main panel with the given offsets added to its rectangle.
void ShowHelpForMainCtrl(int control, const char *text);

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
