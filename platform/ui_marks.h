// Marks of unsent edits: a mark beside a control, a tool tip on its caption
// and a line in its accessible description; counts in tab titles; and the
// notice of every change the user makes to a control.
#pragma once

// Shows the mark beside the control with text (single-byte, as every text of
// the program) as its caption's tool tip and in its accessible description;
// null or "" takes the mark away and gives the control its own texts back.
int SetCtrlEditMark(int panel, int control, const char *text);
// 1 when the control's mark is shown.
int GetCtrlEditMark(int panel, int control);
// The page's own title, with " (count)" behind it when count > 0.
int SetTabPageCount(int panel, int tabControl, int pageIndex, int count);
// Called after the callback of every value change or commit the user makes
// (keys, mouse, a screen reader's action), with the control's panel and id.
void SetUserChangeObserver(void (*observer)(int panel, int control));
