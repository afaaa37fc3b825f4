// Unsent-edit marks and the EEPROM question.
#include "marks.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "globals.h"
#include "gui/gui.h"
#include "gui/pset_panel.h"
#include "journal.h"
#include "report.h"
#include "ui.h"
#include "ui_marks.h"
#include "uir.h"

// ---- plain functions ---------------------------------------------------------------------

std::vector<FieldEdit> EditedFields(const ParaSet &sensor, const ParaSet &here)
{
    std::vector<FieldEdit> out;
    for (int i = 0; i < ParaFieldCount(); i++) {
        const long a = ParaFieldValue(sensor, i), b = ParaFieldValue(here, i);
        if (a != b) out.push_back({i, a, b});
    }
    return out;
}

std::string EditMarkText(const FieldEdit &e)
{
    char t[80];
    snprintf(t, sizeof t, "sensor: %ld, here: %ld", e.sensor, e.here);
    return t;
}

std::string FieldCaption(int row)
{
    if (row < 0 || row >= REPORT_PARAMS) return "";
    std::string c = kReportParams[row].caption;
    const size_t unit = c.find(" [");
    if (unit != std::string::npos) c.erase(unit);
    return c;
}

std::string EepromQuestionText(const std::vector<FieldEdit> &changes, int listed)
{
    const int n = (int)changes.size();
    std::string t = std::to_string(n) + (n == 1 ? " field changes" : " fields change") + " in EEPROM: ";
    for (int i = 0; i < n && i < listed; i++) {
        if (i) t += ", ";
        t += FieldCaption(changes[i].row) + " " + std::to_string(changes[i].sensor) + " -> " +
             std::to_string(changes[i].here);
    }
    if (n > listed) t += ", and " + std::to_string(n - listed) + " more";
    return t + ".";
}

// ---- the marks -------------------------------------------------------------------------------

namespace {

ParaSet g_sensor;  // what the sensor holds, as far as the program knows
int g_known;

struct MarkPlace {
    const int *panel;
    int control;
    int page;  // parameter page 0..2 whose tab counts it, -1 none
};

int PageOf(const int *panel)
{
    return panel == &pPara1 ? 0 : panel == &pPara2 ? 1 : panel == &pPara3 ? 2 : -1;
}

// The control that shows a field; for the two thresholds only the one the
// slider shows in the mode the controls are in.
bool PlaceOf(int row, const ParaSet &here, MarkPlace *p)
{
    const char *key = ParaFieldKey(row);
    static const ParaSet probe{};
    const long offset = kReportParams[row].offset;
    for (int i = 0; i < 25; i++) {
        const FieldControl &fc = kFieldControls[i];
        if ((const char *)&(probe.*fc.field) - (const char *)&probe == offset) {
            *p = {fc.panel, fc.control, PageOf(fc.panel)};
            return true;
        }
    }
    if (!strcmp(key, "Exposure-Time")) *p = {&pPara2, PARA2_SLIDE_EXPOSURE, 1};
    else if (!strcmp(key, "Video-Thd-Fix") && here.VideoThdMode == 0) *p = {&pPara2, PARA2_SLIDE_VTHD, 1};
    else if (!strcmp(key, "Video-Thd-Auto") && here.VideoThdMode != 0) *p = {&pPara2, PARA2_SLIDE_VTHD, 1};
    else if (!strcmp(key, "um-Slope")) *p = {&pCal1, CAL1_NUM_SLOPE, -1};
    else return false;
    return true;
}

std::map<int, std::string> g_shown;  // control -> the mark text it shows now
int g_counts[3] = {-1, -1, -1};

void OnUserChange(int, int) { UpdateEditMarks(); }

}  // namespace

void MarksTakeRecord(void)
{
    g_sensor = pset;
    g_known = 1;
    UpdateEditMarks();
}

void MarksTakeField(uint16_t ParaSet::*field, uint16_t value)
{
    g_sensor.*field = value;
    UpdateEditMarks();
}

void MarksTakeSlope(uint32_t q14)
{
    g_sensor.umSlope = q14;
    UpdateEditMarks();
}

void UpdateEditMarks(void)
{
    if (!g_known || pPara1 <= 0) return;
    ParaSet here = pset;
    ReadPanelValues(&here);
    // One control per field; the V-THD slider stands for the threshold of
    // the mode the controls show.
    std::map<int, std::pair<int, std::string>> want;  // control -> panel, text
    int counts[3] = {0, 0, 0};
    for (int row = 0; row < ParaFieldCount(); row++) {
        MarkPlace p;
        if (!PlaceOf(row, here, &p)) continue;
        const FieldEdit e{row, ParaFieldValue(g_sensor, row), ParaFieldValue(here, row)};
        want[p.control] = {*p.panel, e.sensor != e.here ? EditMarkText(e) : std::string()};
        if (e.sensor != e.here && p.page >= 0) counts[p.page]++;
    }
    for (const auto &w : want) {
        std::string &shown = g_shown[w.first];
        if (shown == w.second.second) continue;
        shown = w.second.second;
        SetCtrlEditMark(w.second.first, w.first, shown.c_str());
    }
    for (int i = 0; i < 3; i++) {
        if (counts[i] == g_counts[i]) continue;
        g_counts[i] = counts[i];
        SetTabPageCount(pPA, PANEL_TAB_MAIN, i, counts[i]);
    }
}

void InstallEditMarks(void) { SetUserChangeObserver(OnUserChange); }

int ConfirmEepromSend(void)
{
    ParaSet here = pset;
    ReadPanelValues(&here);
    // Known from a GET or a SEND of this connection; else read now when the
    // link is free (the SEND then uses the same read).
    if (!known_ee.valid && stop_flag == 1) JournalBeforeParaWrite(EEPROM);
    std::string text;
    if (known_ee.valid) {
        const auto changes = EditedFields(known_ee.set, here);
        if (changes.empty()) return 1;
        text = EepromQuestionText(changes);
    } else {
        const auto changes = EditedFields(g_sensor, here);
        text = "The EEPROM has not been read since connecting; all fields are written. "
               "Compared with the set last read, " +
               (changes.empty() ? std::string("nothing changes.") : EepromQuestionText(changes));
    }
    text += "\n\nWrite the parameter set into the EEPROM?";
    return ConfirmPopup("ATTENTION!", text.c_str());
}
