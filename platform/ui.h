// User-interface services for the application: panels, controls addressed by
// integer ids, callbacks bound by name, graphs, lists, pop-ups and the event loop.
//
// Panels come from the panel resource file. The only header the app code needs
// for anything on screen; nothing here exposes Qt types.
#pragma once

#include <cstdint>

// ---- events delivered to callbacks -------------------------------------------
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_KEYPRESS = 7,
    EVENT_LOST_FOCUS = 9,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_ACTIVE_TAB_CHANGE = 14,
};

typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1,
                                int eventData2);

// ---- start-up -----------------------------------------------------------------
// Creates the application object. Returns 0, or a negative value when the
// user-interface run-time cannot be initialised (no display, for example).
int InitCVIRTE(int argc, char **argv);
// For programs without windows: a core application only, no display needed.
// Panels, controls and pop-ups then do nothing; the event loop, serial,
// TCP, timers and files work as in the window program.
int InitHeadlessRTE(int argc, char **argv);

// Callbacks named in the panel resource (dynamic property "callback" on a
// control, "panelCallback" on a panel) are looked up in this registry when a
// panel is loaded. Register every callback before LoadPanel.
void RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn);
void RegisterPanelCallback(const char *name, PanelCallbackPtr fn);

// Control ids: the app passes a table of object names; the id of a control is
// its index in that table. LoadPanel resolves every name that lives in the
// loaded panel once; a name missing from every loaded panel stays unresolved
// and operations on it do nothing (and return a negative value where they
// return anything).
void RegisterControlNames(const char *const *names, int count);

// Loads panel number panelResourceId (1 = main window, 2 = help panel) from the
// panel resource file (a path; relative paths are taken from the program
// directory). parent 0 = top-level window. Returns the panel handle (> 0), or a
// negative value when the file or the panel cannot be loaded.
int LoadPanel(int parent, const char *resourceFile, int panelResourceId);
int DiscardPanel(int panel);
int DisplayPanel(int panel);
int HidePanel(int panel);
int SetActivePanel(int panel);
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);

// Tab pages are panels.
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pageHandle);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);
int GetActiveTabPage(int panel, int tabControl, int *pageIndex);

// ---- panel attributes ------------------------------------------------------------
enum {
    ATTR_TITLE = 1000,
    ATTR_LEFT = 1001,
    ATTR_TOP = 1002,
    ATTR_WIDTH = 1003,
    ATTR_HEIGHT = 1004,
    ATTR_WINDOW_ZOOM = 1005,  // VAL_NO_ZOOM, VAL_MAXIMIZE, VAL_MINIMIZE
    ATTR_PANEL_VISIBLE = 1006,
};
enum { VAL_NO_ZOOM = 0, VAL_MAXIMIZE = 1, VAL_MINIMIZE = 2 };

int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char *value);
int GetPanelAttribute(int panel, int attribute, int *value);
// Centres a top-level panel on its screen.
int CenterPanel(int panel);

// ---- control values ----------------------------------------------------------------
// Numerics, sliders, rings (the value is the item value), switches, toggles,
// LEDs, radio buttons and check boxes take numbers; strings, text messages
// and text boxes take text. SetCtrlVal on a text box appends the text.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *value);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, unsigned int *value);
int GetCtrlVal(int panel, int control, short *value);
int GetCtrlVal(int panel, int control, unsigned short *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *value, int size = 4096);

// A number that changes whenever the control's value is set or changed, by the
// program or by the user (also to the value it already had), and whenever a
// list's items change. Tells the program whether a value it showed is untouched.
int GetCtrlValueStamp(int panel, int control, unsigned int *stamp);

// ---- control attributes -------------------------------------------------------------
enum {
    ATTR_DIMMED = 1,          // int 0/1
    ATTR_VISIBLE = 2,         // int 0/1
    ATTR_LABEL_TEXT = 3,      // text
    ATTR_TEXT_COLOR = 4,      // 0xRRGGBB
    ATTR_TEXT_BGCOLOR = 5,    // 0xRRGGBB
    ATTR_PRECISION = 6,       // decimals of a numeric
    ATTR_MIN_VALUE = 7,       // double
    ATTR_MAX_VALUE = 8,       // double
    ATTR_FRAME_COLOR = 9,     // decoration / banner colour
    ATTR_TOOLTIP_TEXT = 10,   // text
    ATTR_CTRL_TOP = 11,
    ATTR_CTRL_LEFT = 12,
    ATTR_CTRL_WIDTH = 13,
    ATTR_CTRL_HEIGHT = 14,
    ATTR_TEXT_POINT_SIZE = 15,
    ATTR_TEXT_FONT = 16,      // text
    ATTR_ON_COLOR = 17,       // LED colour when on
    // graphs
    ATTR_XPRECISION = 30,     // decimals of the x axis labels
    ATTR_YPRECISION = 31,
    ATTR_XNAME = 32,          // axis captions, text
    ATTR_YNAME = 33,
    ATTR_REFRESH_GRAPH = 34,  // 0: plots are drawn only on RefreshGraph
    ATTR_NUM_TRACES = 35,     // strip chart
    ATTR_POINTS_PER_SCREEN = 36,
    ATTR_STRIP_CHART_PAUSED = 37,
    ATTR_GRID_VISIBLE = 38,
    ATTR_ITEM_COUNT = 39,     // rings / lists, read only
};

int SetCtrlAttribute(int panel, int control, int attribute, int value);
// Colours (VAL_RED, MakeColor) are unsigned; without this overload they would be ambiguous.
int SetCtrlAttribute(int panel, int control, int attribute, unsigned int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int GetCtrlAttribute(int panel, int control, int attribute, char *value, int size = 4096);
// Position and size of the control in pixels, relative to its own panel
// (a tab page for controls on a page).
int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height, int *width);
int SetActiveCtrl(int panel, int control);

// Creates a text message on the panel at (top, left) and returns its id.
int NewCtrlTextMsg(int panel, const char *text, int top, int left);

// ---- lists, rings, text boxes ---------------------------------------------------------
int InsertListItem(int panel, int control, int index, const char *label, int value);  // index -1 appends
int DeleteListItem(int panel, int control, int index, int count);                      // count -1: to the end
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int *count);
int GetLabelFromIndex(int panel, int control, int index, char *label, int size = 256);
int GetIndexFromValue(int panel, int control, int *index, int value);
int ResetTextBox(int panel, int control, const char *text);
int ReplaceTextBoxLine(int panel, int control, int line, const char *text);
int GetTextBoxLine(int panel, int control, int line, char *text, int size = 1024);
int GetNumTextBoxLines(int panel, int control, int *count);

// ---- graphs ------------------------------------------------------------------------------
enum { VAL_DOUBLE = 0, VAL_SHORT_INTEGER = 1, VAL_UNSIGNED_SHORT_INTEGER = 2, VAL_INTEGER = 3 };
enum { VAL_THIN_LINE = 0, VAL_FAT_LINE = 1 };
enum { VAL_DELAYED_DRAW = 0, VAL_IMMEDIATE_DRAW = 1 };
enum { VAL_XAXIS = 0, VAL_LEFT_YAXIS = 1 };
enum { VAL_MANUAL = 0, VAL_AUTOSCALE = 1 };

// Returns a plot handle (> 0) or a negative value.
int PlotXY(int panel, int control, const double *x, const void *y, int count, int yType, int style,
           unsigned int color);
int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2,
                  unsigned int frameColor, unsigned int fillColor);
// plotHandle -1 deletes every plot.
int DeleteGraphPlot(int panel, int control, int plotHandle, int drawMode);
int RefreshGraph(int panel, int control);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
// Cursor 1..3 of a graph: a vertical marker at x (and a point at y).
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double *x, double *y);
// Strip chart: count values = whole points times ATTR_NUM_TRACES, interleaved
// point by point; each point is appended and the chart keeps the last
// ATTR_POINTS_PER_SCREEN points.
int PlotStripChart(int panel, int control, const double *values, int count);
int ClearStripChart(int panel, int control);
int SetTraceAttribute(int panel, int control, int trace, int attribute, int value);
enum { ATTR_TRACE_COLOR = 100, ATTR_TRACE_VISIBLE = 101 };

// Picture control.
int DisplayImageFile(int panel, int control, const char *path);

// ---- pop-ups (modal) ----------------------------------------------------------------------
int MessagePopup(const char *title, const char *message);
int ConfirmPopup(const char *title, const char *message);  // 1 yes, 0 no
enum { VAL_OK_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_SELECT_BUTTON = 2, VAL_LOAD_BUTTON = 3 };
enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
int FileSelectPopup(const char *startDir, const char *defaultName, const char *filter, const char *title,
                    int buttonLabel, int restrictDir, int restrictExt, int allowCancel, int allowMakeDir,
                    char *path /* 260+ */);

// Test seam for automation: when set, every pop-up is answered by the
// responder instead of being shown. kind: 0 message, 1 confirm, 2 file
// select. For a file select the responder writes the path (or leaves it empty
// to cancel) and returns the pop-up's result.
typedef int (*PopupResponder)(int kind, const char *title, const char *message, char *path);
void SetPopupResponder(PopupResponder responder);

// ---- event loop ------------------------------------------------------------------------------
int RunUserInterface(void);
// Ends RunUserInterface once the callbacks on the stack have returned. Open
// pop-ups are cancelled first, so that the callbacks waiting for them can
// return; asked for before RunUserInterface runs, it makes it return at once.
int QuitUserInterface(int code);
// Handles every pending event, running callbacks nested in the caller.
int ProcessSystemEvents(void);
// Blocks in the event loop until at least one event has been handled or the
// given number of seconds has passed (whichever comes first); costs no CPU
// while nothing happens. Returns 1 when woken by an event, 0 at the deadline.
int WaitForEventOrTimeout(double seconds);
int SetWaitCursor(int on);
// Runs fn(data) once control is back in the event loop itself: no callback
// running and no wait, delay or pop-up in progress. Calls run in the order
// they were posted; a call may post further ones.
int PostIdleCall(void (*fn)(void *data), void *data);
// For loops that produce new values faster than a screen shows them: runs
// fn(data) from the event loop, with the state of that moment, at most once
// per display frame (16 ms) for each slot (0 to 7). A call asked for while
// the slot's call is still pending replaces it; so the newest values are
// shown within a frame and none of the passes in between draws anything.
int PostFrameCall(int slot, void (*fn)(void *data), void *data);
// Runs the slot's pending frame call now (when the values it shows are
// about to be used, or the loop ends). Returns 1 when one ran.
int FlushFrameCall(int slot);
// Called by a link right after it wrote a request: the line is busy for a
// while, a good moment to run the frame calls that are due and paint. Until
// such calls stop coming, the display's own timers leave this work to them.
int ServeDisplayNow(void);
// How deep the calling code is nested: 0 in the event loop itself, 1 inside
// a callback called from there; every callback, wait, delay or pop-up that
// encloses the caller adds one.
int EventNestingLevel(void);

// ---- string combo box (a text box with a drop-down history) -------------------------------------
int Combo_NewComboBox(int panel, int control);
int Combo_InsertComboItem(int panel, int control, int index, const char *text);  // index -1 appends
int Combo_DeleteComboItem(int panel, int control, int index, int count);         // count -1: to the end
int Combo_GetIndexFromValue(int panel, int control, int *index, const char *text); // -1 when absent
int Combo_GetValueFromIndex(int panel, int control, int index, char *text, int size = 1024);
int Combo_GetItemCount(int panel, int control, int *count);
int Combo_DiscardComboBox(int panel, int control);

// ---- colours -------------------------------------------------------------------------------------
#define MakeColor(r, g, b) ((unsigned int)(((r) << 16) | ((g) << 8) | (b)))
enum : unsigned int {
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_DK_GREEN = 0x008000,
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_LT_GRAY = 0xC0C0C0,
    VAL_GRAY = 0xA0A0A0,
};
