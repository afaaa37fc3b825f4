// The sensor process of lcx-pilot publish: one target over the program's own
// link, handshake and parameter code. It tells the node (blocks on fd 3) who
// the sensor is, what it measures (by exception) and when the link is lost,
// reconnects in the background, and carries out the parameter writes the
// node hands it (blocks on standard input).
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/geometry.h"
#include "gui/gui.h"
#include "hwdefines/hwdefines.h"
#include "ini.h"
#include "link/com232.h"
#include "nodesys.h"
#include "pilot.h"
#include "popup/popup.h"
#include "publish.h"
#include "report.h"
#include "ui.h"
#include "util.h"

namespace {

const double kRetrySeconds = 2.0;  // between connection attempts
const int kFailuresForDeath = 2;   // consecutive failed readings that end the link

struct Options {
    Target target;
    double interval = 10;  // every metric at least this often
    double deadband = 0;   // pixels
};

WireReader g_commands;
bool g_nodeGone = false;

void Send(char kind, const std::string &arg, const std::vector<SpMetric> &metrics = {})
{
    const std::string bytes = EncodeBlock(kind, arg, metrics);
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = lcxsys::ToNode(bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g_nodeGone = true;
            return;
        }
        done += (size_t)n;
    }
}

SpMetric Metric(const std::string &name, uint32_t type, uint64_t ts)
{
    SpMetric m;
    m.name = name;
    m.type = type;
    m.timestamp = ts;
    return m;
}
SpMetric Int(const std::string &name, uint32_t type, int64_t v, uint64_t ts)
{
    SpMetric m = Metric(name, type, ts);
    m.i = v;
    return m;
}
SpMetric Dbl(const std::string &name, double v, uint64_t ts)
{
    SpMetric m = Metric(name, SP_DOUBLE, ts);
    m.d = v;
    return m;
}
SpMetric Str(const std::string &name, const std::string &v, uint64_t ts)
{
    SpMetric m = Metric(name, SP_STRING, ts);
    m.s = v;
    return m;
}

const char *MemoryName(int memory) { return memory == MEM_EEPROM ? "EEPROM" : "RAM"; }

unsigned short Tgt(int memory) { return memory == MEM_EEPROM ? (unsigned short)EEPROM : (unsigned short)RAM; }

// The parameter set of a memory as the sensor sent it; decided by the
// exchange's code.
bool ReadSet(int memory, ParaSet &out) { return ReadParaFromSensor(Tgt(memory), &out) == LCX_OK; }

bool WriteSet(int memory, const ParaSet &p) { return WriteParaToSensor(Tgt(memory), &p) == LCX_OK; }

std::vector<SpMetric> ParameterMetrics(int memory, const ParaSet &p, uint64_t ts)
{
    std::vector<SpMetric> out;
    const std::string prefix = std::string("Parameters/") + MemoryName(memory) + "/";
    for (int row = 0; row < REPORT_PARAMS; row++) {
        const ReportParamInfo &r = kReportParams[row];
        SpMetric m = Int(prefix + r.key, r.wide ? SP_UINT32 : SP_UINT16, (int64_t)ReportParamValue(p, row), ts);
        m.props = {{"caption", r.caption}, {"page", r.page}};
        out.push_back(m);
    }
    return out;
}

std::string Clean(const char *latin1) { return Latin1ToUtf8(latin1); }

std::vector<SpMetric> IdentityMetrics(const Target &t, uint64_t ts)
{
    std::string version(szVersion);
    const std::string model = version.substr(0, version.find(' '));
    return {
        Str("Identity/Model", Clean(model.c_str()), ts),
        Str("Identity/Firmware", Clean(szFirmwareVersion), ts),
        Str("Identity/Version", Clean(szVersion), ts),
        Int("Identity/Firmware Version", SP_INT16, hwinfo.fwVersion, ts),
        Int("Identity/Serial Number", SP_UINT16, (unsigned short)hwinfo.serialNo, ts),
        Int("Identity/Pixels", SP_INT16, hwinfo.pixelCount, ts),
        Int("Identity/Sensor Type", SP_INT32, hwinfo.sensorType, ts),
        Int("Identity/Hardware Type", SP_INT32, hwinfo.hwType, ts),
        Dbl("Calibration/Slope [um/pixel]", Q14ToSlope(cal.umSlope), ts),
        Dbl("Calibration/Object Distance [mm]", UmToMm(cal.umObjectDist), ts),
        Dbl("Calibration/Field Size [mm]", UmToMm(cal.umFieldSize), ts),
        Str("Calibration/Objective", ObjectiveName(cal.objType), ts),
        Int("Calibration/Objective Code", SP_INT32, cal.objType, ts),
        Int("Calibration/Hardware Type", SP_INT32, cal.hwType, ts),
        Int("Calibration/Serial Number", SP_UINT16, cal.serNo, ts),
        Int("Calibration/Table Size", SP_UINT16, cal.xfSize, ts),
        Str("Link/Target", t.text, ts),
    };
}

// What the measurement record says, as the main panel shows it. in0, in1:
// the inputs as last known; while the record shows the housing button
// (Hardware-Mode 0) they stay as they were, as the panel's LEDs do.
std::vector<SpMetric> MeasurementMetrics(const RawRecord &r, const ParaSet &p, int pixels, uint64_t ts, int &in0,
                                         int &in1)
{
    const int s = ClampTeachPixel(r.teachPos, pixels);
    const int d = ClampBarTolerance(r.tolPix, pixels);
    const int tu = p.ToleranceMode != 0 ? d : p.UpperTolerance;
    const int tl = p.ToleranceMode != 0 ? d : p.LowerTolerance;
    const char *label = nullptr;
    InputLedState(r.inputState, p.HardwareMode, &in0, &in1, &label);
    std::vector<SpMetric> out = {
        Int("Measurement/M-Value [pixel]", SP_UINT16, r.mValue, ts),
        Dbl("Measurement/M-Value [mm]", r.mValueUm / 1000.0, ts),
        Int("Measurement/Left Edge", SP_UINT16, r.leftEdge, ts),
        Int("Measurement/Right Edge", SP_UINT16, r.rightEdge, ts),
        Int("Measurement/Edge Count", SP_UINT16, r.edgeCount, ts),
        Dbl("Measurement/Scans per Second", r.scanPeriod ? 1e6 / r.scanPeriod : 0.0, ts),
        Int("Outputs/In Tolerance", SP_BOOLEAN, MValueInWindow(r.mValue, s, tu, tl, pixels) ? 1 : 0, ts),
        Int("Outputs/Analog [pixel]", SP_INT32, AnalogOutputValue(p.AnalogMode, r.mValue, r.maxValue, r.minValue), ts),
        Int("Inputs/IN0", SP_BOOLEAN, in0, ts),
        Int("Inputs/IN1", SP_BOOLEAN, in1, ts),
    };
    return out;
}

bool IsPixelQuantity(const std::string &name)
{
    return name == "Measurement/M-Value [pixel]" || name == "Measurement/Left Edge" ||
           name == "Measurement/Right Edge" || name == "Outputs/Analog [pixel]";
}

// ---- commands from the node -----------------------------------------------------------------

volatile sig_atomic_t g_stop = 0;

// Reads what the node sent; false when the node is gone.
bool PollCommands(void)
{
    for (;;) {
        if (lcxsys::WaitForNode(0) <= 0) return true;
        char buf[4096];
        const long n = lcxsys::ReadFromNode(buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        g_commands.Feed(buf, (size_t)n);
    }
}

struct SensorState {
    ParaSet ram{}, eeprom{};
    std::vector<SpMetric> last;  // the measurement metrics last sent
    int in0 = 0, in1 = 0;
    double lastFull = 0;
};

// The fields of a set as the parameter file holds them.
std::vector<long> FieldValues(const ParaSet &p)
{
    std::vector<long> v;
    for (int row = 0; row < REPORT_PARAMS; row++) v.push_back((long)ReportParamValue(p, row));
    return v;
}

std::string ChangeList(const ParaSet &a, const ParaSet &b)
{
    std::string out;
    const auto va = FieldValues(a), vb = FieldValues(b);
    for (int row = 0; row < REPORT_PARAMS; row++)
        if (va[row] != vb[row]) {
            if (!out.empty()) out += ", ";
            out += std::string(kReportParams[row].key) + " " + std::to_string(va[row]) + " -> " + std::to_string(vb[row]);
        }
    return out;
}

// Fields written otherwise than the command gave them, or than the sensor
// holds them where the command left them, with the reason, as params set
// lists them.
std::string RepairList(const ParaSet &before, const ParaSet &loaded, const ParaSet &want)
{
    std::string out;
    const auto vb = FieldValues(before), vl = FieldValues(loaded), vw = FieldValues(want);
    for (int row = 0; row < REPORT_PARAMS; row++)
        if (vl[row] != vw[row])
            out += std::string("; ") + kReportParams[row].key + " repaired: " +
                   (vl[row] != vb[row] ? "the command gives " : "the sensor holds ") + std::to_string(vl[row]) + ", " +
                   std::to_string(vw[row]) + " is written";
    return out;
}

// A write from the broker, the way params set writes a file: keys the
// command lacks keep the memory's values, out-of-range values are repaired
// as the window program does and listed, the set is written, read back and
// compared field by field. Returns the outcome metrics.
std::vector<SpMetric> CarryOutWrite(const WireBlock &cmd, SensorState &st, bool &changed)
{
    changed = false;
    const uint64_t ts = NowMs();
    const int memory = cmd.arg == "EEPROM" ? MEM_EEPROM : MEM_RAM;
    const char *mem = MemoryName(memory);
    auto outcome = [&](const std::string &result, const std::string &message) {
        return std::vector<SpMetric>{Str("Write/Result", result, ts), Str("Write/Message", message, ts)};
    };

    ParaSet before{};
    if (!ReadSet(memory, before)) return outcome("failed", std::string("nothing written: cannot read the ") + mem + " set");
    // The command as a parameter file, loaded over the memory's set by the
    // window program's reader.
    IniText ini = Ini_New(0);
    for (const SpMetric &m : cmd.metrics) Ini_PutInt(ini, "PARA", m.name.c_str(), (long)m.i);
    const std::string text = IniSerialize(*ini);
    Ini_Dispose(ini);
    pset = before;
    if (ReadParaFromIniText(&pset, text) < 0) {
        pset = st.ram;
        return outcome("failed", std::string("nothing written to ") + mem + ": the command holds no parameter");
    }
    const ParaSet loaded = pset;
    PushGET((unsigned short)DATFILE);  // shows the record, repairing it as the window does; no exchange
    const ParaSet want = pset;
    const std::string changes = ChangeList(before, want);
    const std::string repairNote = RepairList(before, loaded, want);

    const bool sent = WriteSet(memory, want);
    ParaSet now{};
    const bool readBack = ReadSet(memory, now);
    JournalSetEntries(mem, before, want, now, sent, readBack);
    if (readBack) {
        (memory == MEM_EEPROM ? st.eeprom : st.ram) = now;
        changed = ChangeList(before, now) != "";
    }
    pset = st.ram;
    if (sent && readBack && ChangeList(want, now).empty())
        return outcome("verified", std::string("wrote ") + mem + ", read back and verified" +
                                       (changes.empty() ? "; nothing changed" : ": " + changes) + repairNote);
    std::string holds;
    if (!readBack)
        holds = "unknown (no valid reply to the read-back)";
    else if (ChangeList(want, now).empty())
        holds = "the new set";
    else if (ChangeList(before, now).empty())
        holds = "the old set, unchanged";
    else
        holds = "a set that differs from the one written: " + ChangeList(want, now);
    return outcome("failed", std::string(sent ? "read-back of " : "writing to ") + mem +
                                 (sent ? " does not match what was written" : " failed") + "; the " + mem +
                                 " now holds " + holds + repairNote);
}

// ---- the link --------------------------------------------------------------------------------

bool Reading(RawRecord &r, uint64_t &ts)
{
    if (GetRAW() != 1) return false;
    ts = NowMs();
    r = raw;
    return true;
}

// Serves the sensor from a made connection until its link is lost.
void Serve(const Options &o, SensorState &st)
{
    const Target &t = o.target;
    RawRecord r{};
    uint64_t ts = 0;
    if (!ReadSet(MEM_RAM, st.ram) || !ReadSet(MEM_EEPROM, st.eeprom) || !Reading(r, ts)) {
        Send('S', t.text + ": the sensor does not answer after the handshake; retrying");
        return;
    }
    pset = st.ram;
    const int pixels = hwinfo.pixelCount;
    const unsigned serial = (unsigned short)hwinfo.serialNo;

    std::vector<SpMetric> birth = IdentityMetrics(t, ts);
    birth.push_back(Str("Link/State", "connected", ts));
    birth.push_back(Int("Link/Errors", SP_UINT64, 0, ts));
    st.last = MeasurementMetrics(r, st.ram, pixels, ts, st.in0, st.in1);
    birth.insert(birth.end(), st.last.begin(), st.last.end());
    for (int memory : {MEM_RAM, MEM_EEPROM}) {
        const auto p = ParameterMetrics(memory, memory == MEM_RAM ? st.ram : st.eeprom, ts);
        birth.insert(birth.end(), p.begin(), p.end());
    }
    birth.push_back(Str("Write/Result", "", ts));
    birth.push_back(Str("Write/Message", "", ts));
    Send('B', std::to_string(serial), birth);
    st.lastFull = Timer();

    int failures = 0;
    long errors = 0;
    RawRecord lastRaw = r;
    double lastTry = 0;
    bool look = true;  // the node may have sent something
    double lastLook = 0;
    // The request for a reading goes out as soon as the last one is taken,
    // and its reply waits in the link while the process sleeps to the next
    // scan: a reading costs one wake-up, not one for the scan and another
    // for the reply. Its time of taking is when the request went out (the
    // sensor answers with the scan it has then). The reply so waits a scan
    // period: a slow sensor's reply, which would wait long, is taken at
    // once, at the cost of a second wake-up per reading, of which it has few.
    const double kAheadUpTo = 0.01;  // read ahead for scan periods up to this (seconds)
    bool asked = false;
    uint64_t askedAt = 0;

    // Takes the reply to the outstanding request and publishes what changed;
    // false when the link is to end.
    auto take = [&]() -> bool {
        asked = false;
        if (CollectRAW() != 1) {
            if (g_interrupted) return false;
            errors++;
            if (++failures >= kFailuresForDeath) {
                Send('X', std::string("no valid reply (") + StatusText() + ")");
                return false;
            }
            Send('D', "", {Str("Link/State", "no reply", NowMs()), Int("Link/Errors", SP_UINT64, errors, NowMs())});
            return true;
        }
        r = raw;
        ts = askedAt;
        const bool full = Timer() - st.lastFull >= o.interval;
        // Most scans repeat the last one: nothing to compare.
        if (!full && failures == 0 && std::memcmp(&r, &lastRaw, sizeof r) == 0) return true;
        lastRaw = r;
        std::vector<SpMetric> now = MeasurementMetrics(r, st.ram, pixels, ts, st.in0, st.in1);
        std::vector<SpMetric> out;
        if (failures > 0) {
            out.push_back(Str("Link/State", "connected", ts));
            failures = 0;
        }
        if (full) st.lastFull = Timer();
        // Report by exception: pixel quantities beyond the deadband, the
        // others on any change, everything at least every interval.
        bool mValueOut = false;
        for (size_t i = 0; i < now.size(); i++) {
            SpMetric *old = nullptr;
            for (SpMetric &l : st.last)
                if (l.name == now[i].name) old = &l;
            bool send = full || !old;
            if (!send && IsPixelQuantity(now[i].name))
                send = std::fabs(double(now[i].i - old->i)) > o.deadband;
            else if (!send)
                send = !SameValue(now[i], *old) && now[i].name != "Measurement/M-Value [mm]";
            if (now[i].name == "Measurement/M-Value [pixel]") mValueOut = send;
            if (now[i].name == "Measurement/M-Value [mm]") send = send || mValueOut;
            if (send) {
                out.push_back(now[i]);
                if (old)
                    *old = now[i];
                else
                    st.last.push_back(now[i]);
            }
        }
        if (full) out.push_back(Str("Link/State", "connected", ts));
        if (!out.empty()) Send('D', "", out);
        return true;
    };

    while (!g_stop && !g_interrupted && !g_nodeGone) {
        // Looked for when the wait saw input, else every 50 ms: a system
        // call per reading saved.
        if (look || Timer() - lastLook > 0.05) {
            look = false;
            lastLook = Timer();
            if (!PollCommands()) {
                g_nodeGone = true;
                break;
            }
        }
        // A write uses the link: the outstanding reading is taken first.
        if (asked && g_commands.HasBlock() && !take()) break;
        WireBlock cmd;
        std::string error;
        while (g_commands.Next(cmd, error)) {
            if (cmd.kind != 'W') continue;
            bool changed = false;
            std::vector<SpMetric> out = CarryOutWrite(cmd, st, changed);
            if (changed) {
                const auto p = ParameterMetrics(cmd.arg == "EEPROM" ? MEM_EEPROM : MEM_RAM,
                                                cmd.arg == "EEPROM" ? st.eeprom : st.ram, NowMs());
                out.insert(out.end(), p.begin(), p.end());
            }
            Send('D', "", out);
        }

        // One reading per scan of the sensor: a faster poll reads the same
        // scan again. Between readings the request waits for its reply; the
        // wait ends early for a command from the node.
        const double period = r.scanPeriod > 0 ? std::min(r.scanPeriod / 1e6, 1.0) : 0.001;
        const double wait = lastTry + period - Timer();
        if (wait > 0) {
            look = lcxsys::WaitForNode(wait) > 0;
            continue;
        }
        if (asked && !take()) break;
        lastTry = Timer();
        askedAt = NowMs();
        asked = RequestRAW() == 1;
        if (asked && period > kAheadUpTo && !take()) break;
    }
    // The link is not left waiting for a reply.
    if (asked) CollectRAW();
}

void OnSignal(int) { g_stop = 1; }

}  // namespace

int PublishSensorMain(int argc, char **argv)
{
    // lcx-pilot publish-sensor TARGET INTERVAL DEADBAND
    if (argc != 5) return 2;
    Options o;
    std::string error;
    if (!ParseTarget(argv[2], o.target, error)) {
        std::fprintf(stderr, "lcx-pilot publish: %s\n", error.c_str());
        return 2;
    }
    o.interval = std::strtod(argv[3], nullptr);
    o.deadband = std::strtod(argv[4], nullptr);
    lcxsys::IgnoreBrokenPipes();
    if (InitHeadlessRTE(argc, argv) < 0) return 1;
    InitVars();
    InstallJournalWarnings();
    InstallInterruptHandler();

    SensorState st;
    std::string lastNote;
    while (!g_interrupted && !g_stop && !g_nodeGone) {
        Outcome out;
        // A lost link raised exit_flag (every wait gives up); a new
        // connection starts from a clean state, as CONNECT does.
        stop_flag = 1;
        exit_flag = 0;
        if (OpenSession(o.target, out)) {
            lastNote.clear();
            Serve(o, st);
            CloseSession();
        } else if (out.error != lastNote) {
            // Said once per reason, not every retry.
            lastNote = out.error;
            Send('S', o.target.text + ": " + out.error + "; retrying every " + FormatNumber(kRetrySeconds) + " s");
        }
        const double until = Timer() + kRetrySeconds;
        while (!g_interrupted && !g_nodeGone && Timer() < until) {
            if (!PollCommands()) g_nodeGone = true;
            WireBlock cmd;
            while (g_commands.Next(cmd, error))
                if (cmd.kind == 'W')
                    Send('D', "", {Str("Write/Result", "failed", NowMs()),
                                   Str("Write/Message", "nothing written: the sensor is not connected", NowMs())});
            WaitForEventOrTimeout(0.1);
        }
    }
    CloseSession();
    return 0;
}
