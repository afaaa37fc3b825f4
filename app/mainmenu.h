// The main window's menu bar: report, recorded-file viewer, exports.
#pragma once

// Builds the menu bar on the banner of the main window (once, after the
// panels are loaded); it changes neither the layout nor the window size.
void InstallMainMenu(void);
