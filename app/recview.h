// The recorded-file viewer: a recorder file read back and shown as a chart.
#pragma once

#include "datastats.h"
#include "recview_file.h"

// ---- recorded-file viewer -------------------------------------------------------------
// Reads a recorder file and shows it in the viewer window. 1 read whole,
// 0 read up to a damaged line, -1 not shown; a message names the line where
// reading stopped (pop-up and viewer).
int OpenRecordFile(const char *path);
// The last file read (what the viewer shows when it had samples).
const RecFileData *ViewerData(void);
void MenuOpenRecord(int menuBar, int menuItem, void *data, int panel);
