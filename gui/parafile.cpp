// Parameter files: section "PARA" of a settings file, one integer key per
// field of the parameter set, in the record's own units.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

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

// Keys and sections are found regardless of letter case, as the reader does.
bool SameKey(const std::string &a, const char *b)
{
    const size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

const ParaKey *ReadKey(const std::string &tag)
{
    for (const ParaKey &k : kReadKeys)
        if (SameKey(tag, k.key)) return &k;
    return nullptr;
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

int ParaFieldCount(void) { return (int)(sizeof kWriteKeys / sizeof kWriteKeys[0]); }

const char *ParaFieldKey(int i) { return i >= 0 && i < ParaFieldCount() ? kWriteKeys[i].key : ""; }

long ParaFieldValue(const ParaSet &p, int i) { return i >= 0 && i < ParaFieldCount() ? FieldValue(p, kWriteKeys[i]) : 0; }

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

int ReadParaFromIniText(ParaSet *record, const std::string &text)
{
    IniDoc doc = IniParse(text);
    ParaSet read = *record;
    if (ParaKeysRead(&doc, &read) == 0) return -2;
    *record = read;
    return 0;
}

std::vector<ParaFileNote> ParaFileNotes(IniText ini)
{
    std::vector<ParaFileNote> notes, later;
    const IniSection *para = nullptr;
    for (const IniSection &s : ini->sections) {
        if (!SameKey(s.name, kSection)) continue;
        if (para) {
            later.push_back({PARA_NOTE_SECOND_SECTION, "[" + s.name + "]", std::to_string(s.items.size()), 0, ""});
            continue;
        }
        para = &s;
    }
    if (!para) return notes;
    std::vector<const ParaKey *> seen;  // fields given so far, by the key that gave them
    for (size_t i = 0; i < para->items.size(); i++) {
        const IniItem &item = para->items[i];
        const ParaKey *k = ReadKey(item.tag);
        if (!k) {
            notes.push_back({PARA_NOTE_UNKNOWN_KEY, item.tag, item.value, 0, ""});
            continue;
        }
        bool twice = false;
        for (size_t j = 0; j < i; j++)
            if (SameKey(para->items[j].tag, k->key)) twice = true;
        if (twice) {
            notes.push_back({PARA_NOTE_DUPLICATE, item.tag, item.value, 0, ""});
            continue;
        }
        IniDoc one;
        one.sections.push_back(IniSection{kSection, {item}});
        int v = 0;
        if (Ini_GetInt(&one, kSection, k->key, &v) < 0) {
            notes.push_back({PARA_NOTE_NOT_A_NUMBER, item.tag, item.value, 0, ""});
            continue;
        }
        // An older and a newer name of one field: the later one in the
        // reading order is taken.
        for (const ParaKey &other : kReadKeys) {
            if (&other == k || other.offset != k->offset) continue;
            int w = 0;
            if (&other > k && Ini_GetInt(ini, kSection, other.key, &w) > 0) {
                notes.push_back({PARA_NOTE_OVERRIDDEN, item.tag, item.value, 0, other.key});
                twice = true;
            }
        }
        if (twice || k->size != 2) continue;
        if (v < 0) notes.push_back({PARA_NOTE_NEGATIVE, item.tag, item.value, (long)(uint16_t)v, ""});
        else if (v > 0xFFFF) notes.push_back({PARA_NOTE_CUT, item.tag, item.value, (long)(uint16_t)v, ""});
    }
    notes.insert(notes.end(), later.begin(), later.end());
    return notes;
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
