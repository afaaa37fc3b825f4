// Objective table: the OB-K objectives by code, and the lines of the
// calibration page's information text box that describe them.
#include "hwdefines/hwdefines.h"

#include <charconv>
#include <cstdio>

#include "globals.h"
#include "ui.h"
#include "uir.h"

namespace {

struct Objective {
    int code;
    const char *name;
};

const Objective kObjectives[] = {
    {473120, "OB-K-1.2/6mm"},  {473141, "OB-K-1.4/12.5mm"}, {473142, "OB-K-1.4/16mm"}, {473158, "OB-K-1.4/25mm"},
    {473167, "OB-K-1.4/35mm"}, {473143, "OB-K-1.8/50mm"},   {473144, "OB-K-1.8/75mm"},
};

// "%g" without the process locale's decimal comma.
const char *Number(double v, char *buf, int size)
{
    const auto r = std::to_chars(buf, buf + size - 1, v, std::chars_format::general, 6);
    *r.ptr = 0;
    return buf;
}

}  // namespace

const char *ObjectiveName(int objectiveCode)
{
    for (const Objective &o : kObjectives)
        if (o.code == objectiveCode) return o.name;
    return "UNKNOWN";
}

void ObjectiveInfoLines(int objCode, double slopeUm, double fieldSizeMm, double objectDistMm, char lines[4][80])
{
    char n[32];
    // Labels padded to 19 characters so that the values line up.
    snprintf(lines[0], 80, " image field-size: %s [mm]", Number(fieldSizeMm, n, sizeof n));
    snprintf(lines[1], 80, " object distance:  %s [mm]", Number(objectDistMm, n, sizeof n));
    snprintf(lines[2], 80, " objective-type:   %s", ObjectiveName(objCode));
    snprintf(lines[3], 80, " resolution +/-:   %s [\xb5m]", Number(slopeUm, n, sizeof n));
}

// The hardware code does not change the text: one variant is in use.
void selectHARDWARE(int, int objCode, double slopeUm, double fieldSizeMm, double objectDistMm)
{
    char lines[4][80];
    ObjectiveInfoLines(objCode, slopeUm, fieldSizeMm, objectDistMm, lines);
    for (int i = 0; i < 4; i++) ReplaceTextBoxLine(pCalib, CALIB_INFOBOX, i + 1, lines[i]);
}
