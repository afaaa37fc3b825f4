// identify, params get/set/diff, hwinfo, video: each opens the target, runs
// the window program's own routines and reports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>

#ifdef _WIN32
#include <QFile>
#include <QFileInfo>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Q-VOR-LCX-PilotV40.h"
#include "export.h"
#include "globals.h"
#include "gui/gui.h"
#include "hwdefines/hwdefines.h"
#include "ini.h"
#include "journal.h"
#include "link/com232.h"
#include "pilot.h"
#include "popup/popup.h"
#include "ui.h"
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

// No parameter file (nor a hardware information file, which holds one) comes
// near this; anything larger is not one.
const size_t kMaxParaFileBytes = 64 * 1024;

#ifndef _WIN32
// Reads an input file once, whole: a regular file or a pipe (a FIFO, a
// shell's <(...)), never a device, a socket or a directory. A pipe is read
// without blocking, in slices that look at Ctrl+C / SIGTERM, and for at most
// 10 s; nothing is read beyond kMaxParaFileBytes.
bool ReadInputFile(const std::string &path, std::string &bytes, std::string &error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    if (S_ISREG(st.st_mode) && (unsigned long long)st.st_size > kMaxParaFileBytes) {
        error = path + " is too large for a parameter file (" + std::to_string((long long)st.st_size) +
                " bytes, at most " + std::to_string(kMaxParaFileBytes) + ")";
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // What was opened decides, not what the name was a moment before.
    if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
        close(fd);
        error = path + " is not a regular file";
        return false;
    }
    bytes.clear();
    const double deadline = Timer() + 10.0;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, size_t(n));
            if (bytes.size() > kMaxParaFileBytes) {
                close(fd);
                error = path + " is too large for a parameter file (more than " +
                        std::to_string(kMaxParaFileBytes) + " bytes)";
                return false;
            }
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            close(fd);
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (g_interrupted || Timer() > deadline) {
            close(fd);
            error = g_interrupted ? "interrupted" : "cannot read " + path + ": no end of data within 10 s";
            return false;
        }
        // Ctrl+C and SIGTERM come through the event loop.
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) WaitForEventOrTimeout(0.05);
    }
    close(fd);
    return true;
}
#else
// Windows: an input file is a regular file (a Windows shell hands a program
// no named pipe of its output), never a device (CON, COM1, NUL) or a
// directory; read once, whole, at most kMaxParaFileBytes.
bool ReadInputFile(const std::string &path, std::string &bytes, std::string &error)
{
    const QFileInfo fi(QString::fromLocal8Bit(path.c_str()));
    if (!fi.exists()) {
        error = "cannot read " + path + ": No such file or directory";
        return false;
    }
    if (!fi.isFile()) {
        error = path + " is not a regular file";
        return false;
    }
    if ((unsigned long long)fi.size() > kMaxParaFileBytes) {
        error = path + " is too large for a parameter file (" + std::to_string((long long)fi.size()) +
                " bytes, at most " + std::to_string(kMaxParaFileBytes) + ")";
        return false;
    }
    QFile f(fi.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path + ": " + f.errorString().toLocal8Bit().toStdString();
        return false;
    }
    const QByteArray data = f.read(qint64(kMaxParaFileBytes) + 1);
    if (size_t(data.size()) > kMaxParaFileBytes) {
        error = path + " is too large for a parameter file (more than " + std::to_string(kMaxParaFileBytes) +
                " bytes)";
        return false;
    }
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}
#endif

// A parameter file, read once: its bytes and what reading them takes.
struct ParaFile {
    std::string path;
    std::string bytes;
    std::vector<ParaFileNote> notes;
};

bool ReadParaFile(const std::string &path, ParaFile &file, std::string &error)
{
    file.path = path;
    if (!ReadInputFile(path, file.bytes, error)) return false;
    ParaSet scratch = DefaultParaSet();
    if (ReadParaFromIniText(&scratch, file.bytes) == -2) {
        error = path + " is not a parameter file (no parameter keys in section [PARA])";
        return false;
    }
    IniDoc doc = IniParse(file.bytes);
    file.notes = ParaFileNotes(&doc);
    return true;
}

// The file over base, as the window program's GET from FILE takes it.
void LoadParaFile(const ParaFile &file, ParaSet &record)
{
    ReadParaFromIniText(&record, file.bytes);
}

std::string NoteText(const ParaFileNote &n)
{
    const std::string given = n.key + " = " + n.value;
    switch (n.kind) {
    case PARA_NOTE_CUT: return given + ": above 65535, cut to its low 16 bits: " + std::to_string(n.taken);
    case PARA_NOTE_NEGATIVE: return given + ": below 0, taken as " + std::to_string(n.taken);
    case PARA_NOTE_NOT_A_NUMBER: return given + ": not a decimal number, not taken";
    case PARA_NOTE_UNKNOWN_KEY: return given + ": no parameter key, not taken";
    case PARA_NOTE_DUPLICATE: return given + ": the key again, not taken (only the first " + n.key + " counts)";
    case PARA_NOTE_OVERRIDDEN: return given + ": not taken, " + n.winner + " gives the field";
    case PARA_NOTE_SECOND_SECTION:
        return "a second " + n.key + " section (" + n.value + (n.value == "1" ? " key" : " keys") + "): not taken";
    }
    return given;
}

const char *NoteKind(int kind)
{
    switch (kind) {
    case PARA_NOTE_CUT: return "cut";
    case PARA_NOTE_NEGATIVE: return "negative";
    case PARA_NOTE_NOT_A_NUMBER: return "not a number";
    case PARA_NOTE_UNKNOWN_KEY: return "unknown key";
    case PARA_NOTE_DUPLICATE: return "duplicate";
    case PARA_NOTE_OVERRIDDEN: return "overridden";
    case PARA_NOTE_SECOND_SECTION: return "second section";
    }
    return "";
}

// Every value of the file not taken as written, for people and scripts.
void ReportNotes(const ParaFile &file, Outcome &out)
{
    Json arr = Json::array();
    for (const ParaFileNote &n : file.notes) {
        Json o = Json::object();
        o.set("key", Json::string(Latin1ToUtf8(n.key)));
        o.set("value", Json::string(Latin1ToUtf8(n.value)));
        o.set("kind", Json::string(NoteKind(n.kind)));
        if (n.kind == PARA_NOTE_CUT || n.kind == PARA_NOTE_NEGATIVE) o.set("taken", Json::integer(n.taken));
        if (n.kind == PARA_NOTE_OVERRIDDEN) o.set("taken_from", Json::string(n.winner));
        o.set("text", Json::string(Latin1ToUtf8(NoteText(n))));
        arr.push(o);
    }
    out.fields.set("file_notes", arr);
    if (file.notes.empty()) return;
    out.lines.push_back(std::to_string(file.notes.size()) + (file.notes.size() == 1 ? " value" : " values") + " of " +
                        file.path + " not taken as written:");
    for (const ParaFileNote &n : file.notes) out.lines.push_back("  " + Latin1ToUtf8(NoteText(n)));
}

// The set as the window shows and writes it: the repairs of its GET.
ParaSet Repaired(const ParaSet &p)
{
    ParaSet r = p;
    RepairParaSet(&r, hwinfo.pixelCount);
    return r;
}

}  // namespace

// ---- identify -------------------------------------------------------------------------------

namespace {

// A sensor's text for a terminal: control characters (C0, DEL, C1) and the
// backslash as \xNN, so that none can start a line or move the cursor.
std::string Printable(const std::string &latin1)
{
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return Latin1ToUtf8(out);
}

}  // namespace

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
    line("model", Printable(model));
    line("firmware", Printable(szFirmwareVersion));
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

namespace {

// The fields of `shown` that the window's repairs changed from what the
// sensor sent (`asRead`): they are not the sensor's values.
Json RepairedJson(const std::vector<FieldChange> &repaired, const char *shownName)
{
    return ChangesJson(repaired, "sensor", shownName);
}

}  // namespace

void RunParamsGet(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string resolved;
    if (!EarlyOutputCheck(inv, t, out)) return;
    if (!OpenSession(t, out)) return;
    ParaSet asRead;
    if (!ReadParameterSet(inv.memory, out.error, &asRead)) return;
    const auto repaired = Differences(asRead, pset);
    const std::string path = ExpandPath(inv.output, t, SerialNumber());
    if (!PrepareOutput(path, t, resolved, out.error)) return;
    if (path == "-") {
        IniText ini = Ini_New(0);
        PutIniParaTags(ini);
        const std::string text = IniSerialize(*ini);
        Ini_Dispose(ini);
        WriteOutFile(text);
    } else {
        if (path.size() >= 260) {
            out.error = "file name too long: " + path;
            return;
        }
        // The window program's writer: a temporary file that replaces the target.
        if (WriteParaToIniFile(&pset, resolved.c_str()) < 0) {
            out.error = "cannot write " + path + " (nothing written)";
            ReleaseOutput(resolved, t);
            return;
        }
        out.lines.push_back(std::string("parameter set from ") + MemoryName(inv.memory) + " saved to " + path);
    }
    // The file holds the set as the window shows it; where the sensor holds
    // a value out of range, that is not the sensor's value.
    if (!repaired.empty()) {
        std::vector<std::string> lines;
        lines.push_back(std::to_string(repaired.size()) + (repaired.size() == 1 ? " field" : " fields") + " of " +
                        (path == "-" ? std::string("the set written") : path) + " " +
                        (repaired.size() == 1 ? "holds a repaired value" : "hold repaired values") + ", not what the " +
                        MemoryName(inv.memory) + " holds (out of range there):");
        ChangeLines(repaired, "sensor", "saved", lines);
        if (path != "-")
            out.lines.insert(out.lines.end(), lines.begin(), lines.end());
        else if (!inv.json)  // standard output holds the file
            for (const std::string &l : lines) std::fprintf(stderr, "lcx-pilot: %s: %s\n", t.text.c_str(), l.c_str());
    }
    out.status = RESULT_OK;
    out.fields.set("memory", Json::string(MemoryName(inv.memory)));
    out.fields.set("file", Json::string(path));
    out.fields.set("serial_number", Json::integer(SerialNumber()));
    out.fields.set("repaired", RepairedJson(repaired, "saved"));
}

// ---- params diff -------------------------------------------------------------------------------

void RunParamsDiff(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string path = ExpandPath(inv.file, t, 0);
    const bool bySerial = inv.file.find("{serial}") != std::string::npos;
    ParaFile file;
    if (!bySerial && !ReadParaFile(path, file, out.error)) return;
    if (!OpenSession(t, out)) return;
    ParaSet sensor;
    if (!ReadParameterSet(inv.memory, out.error, &sensor)) return;
    if (bySerial) {
        path = ExpandPath(inv.file, t, SerialNumber());
        if (!ReadParaFile(path, file, out.error)) return;
    }
    // Compared with what the sensor holds, not with the set as the window
    // would show it: keys the file lacks count as equal.
    ParaSet given = sensor;
    LoadParaFile(file, given);
    ReportNotes(file, out);

    const auto changes = Differences(given, sensor);
    const auto outOfRange = Differences(sensor, Repaired(sensor));
    out.status = changes.empty() ? RESULT_OK : RESULT_NO;
    out.fields.set("memory", Json::string(MemoryName(inv.memory)));
    out.fields.set("file", Json::string(path));
    out.fields.set("equal", Json::boolean(changes.empty()));
    out.fields.set("differences", ChangesJson(changes, "file", "sensor"));
    out.fields.set("repaired", RepairedJson(outOfRange, "shown"));
    if (changes.empty()) {
        out.lines.push_back(path + " equals the " + MemoryName(inv.memory) + " set");
    } else {
        out.lines.push_back(std::to_string(changes.size()) + (changes.size() == 1 ? " field differs" : " fields differ") +
                            " between " + path + " and the " + MemoryName(inv.memory) + " set:");
        ChangeLines(changes, "file", "sensor", out.lines);
    }
    if (!outOfRange.empty()) {
        out.lines.push_back(std::to_string(outOfRange.size()) + (outOfRange.size() == 1 ? " field" : " fields") +
                            " of the " + MemoryName(inv.memory) +
                            " set out of range (the window shows and writes the repaired value):");
        ChangeLines(outOfRange, "sensor", "repaired", out.lines);
    }
}

// ---- params set ------------------------------------------------------------------------------------

namespace {

// What `want` writes differently from what the sensor holds (`before`) and
// from what the file gave (`loaded`), and why.
struct Repair {
    std::string field;
    bool fromFile;  // the file named the field; else the sensor's own value
    long given, written;
};

std::vector<Repair> Repairs(const ParaSet &before, const ParaSet &loaded, const ParaSet &want)
{
    const auto fb = ParaFields(before), fl = ParaFields(loaded), fw = ParaFields(want);
    std::vector<Repair> out;
    for (size_t i = 0; i < fw.size(); i++)
        if (fl[i].second != fw[i].second)
            out.push_back({fw[i].first, fl[i].second != fb[i].second, fl[i].second, fw[i].second});
    return out;
}

std::string RepairReason(const Repair &r)
{
    return std::string("repaired: ") + (r.fromFile ? "the file gives " : "the sensor holds ") +
           std::to_string(r.given) + ", " + std::to_string(r.written) + " is written";
}

long FieldOf(const ParaSet &p, const std::string &field)
{
    for (const auto &f : ParaFields(p))
        if (f.first == field) return f.second;
    return -1;
}

bool IsRepaired(const std::vector<Repair> &repairs, const std::string &field, std::string *reason)
{
    for (const Repair &r : repairs)
        if (r.field == field) {
            *reason = RepairReason(r);
            return true;
        }
    return false;
}

}  // namespace

void RunParamsSet(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    std::string path = ExpandPath(inv.file, t, 0);
    const bool bySerial = inv.file.find("{serial}") != std::string::npos;
    ParaFile file;
    if (!bySerial && !ReadParaFile(path, file, out.error)) return;
    if (!OpenSession(t, out)) return;
    if (bySerial) {
        path = ExpandPath(inv.file, t, SerialNumber());
        if (!ReadParaFile(path, file, out.error)) return;
    }
    const char *mem = MemoryName(inv.memory);
    const unsigned short memory = inv.memory == MEM_EEPROM ? (unsigned short)EEPROM : (unsigned short)RAM;

    // The set the memory holds now, as the sensor sent it, is the base for
    // keys the file lacks.
    ParaSet before;
    if (!ReadParameterSet(inv.memory, out.error, &before)) return;
    ParaSet loaded = before;
    LoadParaFile(file, loaded);
    pset = loaded;
    PushGET((unsigned short)DATFILE);  // shows the loaded record, repairing it as the window does
    const ParaSet want = pset;

    // Every field written differently from what the sensor holds, with the
    // reason where it is a repair rather than the file's value.
    const auto changes = Differences(before, want);
    const auto repairs = Repairs(before, loaded, want);
    ReportNotes(file, out);
    out.fields.set("memory", Json::string(mem));
    out.fields.set("file", Json::string(path));
    out.fields.set("dry_run", Json::boolean(inv.dryRun));
    Json changesJson = Json::array();
    // The lines for people, before ("sensor"/"file") or after the write ("was"/"now").
    auto changeLines = [&](bool after) {
        std::vector<std::string> lines;
        for (const FieldChange &c : changes) {
            std::string reason;
            const bool repaired = IsRepaired(repairs, c.name, &reason);
            char line[200];
            std::snprintf(line, sizeof line, "  %-18s %-7s %-8ld %-7s %ld", c.name.c_str(), after ? "was" : "sensor",
                          c.a, after ? "now" : repaired ? "written" : "file", c.b);
            lines.push_back(std::string(line) + (repaired ? "  (" + reason + ")" : ""));
        }
        // A repair that writes what the sensor already holds changes nothing,
        // but the file's value is not taken: said too.
        for (const Repair &r : repairs)
            if (r.fromFile && r.written == FieldOf(before, r.field))
                lines.push_back("  " + r.field + ": " + RepairReason(r) + " (the sensor holds it already)");
        return lines;
    };
    for (const FieldChange &c : changes) {
        std::string reason;
        const bool repaired = IsRepaired(repairs, c.name, &reason);
        Json o = Json::object();
        o.set("field", Json::string(c.name));
        o.set("sensor", Json::integer(c.a));
        // "file" only where the written value is the file's (or its repair).
        if (!repaired || FieldOf(loaded, c.name) != c.a) o.set("file", Json::integer(c.b));
        o.set("written", Json::integer(c.b));
        if (repaired) o.set("reason", Json::string(reason));
        changesJson.push(o);
    }
    out.fields.set("changes", changesJson);
    Json repairedJson = Json::array();
    for (const Repair &r : repairs) {
        Json o = Json::object();
        o.set("field", Json::string(r.field));
        o.set("from", Json::string(r.fromFile ? "file" : "sensor"));
        o.set(r.fromFile ? "file" : "sensor", Json::integer(r.given));
        o.set("written", Json::integer(r.written));
        o.set("reason", Json::string(RepairReason(r)));
        repairedJson.push(o);
    }
    out.fields.set("repaired", repairedJson);
    auto changeSummary = [&](const char *verb) {
        return std::to_string(changes.size()) + " field" + (changes.size() == 1 ? "" : "s") + " of the " + mem +
               " set " + verb;
    };
    if (inv.dryRun) {
        out.status = RESULT_OK;
        if (changes.empty())
            out.lines.push_back(std::string("dry run: the ") + mem + " set already equals " + path + "; nothing would change");
        else
            out.lines.push_back("dry run: " + changeSummary("would change:"));
        const auto lines = changeLines(false);
        out.lines.insert(out.lines.end(), lines.begin(), lines.end());
        return;
    }

    Progress(t.text + ": writing the parameter set to " + mem + " ...");
    journal_by_caller = 1;  // the entries wait for the read-back
    const int sent = SendParaToSensor(memory);
    journal_by_caller = 0;
    const std::string sendText = StatusText();  // for people; the code decides

    // Read back whatever happened, to say what the sensor holds now. A link
    // the sensor closed is opened once more for that; after Ctrl+C nothing
    // more is asked.
    std::string readError;
    ParaSet now{};
    bool readBack = false;
    const bool interrupted = sent == LCX_GIVEN_UP || g_interrupted;
    if (!interrupted && tcpcon <= 0 && rs232con <= 0) {
        exit_flag = 0;  // set by the lost link, not by the user
        std::string reopenError;
        if (ReopenLink(reopenError))
            readBack = ReadParameterSet(inv.memory, readError, &now);
        else
            readError = "the link is lost: " + reopenError;
    } else if (!interrupted) {
        readBack = ReadParameterSet(inv.memory, readError, &now);
    }
    const auto left = Differences(want, now);
    JournalSetEntries(mem, before, want, now, sent == LCX_OK, readBack);
    if (sent == LCX_OK && readBack && left.empty()) {
        out.status = RESULT_OK;
        out.fields.set("verified", Json::boolean(true));
        out.lines.push_back(std::string("wrote ") + path + " to " + mem + " (" + changeSummary("changed") +
                            "), read back and verified");
        const auto lines = changeLines(true);
        out.lines.insert(out.lines.end(), lines.begin(), lines.end());
        return;
    }
    out.fields.set("verified", Json::boolean(false));
    std::string holds;
    if (!readBack) {
        holds = "an unknown set (not read back: " + (interrupted ? std::string("interrupted") : readError) + ")";
        out.fields.set("sensor_holds", Json::string("unknown"));
    } else if (left.empty()) {
        holds = "the new set";
        out.fields.set("sensor_holds", Json::string("new"));
    } else if (Differences(before, now).empty()) {
        holds = "the old set, unchanged";
        out.fields.set("sensor_holds", Json::string("old"));
    } else {
        holds = "a set that differs from what was written:";
        for (size_t i = 0; i < left.size(); i++)
            holds += std::string(i ? "," : "") + " " + left[i].name + " " + std::to_string(left[i].b) + " (written " +
                     std::to_string(left[i].a) + ")";
        out.fields.set("sensor_holds", Json::string("other"));
    }
    if (readBack) out.fields.set("read_back_differences", ChangesJson(left, "written", "read_back"));
    if (interrupted)
        out.error = std::string("interrupted while writing to ") + mem + "; the " + mem + " now holds " + holds;
    else if (sent != LCX_OK)
        out.error = std::string("writing to ") + mem + " failed (" + sendText + "); the " + mem + " now holds " + holds;
    else
        out.error = std::string("read-back of ") + mem + " does not match what was written; the " + mem +
                    " now holds " + holds;
}

// ---- hwinfo ------------------------------------------------------------------------------------------

void RunHwinfo(const Invocation &inv, const Target &t, Outcome &out)
{
    out.status = RESULT_FAILED;
    if (!EarlyOutputCheck(inv, t, out)) return;
    if (!OpenSession(t, out)) return;
    const std::string path = ExpandPath(inv.output, t, SerialNumber());
    std::string writePath;
    if (!PrepareOutput(path, t, writePath, out.error)) return;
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
    const int made = MakeHardwareInfoFile();
    SetAnswerPath("");
    if (made != LCX_OK) {
        // A refused dump is most often a service code the sensor does not take.
        out.error = made == LCX_SHORT && head.order == ORD_ERROR
                        ? StatusText() + " (service code " + std::to_string(service_code_hwinfo) + ")"
                        : StatusText();
        if (path == "-") DeleteFile(tmp);
        ReleaseOutput(writePath, t);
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
        WriteOutFile(bytes);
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
    std::string path;
    if (!EarlyOutputCheck(inv, t, out)) return;
    if (!OpenSession(t, out)) return;
    // The RAM set decides the threshold curve: the FIXED line, or in AUTO
    // mode the sensor's stored curve (read with the set, as the window
    // program's GET does), as the video graph shows it.
    int curve = 0;
    if (!ReadParameterSet(MEM_RAM, out.error, nullptr, &curve)) return;
    const bool automatic = pset.VideoThdMode != 0;
    if (automatic && curve != LCX_OK) {
        out.error = "cannot read the stored threshold curve: " + StatusText();
        return;
    }
    if (GetDATA(0) != 1) {
        out.error = "cannot read the video signal: " + StatusText();
        return;
    }
    unsigned short threshold[256];
    std::memcpy(threshold, automatic ? thdArrayEE : thdArray, sizeof threshold);
    // The window's own export text.
    static char csv[256 * 32 + 64];
    const int n = VideoCsvText(csv, sizeof csv, xArray_pi, adbuf, threshold, 256);
    if (n < 0) {
        out.error = "cannot make the CSV text";
        return;
    }
    const std::string named = ExpandPath(inv.output, t, SerialNumber());
    if (!PrepareOutput(named, t, path, out.error)) return;
    if (!WriteWholeFile(path, std::string(csv, size_t(n)), out.error)) {
        ReleaseOutput(path, t);
        return;
    }
    if (path != "-") out.lines.push_back("video signal with " + std::string(automatic ? "AUTO" : "FIXED") +
                                         " threshold saved to " + named);
    out.status = RESULT_OK;
    out.fields.set("file", Json::string(named));
    out.fields.set("threshold_mode", Json::string(automatic ? "AUTO" : "FIXED"));
    out.fields.set("samples", Json::integer(256));
}
