/*
 * Pairs exact values with the value stamp their control had when noted, one entry per panel and
 * control. A stamp that differs later means the control was set since, and the note no longer
 * counts.
 */
#include "gui/shown.h"

#include "popup/popup.h"
#include "ui.h"

namespace {

struct Shown {
    int panel;
    int control;
    unsigned int stamp;
    uint32_t value;
};

// Every control of the parameter set and of the calibration header fits.
Shown noted[64];
int notedCount;

Shown *Find(int panel, int control)
{
    for (int i = 0; i < notedCount; i++)
        if (noted[i].panel == panel && noted[i].control == control) return &noted[i];
    return nullptr;
}

}  // namespace

void NoteShownValue(int panel, int control, uint32_t value)
{
    unsigned int stamp = 0;
    if (GetCtrlValueStamp(panel, control, &stamp) < 0) return;
    Shown *s = Find(panel, control);
    if (!s) {
        // When the table is full, a new control is not noted, and UntouchedShownValue returns 0
        // for it.
        if (notedCount == (int)(sizeof noted / sizeof noted[0])) return;
        s = &noted[notedCount++];
    }
    *s = Shown{panel, control, stamp, value};
}

int UntouchedShownValue(int panel, int control, uint32_t *value)
{
    const Shown *s = Find(panel, control);
    unsigned int stamp = 0;
    if (!s || GetCtrlValueStamp(panel, control, &stamp) < 0 || stamp != s->stamp) return 0;
    *value = s->value;
    return 1;
}

void RevealShownValue(int panel, int control)
{
    uint32_t value = 0;
    if (!UntouchedShownValue(panel, control, &value)) return;
    SetCtrlVal(panel, control, (unsigned int)value);
    // Setting the control changes its stamp, so the value is noted again; otherwise the next query
    // would see it as touched.
    NoteShownValue(panel, control, value);
}

void ShowSlopeExactly(int panel, int control, double slopeUm)
{
    SetCtrlVal(panel, control, slopeUm);
    NoteShownValue(panel, control, SlopeToQ14(slopeUm));
}
