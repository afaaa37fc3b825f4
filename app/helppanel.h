// Help-panel convention: a control's help text shown in the help panel
// beside it.
#pragma once

// For a control on a tab page (placed beside the main tab control), and at
// an explicit position in main-panel coordinates.
void ShowHelpForPageCtrl(int page, int control, const char *text);
void ShowHelpAt(int top, int left, const char *text);
// Beside a control of the main panel with the given offsets added to its rectangle.
void ShowHelpForMainCtrl(int control, const char *text);
