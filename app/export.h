// Exports of what the window shows: the video signal with its threshold as
// CSV, the graphs as PNG, the shown values as text on the clipboard.
#pragma once

// "pixel,video,threshold" and one line per sample, CR LF. Bytes written, or
// -1 when size is too small.
int VideoCsvText(char *out, int size, const double *pixel, const short *video, const unsigned short *threshold,
                 int count);
// "caption<TAB>value" lines, CR LF. Bytes written, or -1 when size is too small.
int ShownValuesText(char *out, int size, const char *const *captions, const char *const *values, int count);

// The threshold curve the video graph shows with the video signal, by the
// threshold mode and the RAW switch, as 16-bit values.
void ShownThreshold(unsigned short out[256]);
// Writes the CSV file of adbuf and the shown threshold. 0 or -1.
int WriteVideoCsv(const char *path);
// The main panel's shown values as text. Bytes, or -1.
int MainPanelValuesText(char *out, int size);

void MenuExportCsv(int menuBar, int menuItem, void *data, int panel);
void MenuExportPng(int menuBar, int menuItem, void *data, int panel);  // data: the graph's control id
void MenuCopyValues(int menuBar, int menuItem, void *data, int panel);
void MenuReport(int menuBar, int menuItem, void *data, int panel);
