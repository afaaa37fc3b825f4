// Exports: video CSV, graph pictures, shown values on the clipboard.
#include "export.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "ui.h"
#include "ui_extras.h"
#include "uir.h"

namespace {

// Write position in a caller's buffer: n bytes of size are used. Once overflow is set, Put does
// nothing more, so callers can write a whole text and check once at the end.
struct Out {
    char *p;
    int size, n;
    bool overflow;
};

void Put(Out &o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Put(Out &o, const char *fmt, ...)
{
    if (o.overflow) return;
    va_list ap;
    va_start(ap, fmt);
    const int k = vsnprintf(o.p + o.n, (size_t)(o.size - o.n), fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted to write, without the terminator. With size 10 and 6
    // bytes used, 4 more count as overflow, because only 9 characters and the terminator fit.
    if (k < 0 || o.n + k >= o.size)
        o.overflow = true;
    else
        o.n += k;
}

}  // namespace

int VideoCsvText(char *out, int size, const double *pixel, const short *video, const unsigned short *threshold,
                 int count)
{
    // The buffer is made an empty string before anything is written. After a later overflow it
    // holds cut-off text, so -1 means its contents must not be used.
    if (!out || size <= 0) return -1;
    out[0] = 0;
    Out o{out, size, 0, false};
    Put(o, "pixel,video,threshold\r\n");
    for (int i = 0; i < count; i++) Put(o, "%.0f,%d,%u\r\n", pixel[i], (int)video[i], (unsigned)threshold[i]);
    return o.overflow ? -1 : o.n;
}

int ShownValuesText(char *out, int size, const char *const *captions, const char *const *values, int count)
{
    if (!out || size <= 0) return -1;
    out[0] = 0;
    Out o{out, size, 0, false};
    for (int i = 0; i < count; i++) Put(o, "%s\t%s\r\n", captions[i], values[i]);
    return o.overflow ? -1 : o.n;
}

// Follows the same choice of curve as the display. Mode 0 takes the computed curve; in the other
// modes the RAW switch picks between thdArrayDYN and vtbuf. Each copy is 512 bytes, 256 values of
// 16 bits.
void ShownThreshold(unsigned short out[256])
{
    int mode = 0, rawOn = 0;
    GetCtrlVal(pPara2, PARA2_RING_VTHDMODE, &mode);
    GetCtrlVal(pPA, PANEL_TOGG_RAW, &rawOn);
    if (mode == 0)
        memcpy(out, thdArray, 512);
    else if (rawOn)
        memcpy(out, thdArrayDYN, 512);
    else
        memcpy(out, vtbuf, 512);  // the sensor's curve, 16 bits as they came
}

int WriteVideoCsv(const char *path)
{
    unsigned short thd[256];
    ShownThreshold(thd);
    // Allows 32 bytes a line; the longest, such as "1020,-32768,65535" with CR LF, takes 19.
    static char text[256 * 32 + 64];
    const int n = VideoCsvText(text, sizeof text, xArray_pi, adbuf, thd, 256);
    // The file is opened only once the text is complete, so an overflow leaves an existing file
    // untouched. Binary mode keeps the CR LF as written.
    FILE *f = n < 0 ? nullptr : fopen(path, "wb");
    if (!f) return -1;
    const bool ok = fwrite(text, 1, (size_t)n, f) == (size_t)n;
    // The file is closed even after a short write, and a failing close counts as an error, since
    // buffered data may reach the disk only then.
    return (fclose(f) == 0 && ok) ? 0 : -1;
}

int MainPanelValuesText(char *out, int size)
{
    // Only MAX, MIN and ANALOG-OUT change their unit with mm_flag; the other captions are fixed.
    const char *unit = mm_flag ? " [mm]" : " [pixel]";
    struct Shown {
        const char *caption;
        int control;
        bool withUnit;
    };
    static const Shown kShown[] = {
        {"EVAL-MODE", PANEL_EVALMODE_TEXT, false}, {"M-VALUE [pixel]", PANEL_NUM_MVALUE, false},
        {"M-VALUE [mm]", PANEL_NUM_MVALUE_MM, false}, {"E-LEFT", PANEL_NUM_LEFTEDGE, false},
        {"E-RIGHT", PANEL_NUM_RIGHTEDGE, false},     {"TOL+ [mm]", PANEL_NUM_TOLUP_MM, false},
        {"TOL- [mm]", PANEL_NUM_TOLLO_MM, false},     {"SCANS/s", PANEL_NUM_SCANRATE, false},
        {"MAX", PANEL_NUM_MAX, true},                 {"MIN", PANEL_NUM_MIN, true},
        {"ANALOG-OUT", PANEL_NUM_ANALOG, true},       {"DARK-PIXEL", PANEL_NUM_DARKPIX, false},
        {"E-BEG", PANEL_NUM_EBEG, false},             {"E-END", PANEL_NUM_EEND, false},
    };
    const int count = (int)(sizeof kShown / sizeof kShown[0]);
    char captions[count][40], values[count][64];
    const char *cp[count], *vp[count];
    int n = 0;
    for (const Shown &s : kShown) {
        int visible = 0;
        // Only what the window shows: the max/min group and the dark-pixel display come and go.
        if (GetCtrlAttribute(pPA, s.control, ATTR_VISIBLE, &visible) < 0 || !visible) continue;
        // n moves on only after a value has been read, so a skipped control leaves no gap in the
        // lists.
        if (GetCtrlVal(pPA, s.control, values[n], sizeof values[n]) < 0) continue;
        snprintf(captions[n], sizeof captions[n], "%s%s", s.caption, s.withUnit ? unit : "");
        cp[n] = captions[n];
        vp[n] = values[n];
        n++;
    }
    return ShownValuesText(out, size, cp, vp, n);
}

// ---- menu actions ------------------------------------------------------------------------

void MenuExportCsv(int, int, void *, int)
{
    char path[260] = "";
    // Zero or less means that no file was chosen, and nothing is written.
    if (FileSelectPopup(proj_dir, "video.csv", "*.csv", "Video signal as CSV", VAL_SAVE_BUTTON, 0, 1, 1, 1, path) <= 0)
        return;
    ShowStatus(WriteVideoCsv(path) < 0 ? "CSV file could not be written!" : "Video signal saved to CSV file!");
}

void MenuExportPng(int, int, void *data, int)
{
    // The menu passes the graph's control id inside the data pointer; it is a number and is never
    // dereferenced.
    const int control = (int)(intptr_t)data;
    const char *name = control == PANEL_BARGRAPH ? "bargraph.png"
                       : control == PANEL_STRIPCHART ? "stripchart.png"
                                                     : "video.png";
    char path[260] = "";
    if (FileSelectPopup(proj_dir, name, "*.png", "Graph as PNG", VAL_SAVE_BUTTON, 0, 1, 1, 1, path) <= 0) return;
    ShowStatus(SaveGraphImage(pPA, control, path) < 0 ? "PNG file could not be written!" : "Graph saved to PNG file!");
}

void MenuCopyValues(int, int, void *, int)
{
    // Fourteen lines of at most 39 + 1 + 63 + 2 bytes make 1470, so the text fits.
    char text[2048];
    if (MainPanelValuesText(text, sizeof text) < 0 || ClipboardPutText(text) < 0)
        ShowStatus("Values could not be copied!");
    else
        ShowStatus("Shown values copied to the clipboard!");
}
