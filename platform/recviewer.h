// The window that shows a recorded series: a chart of the measured value over
// time with zoom and pan, the file's header values and a line of statistics.
//
// One window; showing another series replaces what it shows. The statistics
// are of the shown range; the arithmetic stays with the caller: the window
// asks it for the statistics text of the samples it shows.
#pragma once

struct RecViewSeries {
    const char *title;       // window title (the file's name)
    const char *headerText;  // header values, one "caption\tvalue" per line
    const char *message;     // shown above the chart (reading stopped ...); null or empty: none
    const double *t;         // seconds since the first sample, rising
    const double *pixels;    // measured value in pixels
    const double *mm;        // measured value in millimetres
    int count;
    // Text for the samples first .. first + n - 1 in pixels (unit 0) or mm (1).
    void (*describeRange)(int first, int n, int unitMm, char *text, int size);
};

// Shows the series (copied) in the viewer window. 0 or negative.
int ShowRecordViewer(const RecViewSeries *series);
int HideRecordViewer(void);
// For checks and the screenshot tool: the window's native object as an
// opaque pointer (a QWidget), or null when it does not exist.
void *RecordViewerWindow(void);
