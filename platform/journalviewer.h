// The window that lists change-journal entries: a table, newest first, with
// a field that filters by serial number. The caller gives the rows.
#pragma once

#include <string>
#include <vector>

struct JournalView {
    const char *title;
    std::vector<std::string> columns;            // column captions
    std::vector<std::vector<std::string>> rows;  // newest first
    int serialColumn;                            // the column the filter compares
    const char *serial;                          // the filter's start value ("" shows all)
    const char *message;                         // above the table; null or empty: none
};

// Shows the rows (copied) in the journal window. 0 or negative.
int ShowJournalViewer(const JournalView *view);
// For checks and the screenshot tool: the window as an opaque QWidget pointer.
void *JournalViewerWindow(void);
