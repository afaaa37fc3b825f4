// identify, params get/set/diff, hwinfo, video: each opens the target, runs
// the window program's own routines and reports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/gui.h"
#include "hwdefines/hwdefines.h"
#include "ini.h"
#include "link/com232.h"
#include "pilot.h"
#include "popup/popup.h"
#include "util.h"

namespace {

const char *MemoryName(int memory) { return memory == MEM_EEPROM ? "EEPROM" : "RAM"; }

int SerialNumber(void) { return (unsigned short)hwinfo.serialNo; }

// The fields of a parameter set as the parameter file names and writes them
// (the file writer's own keys, order and number form).
std::vector<std::pair<std::string, long>> ParaFields(const ParaSet &p)
{
    const ParaSet keep = pset;
    pset = p;
    IniText ini = Ini_New(0);
    PutIniParaTags(ini);
    pset = keep;
    std::vector<std::pair<std::string, long>> fields;
    for (const IniSection &s : ini->sections)
        for (const IniItem &item : s.items) fields.emplace_back(item.tag, std::strtol(item.value.c_str(), nullptr, 10));
    Ini_Dispose(ini);
    return fields;
}

struct FieldChange {
    std::string name;
    long a, b;
};

std::vector<FieldChange> Differences(const ParaSet &a, const ParaSet &b)
{
    const auto fa = ParaFields(a), fb = ParaFields(b);
    std::vector<FieldChange> out;
    for (size_t i = 0; i < fa.size() && i < fb.size(); i++)
        if (fa[i].second != fb[i].second) out.push_back({fa[i].first, fa[i].second, fb[i].second});
    return out;
}

Json ChangesJson(const std::vector<FieldChange> &changes, const char *nameA, const char *nameB)
{
    Json arr = Json::array();
    for (const FieldChange &c : changes) {
        Json o = Json::object();
        o.set("field", Json::string(c.name));
        o.set(nameA, Json::integer(c.a));
        o.set(nameB, Json::integer(c.b));
        arr.push(o);
    }
    return arr;
}

void ChangeLines(const std::vector<FieldChange> &changes, const char *nameA, const char *nameB,
                 std::vector<std::string> &lines)
{
    for (const FieldChange &c : changes) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-18s %s %-8ld %s %ld", c.name.c_str(), nameA, c.a, nameB, c.b);
        lines.push_back(line);
    }
}

// Reads a parameter file over base the way the window program's GET from
// FILE does; false with a reason when it is no parameter file.
bool LoadParaFile(const std::string &path, ParaSet &record, std::string &error)
{
    if (path.size() >= 260) {
        error = "file name too long: " + path;
        return false;
    }
    const int r = ReadParaFromIniFile(&record, path.c_str());
    if (r == -1) {
        error = "cannot read " + path;
        return false;
    }
    if (r == -2) {
        error = path + " is not a parameter file (no parameter keys in section [PARA])";
        return false;
    }
    return true;
}

// Checks the file before any exchange, so that a wrong file touches no sensor.
bool CheckParaFile(const std::string &path, std::string &error)
{
    ParaSet scratch = pset;
    return LoadParaFile(path, scratch, error);
}

}  // namespace

// ---- identify -------------------------------------------------------------------------------

void RunIdentify(const Invocation &, const Target &t, Outcome &out)
{
    if (!OpenSession(t, out)) {
        out.status = RESULT_FAILED;
        return;
    }
    std::string version(szVersion);
    const std::string model = version.substr(0, version.find(' '));
    const double slope = Q14ToSlope(cal.umSlope);
    const double distance = UmToMm(cal.umObjectDist), field = UmToMm(cal.umFieldSize);
    const std::string objective = ObjectiveName(cal.objType);

    Json &f = out.fields;
    f.set("model", Json::string(Latin1ToUtf8(model)));
    f.set("firmware", Json::string(Latin1ToUtf8(szFirmwareVersion)));
    f.set("version", Json::string(Latin1ToUtf8(version)));
    f.set("firmware_version", Json::integer(hwinfo.fwVersion));
    f.set("serial_number", Json::integer(SerialNumber()));
    f.set("pixels", Json::integer(hwinfo.pixelCount));
    f.set("sensor_type", Json::integer(hwinfo.sensorType));
    f.set("hardware_type", Json::integer(hwinfo.hwType));
    Json c = Json::object();
    c.set("slope_um_per_pixel", Json::number(slope));
    c.set("object_distance_mm", Json::number(distance));
    c.set("field_size_mm", Json::number(field));
    c.set("objective", Json::string(objective));
    c.set("objective_code", Json::integer(cal.objType));
    c.set("hardware_type", Json::integer(cal.hwType));
    c.set("serial_number", Json::integer(cal.serNo));
    c.set("table_size", Json::integer(cal.xfSize));
    f.set("calibration", c);

    auto line = [&](const char *label, const std::string &value) {
        char buf[320];
        std::snprintf(buf, sizeof buf, "%-17s %s", label, value.c_str());
        out.lines.push_back(buf);
    };
    line("model", Latin1ToUtf8(model));
    line("firmware", Latin1ToUtf8(szFirmwareVersion));
    line("firmware version", std::to_string(hwinfo.fwVersion));
    line("serial number", std::to_string(SerialNumber()));
    line("pixels", std::to_string(hwinfo.pixelCount));
    line("sensor type", std::to_string(hwinfo.sensorType));
    line("hardware type", std::to_string(hwinfo.hwType));
    line("slope", FormatNumber(slope) + " \xc2\xb5m/pixel");
    line("object distance", FormatNumber(distance) + " mm");
    line("field size", FormatNumber(field) + " mm");
    line("objective", objective + " (" + std::to_string(cal.objType) + ")");
}

// ---- params get -----------------------------------------------------------------------------------

void RunParamsGet(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    if (!OpenSession(t, out)) return;
    if (!ReadParameterSet(inv.memory, out.error)) return;
    const std::string path = ExpandPath(inv.output, t, SerialNumber());
    if (path == "-") {
        IniText ini = Ini_New(0);
        PutIniParaTags(ini);
        const std::string text = IniSerialize(*ini);
        Ini_Dispose(ini);
        WriteOut(text);
    } else {
        if (path.size() >= 260) {
            out.error = "file name too long: " + path;
            return;
        }
        // The window program's writer: a temporary file that replaces the target.
        if (WriteParaToIniFile(&pset, path.c_str()) < 0) {
            out.error = "cannot write " + path + " (nothing written)";
            return;
        }
        out.lines.push_back(std::string("parameter set from ") + MemoryName(inv.memory) + " saved to " + path);
    }
    out.status = RESULT_OK;
    out.fields.set("memory", Json::string(MemoryName(inv.memory)));
    out.fields.set("file", Json::string(path));
    out.fields.set("serial_number", Json::integer(SerialNumber()));
}

// ---- params diff -------------------------------------------------------------------------------

void RunParamsDiff(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string path = ExpandPath(inv.file, t, 0);
    const bool bySerial = inv.file.find("{serial}") != std::string::npos;
    if (!bySerial && !CheckParaFile(path, out.error)) return;
    if (!OpenSession(t, out)) return;
    if (!ReadParameterSet(inv.memory, out.error)) return;
    if (bySerial) path = ExpandPath(inv.file, t, SerialNumber());
    const ParaSet sensor = pset;
    ParaSet file = sensor;  // keys the file lacks count as equal
    if (!LoadParaFile(path, file, out.error)) return;

    const auto changes = Differences(file, sensor);
    out.status = changes.empty() ? RESULT_OK : RESULT_NO;
    out.fields.set("memory", Json::string(MemoryName(inv.memory)));
    out.fields.set("file", Json::string(path));
    out.fields.set("equal", Json::boolean(changes.empty()));
    out.fields.set("differences", ChangesJson(changes, "file", "sensor"));
    if (changes.empty()) {
        out.lines.push_back(path + " equals the " + MemoryName(inv.memory) + " set");
    } else {
        out.lines.push_back(std::to_string(changes.size()) + (changes.size() == 1 ? " field differs" : " fields differ") +
                            " between " + path + " and the " + MemoryName(inv.memory) + " set:");
        ChangeLines(changes, "file", "sensor", out.lines);
    }
}

// ---- params set ------------------------------------------------------------------------------------

void RunParamsSet(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string path = ExpandPath(inv.file, t, 0);
    const bool bySerial = inv.file.find("{serial}") != std::string::npos;
    if (!bySerial && !CheckParaFile(path, out.error)) return;
    if (!OpenSession(t, out)) return;
    if (bySerial) path = ExpandPath(inv.file, t, SerialNumber());
    const char *mem = MemoryName(inv.memory);

    // The set the memory holds now is the base for keys the file lacks.
    if (!ReadParameterSet(inv.memory, out.error)) return;
    const ParaSet before = pset;
    if (!LoadParaFile(path, pset, out.error)) return;
    const ParaSet loaded = pset;
    PushGET((unsigned short)DATFILE);  // shows the loaded record, repairing it as the window does
    const ParaSet want = pset;

    const auto changes = Differences(before, want);
    const auto repaired = Differences(loaded, want);
    out.fields.set("memory", Json::string(mem));
    out.fields.set("file", Json::string(path));
    out.fields.set("dry_run", Json::boolean(inv.dryRun));
    out.fields.set("changes", ChangesJson(changes, "sensor", "file"));
    out.fields.set("repaired", ChangesJson(repaired, "file", "written"));
    if (!repaired.empty()) {
        out.lines.push_back("out-of-range values in " + path + " repaired as the window program does:");
        ChangeLines(repaired, "file", "written", out.lines);
    }

    if (inv.dryRun) {
        out.status = RESULT_OK;
        if (changes.empty()) {
            out.lines.push_back(std::string("dry run: the ") + mem + " set already equals " + path + "; nothing would change");
        } else {
            out.lines.push_back(std::string("dry run: ") + std::to_string(changes.size()) + " field" +
                                (changes.size() == 1 ? "" : "s") + " of the " + mem + " set would change:");
            ChangeLines(changes, "sensor", "file", out.lines);
        }
        return;
    }

    Progress(t.text + ": writing the parameter set to " + mem + " ...");
    PushSEND(inv.memory == MEM_EEPROM ? (unsigned short)EEPROM : (unsigned short)RAM);
    const bool sent = std::strcmp(szStatus, "Transmission successful - Line Ok!") == 0;
    const std::string sendText = StatusText();

    // Read back whatever happened, to say what the sensor holds now.
    std::string readError;
    const bool readBack = !g_interrupted && ReadParameterSet(inv.memory, readError);
    const ParaSet now = pset;
    const auto left = Differences(want, now);
    if (sent && readBack && left.empty()) {
        out.status = RESULT_OK;
        out.fields.set("verified", Json::boolean(true));
        out.lines.push_back(std::string("wrote ") + path + " to " + mem + " (" + std::to_string(changes.size()) +
                            " field" + (changes.size() == 1 ? "" : "s") + " changed), read back and verified");
        ChangeLines(changes, "was", "now", out.lines);
        return;
    }
    out.fields.set("verified", Json::boolean(false));
    std::string holds;
    if (!readBack) {
        holds = "unknown (" + readError + ")";
        out.fields.set("sensor_holds", Json::string("unknown"));
    } else if (left.empty()) {
        holds = "the new set";
        out.fields.set("sensor_holds", Json::string("new"));
    } else if (Differences(before, now).empty()) {
        holds = "the old set, unchanged";
        out.fields.set("sensor_holds", Json::string("old"));
    } else {
        holds = "a set that differs from the file in";
        for (const FieldChange &c : left) holds += " " + c.name + "=" + std::to_string(c.b);
        out.fields.set("sensor_holds", Json::string("other"));
        out.fields.set("read_back_differences", ChangesJson(left, "written", "read_back"));
    }
    if (!sent)
        out.error = std::string("writing to ") + mem + " failed (" + sendText + "); the " + mem + " now holds " + holds;
    else
        out.error = std::string("read-back of ") + mem + " does not match what was written; the " + mem +
                    " now holds " + holds;
}

// ---- hwinfo ------------------------------------------------------------------------------------------

void RunHwinfo(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    if (!OpenSession(t, out)) return;
    const std::string path = ExpandPath(inv.output, t, SerialNumber());
    std::string writePath = path;
    char tmp[260] = "";
    if (path == "-") {
        if (CreateTempFile("lcx-pilot-hwinfo-", tmp) < 0) {
            out.error = "cannot create a temporary file";
            return;
        }
        writePath = tmp;
    }
    if (writePath.size() >= 260) {
        out.error = "file name too long: " + path;
        return;
    }
    // The window program's generator; its file dialog is answered with the path.
    SetAnswerPath(writePath.c_str());
    GenerateHardwareInfoFile();
    SetAnswerPath("");
    const bool ok = std::strcmp(szStatus, "Transmission [HW-INFO-FILE] successful!") == 0;
    if (!ok) {
        out.error = std::strncmp(szStatus, "Transmission error", 18) == 0
                        ? StatusText() + " (service code " + std::to_string(service_code_hwinfo) + ")"
                        : StatusText();
        if (path == "-") DeleteFile(tmp);
        return;
    }
    if (path == "-") {
        std::string bytes;
        if (FILE *f = std::fopen(tmp, "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
            std::fclose(f);
        }
        DeleteFile(tmp);
        WriteOut(bytes);
    } else {
        out.lines.push_back("hardware information saved to " + path);
    }
    out.status = RESULT_OK;
    out.fields.set("file", Json::string(path));
    out.fields.set("serial_number", Json::integer(SerialNumber()));
    out.fields.set("service_code", Json::integer(service_code_hwinfo));
}

// ---- video ---------------------------------------------------------------------------------------------

void RunVideo(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    if (!OpenSession(t, out)) return;
    // The RAM set decides the threshold curve; in AUTO mode reading it also
    // reads the sensor's stored curve, as the window program's GET does.
    if (!ReadParameterSet(MEM_RAM, out.error)) return;
    const bool automatic = pset.VideoThdMode != 0;
    if (automatic && std::strcmp(szStatus, "Transmission successful  - Line Ok!") != 0) {
        out.error = "cannot read the stored threshold curve: " + StatusText();
        return;
    }
    if (GetDATA(0) != 1) {
        out.error = "cannot read the video signal: " + StatusText();
        return;
    }
    const unsigned short *threshold = automatic ? thdArrayEE : thdArray;
    std::string csv = "pixel,video,threshold\r\n";
    for (int i = 0; i < 256; i++) {
        char line[64];
        std::snprintf(line, sizeof line, "%.0f,%d,%u\r\n", xArray_pi[i], adbuf[i], threshold[i]);
        csv += line;
    }
    const std::string path = ExpandPath(inv.output, t, SerialNumber());
    if (!WriteWholeFile(path, csv, out.error)) return;
    if (path != "-") out.lines.push_back("video signal with " + std::string(automatic ? "AUTO" : "FIXED") +
                                         " threshold saved to " + path);
    out.status = RESULT_OK;
    out.fields.set("file", Json::string(path));
    out.fields.set("threshold_mode", Json::string(automatic ? "AUTO" : "FIXED"));
    out.fields.set("samples", Json::integer(256));
}
