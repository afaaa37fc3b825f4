// The report action of the window: free fields, file, gathering, writing.
#include <cstdio>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "export.h"
#include "globals.h"
#include "link/com232.h"
#include "report.h"
#include "ui.h"
#include "ui_extras.h"
#include "util.h"

void MenuReport(int, int, void *, int)
{
    // The report talks to the sensor itself: not while a loop owns the link.
    if (stop_flag != 1 || LinkBusy()) {
        ShowStatus("Report: press STOP first!");
        return;
    }
    if (err_flag == 1 || (rs232con <= 0 && tcpcon <= 0)) {
        ShowStatus("Report: no sensor connected!");
        return;
    }
    static ReportData d;
    // The static struct still holds the previous run, so it is cleared before the saved free
    // fields are loaded. It is static because the change texts alone take 400 * 6 * 48 = 115200
    // bytes.
    memset(&d, 0, sizeof d);
    char fieldsPath[260];
    MakePathname(proj_dir, kReportFieldsFile, fieldsPath);
    LoadReportFields(&d, fieldsPath);
    const char *captions[3] = {"&Customer:", "&Site:", "&Engineer:"};
    // The pointers lead into d itself, so the texts entered are the ones saved below and printed
    // later.
    char *values[3] = {d.customer, d.site, d.engineer};
    if (!PromptFieldsPopup("Commissioning report", "The report names the customer, the site and the engineer:", 3,
                           captions, values, REPORT_TEXT))
        return;
    // Saved before a file is chosen, so the entries survive a cancelled file popup or a failed
    // read.
    SaveReportFields(&d, fieldsPath);

    char name[64], path[260] = "";
    // The cast keeps the low 16 bits as a positive number: a stored -25536 gives Report-40000.pdf.
    snprintf(name, sizeof name, "Report-%d.pdf", (int)(unsigned short)hwinfo.serialNo);
    if (FileSelectPopup(proj_dir, name, "*.pdf", "Commissioning report", VAL_SAVE_BUTTON, 0, 1, 1, 1, path) <= 0)
        return;

    ShowStatus("Report: reading from the sensor ...");
    SetWaitCursor(1);
    if (GatherReportData(&d, REPORT_DEFAULT_SAMPLES) < 0) {
        SetWaitCursor(0);
        SetStatusColors(0xFF0000);
        // GatherReportData left its reason in szStatus.
        ShowStatusText();
        return;
    }
    const int r = WriteReportPdf(&d, path);
    SetWaitCursor(0);
    ShowStatus(r < 0 ? "Report file could not be written!" : "Report written to PDF file!");
}
