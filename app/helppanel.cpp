// Placing and showing the help panel.
#include "helppanel.h"

#include "globals.h"
#include "ui.h"
#include "uir.h"

void ShowHelpAt(int top, int left, const char *text)
{
    // The help panel lives inside the main window: keep it fully visible
    // there, else a placement beside a control near the right edge would
    // put it out of sight.
    int pw = 0, ph = 0, hw = 0, hh = 0;
    GetPanelAttribute(pPA, ATTR_WIDTH, &pw);
    GetPanelAttribute(pPA, ATTR_HEIGHT, &ph);
    GetPanelAttribute(pPH, ATTR_WIDTH, &hw);
    GetPanelAttribute(pPH, ATTR_HEIGHT, &hh);
    if (pw > 0 && left + hw > pw) left = pw - hw;
    if (ph > 0 && top + hh > ph) top = ph - hh;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    ResetTextBox(pPH, HELP_TEXT, text);
    SetPanelPos(pPH, top, left);
    DisplayPanel(pPH);
}

void ShowHelpForPageCtrl(int page, int control, const char *text)
{
    int tt, tl, th, tw, ct, cl, ch, cw;
    GetCtrlBoundingRect(pPA, PANEL_TAB_MAIN, &tt, &tl, &th, &tw);
    GetCtrlBoundingRect(page, control, &ct, &cl, &ch, &cw);
    ShowHelpAt(tt + ct + 25, tl + tw + 5, text);
}

void ShowHelpForMainCtrl(int control, const char *text)
{
    int t, l, h, w;
    GetCtrlBoundingRect(pPA, control, &t, &l, &h, &w);
    ShowHelpAt(t + 25, l + w + 5, text);
}
