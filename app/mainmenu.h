// The main window's menu bar: report, recorded-file viewer, exports.
#pragma once

// Builds the menu bar on the banner of the main window (once, after the
// panels are loaded); it changes neither the layout nor the window size.
void InstallMainMenu(void);

// The change journal (journal_view.cpp): the window for the connected
// sensor, and the message routine the journal reports a failed write to.
int ShowChangeJournal(void);
void MenuChangeJournal(int menuBar, int menuItem, void *callbackData, int panel);
void InstallJournalMessages(void);
