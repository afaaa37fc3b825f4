// Parameter files: section "PARA" of a settings file, one integer key per
// field of the parameter set, in the record's own units.
#include <cstddef>
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "ini.h"

namespace {

const char kSection[] = "PARA";

struct ParaKey {
    const char *key;
    size_t offset;  // into ParaSet
    int size;       // 2 or 4 bytes
};

#define KEY16(k, f) {k, offsetof(ParaSet, f), 2}

// Written in this order.
const ParaKey kWriteKeys[] = {
    KEY16("Power", Power),
    KEY16("Power-Mode", PowerMode),
    KEY16("Background-Mode", BackgroundMode),
    KEY16("Polarity", Polarity),
    KEY16("Eval-Mode", EvalMode),
    KEY16("Eval-Begin", EvalBegin),
    KEY16("Eval-End", EvalEnd),
    KEY16("Teach-Value", TeachValue),
    KEY16("Upper-Tolerance", UpperTolerance),
    KEY16("Lower-Tolerance", LowerTolerance),
    KEY16("Average", Average),
    KEY16("Ext-Trigger-Mode", ExtTriggerMode),
    KEY16("Analog-Mode", AnalogMode),
    KEY16("CCD-OP-Mode", CCDOPMode),
    KEY16("Hardware-Mode", HardwareMode),
    KEY16("Video-Thd-Mode", VideoThdMode),
    KEY16("Video-Thd-Fix", VideoThdFix),
    KEY16("Video-Thd-Auto", VideoThdAuto),
    KEY16("RS-232-Mode", RS232Mode),
    KEY16("RS-232-Baudrate", RS232Baudrate),
    KEY16("Filter-Type", FilterType),
    KEY16("Analog-Zoom-Mode", AnalogZoomMode),
    KEY16("Int-Trigger-Mode", IntTriggerMode),
    KEY16("Trigger-Pixel", TriggerPixel),
    KEY16("Output-Mode", OutputMode),
    KEY16("Exposure-Time", ExposureTime),
    KEY16("Tolerance-Mode", ToleranceMode),
    KEY16("LED-Source", LEDSource),
    {"um-Slope", offsetof(ParaSet, umSlope), 4},
};

// Read in this order; where an older name and the current one both appear,
// the later key in this list wins. "CCD-Operation-Mode" comes after the key
// that is written, so an older file's name beats it.
const ParaKey kReadKeys[] = {
    KEY16("Power", Power),
    KEY16("Power-Mode", PowerMode),
    KEY16("Background-Mode", BackgroundMode),
    KEY16("Polarity", Polarity),
    KEY16("Eval-Mode", EvalMode),
    KEY16("Eval-Begin", EvalBegin),
    KEY16("Eval-End", EvalEnd),
    KEY16("Teach-Value", TeachValue),
    KEY16("Upper-Tolerance", UpperTolerance),
    KEY16("Lower-Tolerance", LowerTolerance),
    KEY16("Average", Average),
    KEY16("Ext.Trigger-Mode", ExtTriggerMode),
    KEY16("Ext-Trigger-Mode", ExtTriggerMode),
    KEY16("Analog-Out-Mode", AnalogMode),
    KEY16("Analog-Mode", AnalogMode),
    KEY16("CCD-OP-Mode", CCDOPMode),
    KEY16("CCD-Operation-Mode", CCDOPMode),
    KEY16("Hardware-Mode", HardwareMode),
    KEY16("Video-Thd-Mode", VideoThdMode),
    KEY16("Video-Thd-Fix", VideoThdFix),
    KEY16("Video-Thd-Auto", VideoThdAuto),
    KEY16("RS-232-Mode", RS232Mode),
    KEY16("RS-232-Baudrate", RS232Baudrate),
    KEY16("Filter-Type", FilterType),
    KEY16("Analog-Zoom-Mode", AnalogZoomMode),
    KEY16("Int.Trigger-Mode", IntTriggerMode),
    KEY16("Int-Trigger-Mode", IntTriggerMode),
    KEY16("Trigger-Pixel", TriggerPixel),
    KEY16("Output-Mode", OutputMode),
    KEY16("Exposure-Time", ExposureTime),
    KEY16("Tolerance-Mode", ToleranceMode),
    KEY16("LED-Source", LEDSource),
    {"um-Slope", offsetof(ParaSet, umSlope), 4},
};

#undef KEY16

long FieldValue(const ParaSet &p, const ParaKey &k)
{
    const unsigned char *src = (const unsigned char *)&p + k.offset;
    if (k.size == 2) {
        uint16_t v;
        memcpy(&v, src, 2);
        return v;
    }
    int32_t v;  // the slope is written as a signed number
    memcpy(&v, src, 4);
    return v;
}

void SetField(ParaSet *p, const ParaKey &k, int value)
{
    unsigned char *dst = (unsigned char *)p + k.offset;
    if (k.size == 2) {
        const uint16_t v = (uint16_t)value;  // low 16 bits
        memcpy(dst, &v, 2);
    } else {
        const uint32_t v = (uint32_t)value;
        memcpy(dst, &v, 4);
    }
}

// Number of keys of the reading list present in the settings object.
int ParaKeysRead(IniText ini, ParaSet *record)
{
    int found = 0;
    for (const ParaKey &k : kReadKeys) {
        int v = 0;
        if (Ini_GetInt(ini, kSection, k.key, &v) > 0) {
            SetField(record, k, v);
            found++;
        }
    }
    return found;
}

}  // namespace

void PutIniParaTags(IniText ini)
{
    for (const ParaKey &k : kWriteKeys) Ini_PutInt(ini, kSection, k.key, FieldValue(pset, k));
}

void GetIniParaTags(IniText ini, ParaSet *record)
{
    ParaKeysRead(ini, record);
}

int WriteParaToIniFile(ParaSet *, const char *path)
{
    // The values always come from the global parameter set.
    IniText ini = Ini_New(0);
    PutIniParaTags(ini);
    const int r = Ini_WriteToFile(ini, path);
    Ini_Dispose(ini);
    return r < 0 ? -1 : 0;
}

// -1: the file cannot be read; -2: it holds no parameter key at all (not a
// parameter file). Either way the record keeps its values.
int ReadParaFromIniFile(ParaSet *record, const char *path)
{
    IniText ini = Ini_New(0);
    int r = 0;
    if (Ini_ReadFromFile(ini, path) < 0) {
        r = -1;
    } else {
        ParaSet read = *record;
        if (ParaKeysRead(ini, &read) == 0)
            r = -2;
        else
            *record = read;
    }
    Ini_Dispose(ini);
    return r;
}
