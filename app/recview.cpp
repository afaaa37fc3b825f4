// The recorded-file viewer: choose a recorder file, read it, show it.
#include "recview.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "recviewer.h"
#include "ui.h"

namespace {

// 768 kB of samples each, kept static: the file being read, and the one the
// window shows (replaced only when the new file's header could be read).
RecFileData g_load;
RecFileData g_rec;

// Larger than any recording of REC_MAX_SAMPLES lines.
const long kMaxFileBytes = 16L * 1024 * 1024;

void DescribeRange(int first, int n, int unitMm, char *text, int size)
{
    if (first < 0 || n < 0 || first + n > g_rec.count) n = 0;
    const ValueStats s = ComputeStats((unitMm ? g_rec.mm : g_rec.pixels) + (n > 0 ? first : 0), n);
    FormatRangeStats(s, first, unitMm, text, size);
}

// 0, or -1 with a message in g_load.
int ReadWholeFile(const char *path, std::string *out)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        snprintf(g_load.message, sizeof g_load.message, "The file \"%s\" could not be opened.", path);
        return -1;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out->append(buf, n);
        if ((long)out->size() > kMaxFileBytes) {
            fclose(f);
            snprintf(g_load.message, sizeof g_load.message,
                     "The file is larger than any recorder file (%ld MB), not a recorder file.",
                     kMaxFileBytes / (1024 * 1024));
            return -1;
        }
    }
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        snprintf(g_load.message, sizeof g_load.message, "The file \"%s\" could not be read.", path);
        return -1;
    }
    return 0;
}

const char *BaseName(const char *path)
{
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

}  // namespace

const RecFileData *ViewerData(void)
{
    return &g_load;
}

int OpenRecordFile(const char *path)
{
    std::string text;
    g_load.count = 0;
    g_load.message[0] = 0;
    int r;
    if (!path || ReadWholeFile(path, &text) < 0)
        r = -1;
    else
        r = ParseRecorderText(text.data(), (long)text.size(), &g_load);

    // Once the header is read the file is shown, also without samples: a
    // run stopped before its first sample leaves exactly such a file.
    if (r >= 0) {
        memcpy(&g_rec, &g_load, sizeof g_rec);
        if (g_rec.count == 0 && !g_rec.message[0])
            snprintf(g_rec.message, sizeof g_rec.message, "0 samples: the recording ended before its first sample.");
        char title[400], header[1024];
        snprintf(title, sizeof title, "Recorder file - %s", BaseName(path));
        RecHeaderDisplayText(&g_rec, header, sizeof header);
        RecViewSeries s{title, header, g_rec.message, g_rec.t, g_rec.pixels, g_rec.mm, g_rec.count, DescribeRange};
        ShowRecordViewer(&s);
    }
    if (g_load.message[0]) MessagePopup("Recorder file", g_load.message);
    return r;
}

void MenuOpenRecord(int, int, void *, int)
{
    char path[260] = "";
    if (FileSelectPopup(proj_dir, "RECORD.DAT", "*.dat;*.*", "Open recorder file", VAL_LOAD_BUTTON, 0, 0, 1, 0,
                        path) > 0)
        OpenRecordFile(path);
}
