// The menu bar over the free middle of the banner, with a shortcut on every item.
#include "mainmenu.h"

#include <cstdint>

#include "export.h"
#include "globals.h"
#include "recview.h"
#include "ui_extras.h"
#include "uir.h"

void InstallMainMenu(void)
{
    static int bar = 0;
    // A finished menu bar is not built twice. After a negative result from NewMenuBar, bar stays
    // below zero, so a later call tries again.
    if (bar > 0) return;
    bar = NewMenuBar(pPA, 19, 262);
    if (bar < 0) return;
    const int file = NewMenu(bar, "&FILE");
    NewMenuItem(bar, file, "Commissioning &report (PDF)...", "Ctrl+R", MenuReport, nullptr);
    NewMenuItem(bar, file, "&Open recorder file...", "Ctrl+O", MenuOpenRecord, nullptr);
    NewMenuItem(bar, file, "Change &journal...", "Ctrl+J", MenuChangeJournal, nullptr);
    const int exp = NewMenu(bar, "&EXPORT");
    NewMenuItem(bar, exp, "Video signal as &CSV...", "Ctrl+E", MenuExportCsv, nullptr);
    // One handler serves all three PNG items and learns which graph to export from the callback
    // data. The control's number itself travels in the pointer, widened through intptr_t; it is
    // not an address and must not be dereferenced.
    NewMenuItem(bar, exp, "&Video graph as PNG...", "Ctrl+Shift+V", MenuExportPng,
                (void *)(intptr_t)PANEL_VIDEOGRAPH);
    NewMenuItem(bar, exp, "&Bar graph as PNG...", "Ctrl+Shift+B", MenuExportPng, (void *)(intptr_t)PANEL_BARGRAPH);
    NewMenuItem(bar, exp, "&Strip chart as PNG...", "Ctrl+Shift+S", MenuExportPng,
                (void *)(intptr_t)PANEL_STRIPCHART);
    NewMenuItem(bar, exp, "Copy shown &values", "Ctrl+Shift+C", MenuCopyValues, nullptr);
}
