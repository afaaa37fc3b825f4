// Window services beyond the panel resource: a compact menu bar with keyboard
// shortcuts, a form of text fields, the clipboard, graph pictures.
//
// Like ui.h, nothing here exposes Qt types.
#pragma once

// menuBar: the handle NewMenuBar returned; menuItem: the id NewMenuItem returned.
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);

// A menu bar on a panel at (top, left) in the panel's pixels, as small as its
// menus; it lies over the panel's controls and changes neither the layout
// nor the size of the panel. Returns a handle (> 0) or a negative value.
int NewMenuBar(int panel, int top, int left);
// A drop-down menu; name may carry a mnemonic ("&FILE"). Returns its id (> 0).
int NewMenu(int menuBar, const char *name);
// An item of a menu; shortcut as "Ctrl+R" (empty: none), working anywhere in
// the window. The item's text is its accessible name. Returns its id (> 0).
int NewMenuItem(int menuBar, int menu, const char *name, const char *shortcut, MenuCallbackPtr callback,
                void *callbackData);
int SetMenuItemDimmed(int menuBar, int menuItem, int dimmed);

// A modal form of count text fields with the given captions, filled with and
// returning values (each valueSize bytes). 1 when accepted, 0 when cancelled.
int PromptFieldsPopup(const char *title, const char *message, int count, const char *const *captions,
                      char *const *values, int valueSize);

// Puts text (the program's code page) on the system clipboard. 0 or negative.
int ClipboardPutText(const char *text);
// Reads the clipboard's text (for checks); 0 or negative.
int ClipboardGetText(char *text, int size);

// Writes what a graph or strip chart shows as a PNG file, at its size on
// screen (a hidden graph at the size it last had). 0 or negative.
int SaveGraphImage(int panel, int control, const char *path);
