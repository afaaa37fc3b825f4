// lcx-pilot publish: the Sparkplug B edge node. One MQTT session (libmosquitto,
// driven from this process's own poll loop, so that all state lives in one
// thread) and one sensor process per target. The node numbers its messages
// (seq), announces itself and its devices (births), keeps their last
// values for a rebirth, and holds a bounded amount of measured data while
// the broker is away.
#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nodesys.h"
#include "pilot.h"
#include "publish.h"
#include "util.h"

namespace {


// Runs the edge node in one thread: Node::Run waits for the broker's socket and the sensor
// processes, then serves whichever is ready. Sensor bytes go through ReadChild and the device's
// WireReader to Handle, which updates the Device and publishes or holds the data. Broker commands
// arrive through the library's callbacks in OnMessage and leave as 'W' blocks to a sensor process.
// Births must come before data, so Born sends the node's, then the devices', then what was held.
// Lost only sets the time of the next attempt; Run makes it.
struct Device {
    std::string target;
    std::unique_ptr<lcxsys::ChildProcess> proc{new lcxsys::ChildProcess};
    WireReader reader;
    // In seconds of Now(); 0 means that no restart is due.
    double respawnAt = 0;
    // True from a 'B' block until an 'X' block or the end of the process. It says nothing about
    // the broker: a device can be online while there is no session.
    bool online = false;
    std::string id;                      // serial number, once born
    // A birth replaces the whole list, later data only changes entries in place. This lets
    // BirthDevice repeat a full DBIRTH at any time without asking the sensor.
    std::vector<SpMetric> values;        // every metric with its newest value
    // Metric name to position in values. Both are rebuilt together in Handle; changing the order
    // of values alone would send updates to the wrong metric.
    std::unordered_map<std::string, size_t> index;
    // One entry per 'D' block, oldest first, at most o_.keep of them.
    std::deque<std::vector<SpMetric>> held;  // measured while the broker was away
    long dropped = 0;
};

// Seconds of the steady clock, good only for differences and deadlines: setting the system time
// does not move them. Times in payloads come from NowMs instead.
double Now(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Log(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void Fail(const std::string &text) { std::fprintf(stderr, "lcx-pilot publish: %s\n", text.c_str()); }

// ---- the bdSeq across restarts -------------------------------------------------------------------
// A Sparkplug host tells the sessions of a node apart by their bdSeq, also
// across restarts of the node: the bdSeq of the next session is kept in a
// small file of its own per edge node in the settings directory, written
// whole ("17" and a line break).

std::string BdSeqPath(const NodeOptions &o)
{
    char dir[260], path[260];
    // Ids hold no '/' and no '+': the '+' keeps group "a-b" node "c" apart from "a" and "b-c".
    const std::string name = "LCX-Publish-" + o.group + "+" + o.node + ".bdseq";
    // The empty path means that nothing is kept: LoadBdSeq then leaves a note, and KeepBdSeq
    // returns at once.
    if (GetSettingsDir(dir) < 0 || MakePathname(dir, name.c_str(), path) < 0) return "";
    return path;
}

// The bdSeq the file names, 0 without a file; an unreadable file or one
// without a number 0-255 also gives 0, with a note for the log.
int LoadBdSeq(const std::string &path, std::string &note)
{
    if (path.empty()) {
        note = "no settings directory to keep the bdSeq in; it starts at 0 with every start";
        return 0;
    }
    char buf[64];
    const long n = lcxsys::ReadFileStart(path, buf, sizeof buf);
    // No file is the normal case at a node's first start, so it gives 0 without a note.
    if (n < 0 && errno == ENOENT) return 0;
    if (n < 0) {
        note = "cannot read the bdSeq from " + path + ": " + lcxsys::ErrorText(errno) + "; it starts at 0";
        return 0;
    }
    std::string text(buf, size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // At most three digits, so atoi cannot overflow. "17" and a line break gives 17; "300" passes
    // here but fails the range below; "-1" already fails here.
    const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    const int v = digits ? std::atoi(text.c_str()) : -1;
    if (v < 0 || v > 255) {
        note = path + " holds no bdSeq (a number 0 to 255); it starts at 0";
        return 0;
    }
    return v;
}

// The library gets this object's address as its user data, so a Node must stay where it is while
// the client exists. The On... methods are called from the mosquitto_loop_... calls in Run, on the
// same thread, and so need no locks.
class Node {
public:
    explicit Node(const NodeOptions &o) : o_(o) {}
    int Run(void);

    void OnConnect(int rc);
    void OnDisconnect(int rc);
    void OnMessage(const mosquitto_message *msg);

private:
    bool Setup(void);
    void StartConnect(void);
    void Lost(const std::string &why);
    void Born(void);
    void BirthDevice(Device &d);
    void Publish(const std::string &topic, const std::vector<SpMetric> &metrics, bool withSeq, int qos = 0);
    int NextSeq(void);
    std::vector<SpMetric> NodeMetrics(void) const;

    void Spawn(Device &d);
    void ChildEnded(Device &d, const std::string &why);
    void ReadChild(Device &d);
    void Handle(Device &d, WireBlock &b);
    void Update(Device &d, const std::vector<SpMetric> &metrics);
    void DeviceCommand(Device &d, const std::vector<SpMetric> &metrics);
    void Shutdown(void);
    void KeepBdSeq(int next);

    // A reference, not a copy: the options must outlive the node.
    const NodeOptions &o_;
    // Sized once in Run and not afterwards, because Run's polled list points into it.
    std::vector<Device> devices_;
    std::string exe_;
    mosquitto *mosq_ = nullptr;
    bool session_ = false;   // the broker accepted this connection
    // An attempt is under way and not yet answered. When this and session_ are both false, Run
    // waits for reconnectAt_.
    bool connecting_ = false;
    // 0 to 255. It moves on only when an accepted session ends, so failed attempts reuse the same
    // number.
    int bdSeq_ = 0;
    std::string bdSeqPath_;
    int bdSeqKept_ = -1;       // what the file holds, as far as this node knows
    bool bdSeqProblem_ = false;  // a failed write was said once
    int seq_ = 0;
    // Both in seconds. backoff_ is the next pause; reconnectAt_ is a time of Now(), with 0 for no
    // attempt due.
    double backoff_ = 1, reconnectAt_ = 0;
    bool everConnected_ = false;
    std::string lastProblem_;
    // Once set, Lost plans no further attempt, the loop in Run ends and the exit code is 1.
    int fatal_ = 0;
};


// ---- the broker session --------------------------------------------------------------------

void ConnectCb(mosquitto *, void *obj, int rc) { static_cast<Node *>(obj)->OnConnect(rc); }
void DisconnectCb(mosquitto *, void *obj, int rc) { static_cast<Node *>(obj)->OnDisconnect(rc); }
void MessageCb(mosquitto *, void *obj, const mosquitto_message *m) { static_cast<Node *>(obj)->OnMessage(m); }

// Gives the number to use now and moves on: after 255 comes 0.
int Node::NextSeq(void)
{
    const int s = seq_;
    seq_ = (seq_ + 1) % 256;
    return s;
}

// The bdSeq here has to equal the one in the will that StartConnect set. It does, because bdSeq_
// does not change while a session lasts, and so a rebirth repeats it too.
std::vector<SpMetric> Node::NodeMetrics(void) const
{
    const uint64_t ts = NowMs();
    auto metric = [&](const char *name, uint32_t type, int64_t v) {
        SpMetric m;
        m.name = name;
        m.type = type;
        m.timestamp = ts;
        m.i = v;
        return m;
    };
    std::vector<SpMetric> m = {metric("bdSeq", SP_UINT64, bdSeq_), metric("Node Control/Rebirth", SP_BOOLEAN, 0),
                               metric("Node/Sensors", SP_UINT32, (int64_t)devices_.size()),
                               metric("Node/Writes Allowed", SP_BOOLEAN, o_.allowWrites ? 1 : 0)};
    SpMetric program = metric("Node/Program", SP_STRING, 0);
    program.s = "lcx-pilot 4.0.0";
    m.push_back(program);
    return m;
}

void Node::Publish(const std::string &topic, const std::vector<SpMetric> &metrics, bool withSeq, int qos)
{
    // Without a session nothing is sent and no seq is used up. Callers that want to keep the data
    // must look at session_ themselves, as Handle does.
    if (!session_) return;
    const std::string payload = EncodePayload(NowMs(), metrics, withSeq ? NextSeq() : -1);
    const int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), (int)payload.size(), payload.data(), qos, false);
    // The seq number is spent even when this fails. That leaves no gap, because Lost ends the
    // session and Born starts again at 0.
    if (rc != MOSQ_ERR_SUCCESS) Lost(mosquitto_strerror(rc));
}

bool Node::Setup(void)
{
    mosquitto_lib_init();
    const std::string clientId = "lcx-pilot-" + o_.group + "-" + o_.node;
    // With a clean session the broker forgets the subscriptions, which is why OnConnect subscribes
    // each time. A broker allows one connection per client id, so two nodes with the same id would
    // push each other out.
    mosq_ = mosquitto_new(clientId.c_str(), true, this);  // clean session
    if (!mosq_) {
        Fail("cannot create the MQTT client");
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, ConnectCb);
    mosquitto_disconnect_callback_set(mosq_, DisconnectCb);
    mosquitto_message_callback_set(mosq_, MessageCb);
    if (!o_.username.empty() &&
        mosquitto_username_pw_set(mosq_, o_.username.c_str(), o_.havePassword ? o_.password.c_str() : nullptr) !=
            MOSQ_ERR_SUCCESS) {
        Fail("cannot set the broker user name");
        return false;
    }
    if (o_.tls) {
        // Without --cafile: the system's trusted certificates.
        std::string cafile = o_.cafile, capath, error;
        // Gives a file or a directory of certificates; whichever stays empty is passed to the
        // library as null.
        if (cafile.empty() && !lcxsys::SystemCertificates(cafile, capath, error)) {
            Fail("cannot use the system's CA certificates: " + error);
            return false;
        }
        const int rc = mosquitto_tls_set(mosq_, cafile.empty() ? nullptr : cafile.c_str(),
                                         capath.empty() ? nullptr : capath.c_str(), nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            Fail(std::string("cannot use the CA certificates") + (o_.cafile.empty() ? "" : " of " + o_.cafile) + ": " +
                 mosquitto_strerror(rc));
            return false;
        }
    }
    return true;
}

// Written before the session's CONNECT goes out: a restart, even after a
// SIGKILL right after it, takes the number after this session's.
void Node::KeepBdSeq(int next)
{
    // Repeated attempts for the same session ask for the same number, so the file is written once
    // per session and not with every retry.
    if (bdSeqPath_.empty() || next == bdSeqKept_) return;
    std::string error;
    if (WriteWholeFile(bdSeqPath_, std::to_string(next) + "\n", error)) {
        bdSeqKept_ = next;
        bdSeqProblem_ = false;
        return;
    }
    // Logged once until a write succeeds again. bdSeqKept_ keeps its old value, so the next
    // attempt tries the write anew.
    if (!bdSeqProblem_) Log("cannot keep the bdSeq: " + error + "; a restart of the node may repeat a bdSeq");
    bdSeqProblem_ = true;
}

void Node::StartConnect(void)
{
    connecting_ = true;
    // For session 17 the file holds 18, for session 255 it holds 0.
    KeepBdSeq((bdSeq_ + 1) % 256);
    // The will is this session's death certificate: its bdSeq is the NBIRTH's.
    SpMetric bd;
    bd.name = "bdSeq";
    bd.type = SP_UINT64;
    bd.i = bdSeq_;
    bd.timestamp = NowMs();
    const std::string will = EncodePayload(NowMs(), {bd}, -1);
    const std::string topic = SpTopic(o_.group, "NDEATH", o_.node);
    // The will travels inside the CONNECT message, so it has to be set before each attempt; a
    // later change would not reach the broker for that session.
    mosquitto_will_set(mosq_, topic.c_str(), (int)will.size(), will.data(), 1, false);
    // A reconnect reuses the host, port and 10-second keep-alive of the first call. everConnected_
    // therefore means that mosquitto_connect_async was once taken without error, not that the
    // broker ever answered.
    const int rc = everConnected_ ? mosquitto_reconnect_async(mosq_)
                                  : mosquitto_connect_async(mosq_, o_.host.c_str(), o_.port, 10);
    if (rc != MOSQ_ERR_SUCCESS) {
        connecting_ = false;
        const std::string why = rc == MOSQ_ERR_ERRNO ? lcxsys::ErrorText(errno) : mosquitto_strerror(rc);
        Lost(why);
        return;
    }
    everConnected_ = true;
}

void Node::OnConnect(int rc)
{
    connecting_ = false;
    // In MQTT 3.1.1, 4 is a bad user name or password and 5 is not authorized. Other refusals,
    // such as 3 for server unavailable, may pass and go through Lost to a new attempt.
    if (rc == 4 || rc == 5) {
        // A wrong password does not mend itself: end, say so.
        Fail("the broker " + o_.url + " refused the connection: " + mosquitto_connack_string(rc) +
             (o_.username.empty() ? " (no user name given)" : " (user " + o_.username + ")"));
        fatal_ = 1;
        return;
    }
    if (rc != 0) {
        Lost(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
        return;
    }
    // Has to be set before Born, since Publish sends nothing without a session.
    session_ = true;
    backoff_ = 1;
    lastProblem_.clear();
    mosquitto_subscribe(mosq_, nullptr, SpTopic(o_.group, "NCMD", o_.node).c_str(), 1);
    // The '+' stands for any device id, so a sensor that comes online later needs no subscription
    // of its own.
    mosquitto_subscribe(mosq_, nullptr, (SpTopic(o_.group, "DCMD", o_.node) + "/+").c_str(), 1);
    Log("connected to " + o_.url + " as edge node " + o_.group + "/" + o_.node + " (bdSeq " + std::to_string(bdSeq_) +
        ")");
    Born();
}

void Node::Born(void)
{
    // The NBIRTH carries seq 0. With two sensors online their births get 1 and 2, and the first
    // held measurement 3.
    seq_ = 0;
    Publish(SpTopic(o_.group, "NBIRTH", o_.node), NodeMetrics(), true);
    for (Device &d : devices_)
        if (d.online) BirthDevice(d);
    // What was measured while the broker was away, marked as history.
    for (Device &d : devices_) {
        if (!d.online) continue;
        for (std::vector<SpMetric> &m : d.held) {
            for (SpMetric &x : m) x.historical = true;
            Publish(SpTopic(o_.group, "DDATA", o_.node, d.id), m, true);
        }
        if (!d.held.empty() || d.dropped)
            Log(d.target + ": sensor " + d.id + ": " + std::to_string(d.held.size()) +
                " measurements sent as history" +
                (d.dropped ? ", " + std::to_string(d.dropped) + " older ones dropped" : ""));
        d.held.clear();
        d.dropped = 0;
    }
}

// Update keeps the values current while the broker is away too, so the birth after a reconnect
// shows the newest ones, not those of the sensor's first birth.
void Node::BirthDevice(Device &d)
{
    Publish(SpTopic(o_.group, "DBIRTH", o_.node, d.id), d.values, true);
}

void Node::OnDisconnect(int rc)
{
    // rc 0 means that this side closed the connection. While stopping, Shutdown does that on
    // purpose, and no retry may follow.
    if (rc == 0 && lcxsys::NodeStopAsked()) return;
    Lost(rc == 0 ? "disconnected" : mosquitto_strerror(rc));
}

// The session is gone (or never came): try again after a growing pause.
void Node::Lost(const std::string &why)
{
    if (fatal_) return;
    // One failure can lead here more than once, for instance from Publish and from the disconnect
    // callback. Only the first call still finds session_ set, so the bdSeq moves on by just one.
    const bool was = session_;
    session_ = false;
    connecting_ = false;
    if (was) {
        bdSeq_ = (bdSeq_ + 1) % 256;  // a new session, a new death certificate
        backoff_ = 1;
    }
    // An attempt is already planned; a second report of the same failure must neither put it off
    // nor double the pause.
    if (reconnectAt_ > Now()) return;
    const std::string problem = (was ? "lost the broker " : "cannot reach the broker ") + o_.url + ": " + why;
    // The same problem is logged once, not with every attempt; OnConnect clears the memory of it.
    if (problem != lastProblem_) Log(problem + "; retrying with back-off (from 1 s to 30 s)");
    lastProblem_ = problem;
    reconnectAt_ = Now() + backoff_;
    // The pauses run 1, 2, 4, 8, 16, 30, 30 seconds and so on, and start at 1 again after a
    // session.
    backoff_ = std::min(backoff_ * 2, 30.0);
}

void Node::OnMessage(const mosquitto_message *msg)
{
    std::vector<SpMetric> metrics;
    if (!DecodeMetrics(msg->payload, msg->payloadlen, metrics)) {
        Log(std::string("ignored a message on ") + msg->topic + " that is no Sparkplug payload");
        return;
    }
    const std::string topic = msg->topic;
    if (topic == SpTopic(o_.group, "NCMD", o_.node)) {
        for (const SpMetric &m : metrics)
            if (m.name == "Node Control/Rebirth" && m.i != 0) {
                Log("rebirth asked for (NCMD)");
                Born();
                return;
            }
        return;
    }
    const std::string prefix = SpTopic(o_.group, "DCMD", o_.node) + "/";
    if (topic.compare(0, prefix.size(), prefix) != 0) return;
    const std::string id = topic.substr(prefix.size());
    for (Device &d : devices_)
        if (d.online && d.id == id) {
            DeviceCommand(d, metrics);
            return;
        }
    Log("ignored a DCMD for " + id + ", which is not online here");
}

// A command is carried out whole or not at all: the metrics are checked and collected first, and a
// single bad one refuses all the writes. What passes goes to the sensor process as one 'W' block
// per memory.
void Node::DeviceCommand(Device &d, const std::vector<SpMetric> &metrics)
{
    const uint64_t ts = NowMs();
    // The result is stored in the device's values as well as published, so that a later DBIRTH
    // repeats it, provided that the sensor's birth announced these two names.
    auto answer = [&](const std::string &result, const std::string &message) {
        SpMetric r, m;
        r.name = "Write/Result";
        m.name = "Write/Message";
        r.type = m.type = SP_STRING;
        r.timestamp = m.timestamp = ts;
        r.s = result;
        m.s = message;
        Log(d.target + ": sensor " + d.id + ": write " + result + ": " + message);
        Update(d, {r, m});
        Publish(SpTopic(o_.group, "DDATA", o_.node, d.id), {r, m}, true);
    };
    std::map<std::string, std::vector<SpMetric>> writes;  // memory -> key = value
    std::string bad;
    for (const SpMetric &m : metrics) {
        // Done at once and apart from the writes: it needs no --allow-writes and holds even if
        // another metric is refused.
        if (m.name == "Device Control/Rebirth" && m.i != 0) {
            BirthDevice(d);
            continue;
        }
        std::string mem, key;
        for (const char *prefix : {"Parameters/RAM/", "Parameters/EEPROM/"}) {
            const size_t n = std::strlen(prefix);
            if (m.name.compare(0, n, prefix) == 0) {
                // "Parameters/" has 11 characters, so index 11 is the first letter of the memory
                // name, 'R' or 'E'.
                mem = prefix[11] == 'R' ? "RAM" : "EEPROM";
                key = m.name.substr(n);
            }
        }
        const auto it = d.index.find(m.name);
        // Only a name that the sensor's birth announced can be written; its announced type also
        // sets the upper limit below.
        const bool known = !mem.empty() && it != d.index.end();
        double v = (m.type == SP_FLOAT || m.type == SP_DOUBLE) ? m.d : double(m.i);
        const double max = known && d.values[it->second].type == SP_UINT32 ? 4294967295.0 : 65535.0;
        // 2.5 fails the floor test, and so does NaN, which equals nothing; infinity fails against
        // max. What remains fits the 32 bits of the write exactly.
        if (!known || m.type == 0 || m.type == SP_STRING || m.type == SP_TEXT || v != std::floor(v) || v < 0 ||
            v > max) {
            bad += (bad.empty() ? "" : ", ") + m.name;
            continue;
        }
        SpMetric w;
        w.name = key;
        w.type = SP_UINT32;
        w.i = (int64_t)v;
        writes[mem].push_back(w);
    }
    // A message that only asked for a rebirth gets no write result.
    if (writes.empty() && bad.empty()) return;
    if (!bad.empty()) {
        answer("refused", "nothing written: not a parameter or not a whole number in its range: " + bad);
        return;
    }
    if (!o_.allowWrites) {
        answer("refused", "nothing written: this node does not take writes (start it with --allow-writes)");
        return;
    }
    for (const auto &w : writes) {
        std::string list;
        for (const SpMetric &m : w.second) list += " " + m.name + "=" + std::to_string(m.i);
        Log(d.target + ": sensor " + d.id + ": writing" + list + " to " + w.first);
        const std::string block = EncodeBlock('W', w.first, w.second);
        // Only the failure to hand the block over is answered here. A Write/Message that the
        // sensor process sends back later arrives as a 'D' block, and Handle logs it.
        if (!d.proc->Write(block.data(), block.size()))
            answer("failed", "nothing written: the sensor process does not take the command");
    }
}

// ---- sensor processes ------------------------------------------------------------------------------

void Node::Spawn(Device &d)
{
    char interval[32], deadband[32];
    // 17 significant digits bring a double back unchanged: 0.1 is written as 0.10000000000000001
    // and read as the same number.
    std::snprintf(interval, sizeof interval, "%.17g", o_.interval);
    std::snprintf(deadband, sizeof deadband, "%.17g", o_.deadband);
    // The password stays with the node.
    const int rc = d.proc->Start(exe_, {"lcx-pilot", "publish-sensor", d.target, interval, deadband}, kPublishPasswordEnv);
    if (rc == -2) d.respawnAt = Now() + 2;
    if (rc != 0) return;
    // A fresh reader, so that half a block left by the ended process does not run into the first
    // block of the new one.
    d.reader = WireReader();
}

void Node::ChildEnded(Device &d, const std::string &why)
{
    // After an 'X' block the device is offline already, and its DDEATH must not go out a second
    // time.
    if (d.online) {
        d.online = false;
        Publish(SpTopic(o_.group, "DDEATH", o_.node, d.id), {}, true);
        Log(d.target + ": sensor " + d.id + " offline: " + why);
    }
    // The pause keeps a process that ends right after its start from being started over and over
    // without rest.
    d.respawnAt = Now() + 2;
}

void Node::Update(Device &d, const std::vector<SpMetric> &metrics)
{
    for (const SpMetric &m : metrics) {
        const auto it = d.index.find(m.name);
        // Names that the birth did not announce are not added, so a repeated DBIRTH keeps the same
        // set of metrics.
        if (it != d.index.end()) d.values[it->second] = m;
    }
}

void Node::Handle(Device &d, WireBlock &b)
{
    switch (b.kind) {
    case 'B': {
        // A new birth without an 'X' before it: the old device is closed first, while d.id still
        // holds the id it was born under.
        if (d.online) Publish(SpTopic(o_.group, "DDEATH", o_.node, d.id), {}, true);
        const std::string before = d.id;
        d.id = b.arg;
        // Device ids are unique under a node: a second sensor with a serial
        // number already online here is named with its target too.
        for (const Device &other : devices_)
            if (&other != &d && other.online && other.id == d.id) {
                d.id = b.arg + "-" + TargetFileName(d.target);
                Log(d.target + ": serial number " + b.arg + " is online at " + other.target + " already; this one is " +
                    d.id);
            }
        d.values = std::move(b.metrics);
        d.index.clear();
        for (size_t i = 0; i < d.values.size(); i++) d.index[d.values[i].name] = i;
        d.held.clear();
        d.online = true;
        Log(d.target + ": sensor " + d.id + " online" +
            (before.empty() || before == d.id ? "" : " (a new device; sensor " + before + " stays dead)"));
        // Without a session this sends nothing; Born then makes up for it when the broker accepts
        // the connection.
        BirthDevice(d);
        break;
    }
    case 'D':
        // Data outside a birth is ignored, since no DBIRTH has told the host what its metrics are.
        if (!d.online) break;
        // Comes before the data is moved into held, and runs without a session too, so that the
        // next birth is up to date.
        Update(d, b.metrics);
        for (const SpMetric &m : b.metrics)
            if (m.name == "Write/Message") Log(d.target + ": sensor " + d.id + ": write: " + m.s);
        if (session_) {
            Publish(SpTopic(o_.group, "DDATA", o_.node, d.id), b.metrics, true);
        } else if (o_.keep > 0) {
            // With --keep 3, a fourth measurement pushes out the first, and dropped becomes 1.
            if ((long)d.held.size() >= o_.keep) {
                d.held.pop_front();
                d.dropped++;
            }
            d.held.push_back(std::move(b.metrics));
        } else {
            d.dropped++;
        }
        break;
    case 'X':
        // Unlike in ChildEnded, the process goes on running, so no restart is planned; the next
        // 'B' block brings the device back.
        if (d.online) {
            d.online = false;
            Publish(SpTopic(o_.group, "DDEATH", o_.node, d.id), {}, true);
            Log(d.target + ": sensor " + d.id + " offline: " + b.arg + "; reconnecting");
        }
        break;
    case 'S': Log(b.arg); break;
    }
}

void Node::ReadChild(Device &d)
{
    char buf[65536];
    const long n = d.proc->Read(buf, sizeof buf);
    if (n == 0) return;
    if (n < 0) {
        // Run restarts only a device whose process is no longer Running, so the ended one is
        // cleared away before its restart is planned.
        d.proc->Reap();
        ChildEnded(d, "its process ended");
        return;
    }
    // A read may end in the middle of a block. The reader keeps the rest for the next read, and
    // the loop below takes every block that is whole by now.
    d.reader.Feed(buf, (size_t)n);
    WireBlock b;
    std::string error;
    while (d.reader.Next(b, error)) Handle(d, b);
    if (!error.empty()) Log(d.target + ": " + error);
}

// ---- the loop ----------------------------------------------------------------------------------------

void Node::Shutdown(void)
{
    if (session_) {
        // A clean end cancels the will: the death is said aloud.
        SpMetric bd;
        bd.name = "bdSeq";
        bd.type = SP_UINT64;
        bd.i = bdSeq_;
        bd.timestamp = NowMs();
        Publish(SpTopic(o_.group, "NDEATH", o_.node), {bd}, false, 0);
        mosquitto_disconnect(mosq_);
        const double until = Now() + 2;
        // The NDEATH and the DISCONNECT may still be queued in the library, and Run's loop is
        // over. They are pushed out here, for two seconds at most.
        while (mosquitto_want_write(mosq_) && Now() < until && mosquitto_loop_write(mosq_, 1) == MOSQ_ERR_SUCCESS) {
        }
        session_ = false;
    }
    // All processes are asked first and waited for afterwards, so they share the three seconds
    // instead of taking them one after the other. Whichever still runs then is killed.
    for (Device &d : devices_)
        if (d.proc->Running()) d.proc->AskToEnd();
    const double until = Now() + 3;
    for (Device &d : devices_) {
        while (d.proc->Running()) {
            if (d.proc->Ended()) break;
            if (Now() > until) {
                d.proc->Kill();
                break;
            }
            Delay(0.01);
        }
    }
    mosquitto_destroy(mosq_);
    mosquitto_lib_cleanup();
    lcxsys::DropSystemCertificates();
}

int Node::Run(void)
{
    // The program file as it was started, also after an update replaced it.
    if (!lcxsys::OwnProgramFile(exe_)) {
        Fail("cannot find its own program file");
        return 1;
    }
    if (!Setup()) return 1;
    bdSeqPath_ = BdSeqPath(o_);
    std::string note;
    // Read before StartConnect, which overwrites the file with the number of the session after
    // this one.
    bdSeq_ = LoadBdSeq(bdSeqPath_, note);
    if (!note.empty()) Log(note);

    lcxsys::InstallNodeStop();

    devices_.resize(o_.targets.size());
    for (size_t i = 0; i < devices_.size(); i++) {
        devices_[i].target = o_.targets[i];
        Spawn(devices_[i]);
    }
    Log("edge node " + o_.group + "/" + o_.node + ": " + std::to_string(devices_.size()) + " sensor" +
        (devices_.size() == 1 ? "" : "s") + ", broker " + o_.url + (o_.allowWrites ? ", writes allowed" : ""));
    StartConnect();

    // The sensor processes' data is taken in rounds, at most one every
    // kRoundSeconds: at 50 sensors they write some 4 000 times a second, and
    // a wake-up for each write cost the node more than publishing them. A
    // message waits at most one round in its pipe.
    const double kRoundSeconds = 0.002;
    double roundAt = 0;  // when the last round that took sensor data began
    std::vector<lcxsys::ChildProcess *> children;
    std::vector<Device *> polled;
    lcxsys::NodeEvents ev;
    while (!lcxsys::NodeStopAsked() && !fatal_) {
        // If the last round began at 10.0000 s and it is now 10.0005, the loop pauses for 1.5 ms.
        // Rounds that took no sensor data do not move roundAt and so cause no pause.
        const double rest = roundAt + kRoundSeconds - Now();
        if (rest > 0) lcxsys::NodePause(rest);  // a stop ends it early: the loop looks at once
        int sock = mosquitto_socket(mosq_);
        if (!(session_ || connecting_)) sock = -1;
        // children and polled are filled in step, so ev.child[k] below belongs to polled[k].
        children.clear();
        polled.clear();
        for (Device &d : devices_)
            if (d.proc->Running()) {
                children.push_back(d.proc.get());
                polled.push_back(&d);
            }
        // Writability is asked for only when output is waiting; a socket with room to send would
        // otherwise end every wait at once.
        const int r = lcxsys::NodeWait(sock, sock >= 0 && mosquitto_want_write(mosq_), children, 100, ev);
        if (r < 0) break;
        const double woke = Now();

        if (sock >= 0 && (ev.read || ev.write)) {
            int rc = MOSQ_ERR_SUCCESS;
            if (ev.read) rc = mosquitto_loop_read(mosq_, 1);
            if (rc == MOSQ_ERR_SUCCESS && ev.write) rc = mosquitto_loop_write(mosq_, 1);
            if (rc != MOSQ_ERR_SUCCESS) Lost(rc == MOSQ_ERR_ERRNO ? lcxsys::ErrorText(errno) : mosquitto_strerror(rc));
        }
        if (session_ || connecting_) {
            const int rc = mosquitto_loop_misc(mosq_);  // keep-alive
            // A missing connection is not reported here; the socket check below does that, and
            // only when a session or an attempt was under way.
            if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) Lost(mosquitto_strerror(rc));
            if ((session_ || connecting_) && mosquitto_socket(mosq_) < 0) Lost("connection closed");
        }
        bool tookData = false;
        for (size_t k = 0; k < polled.size(); k++)
            if (ev.child[k] && polled[k]->proc->Running()) {
                ReadChild(*polled[k]);
                tookData = true;
            }
        // Counted from the wake-up and not from the end of the reading, so the time spent on the
        // data is part of the round.
        if (tookData) roundAt = woke;
        const double now = Now();
        for (Device &d : devices_)
            if (!d.proc->Running() && d.respawnAt > 0 && now >= d.respawnAt && !lcxsys::NodeStopAsked()) {
                // Cleared before Spawn, which may set a new time when the start fails; the other
                // order would wipe that out. The same goes for reconnectAt_ and StartConnect
                // below.
                d.respawnAt = 0;
                Spawn(d);
            }
        if (!session_ && !connecting_ && reconnectAt_ > 0 && now >= reconnectAt_ && !fatal_) {
            reconnectAt_ = 0;
            StartConnect();
        }
    }
    // Reached after a fatal refusal as well. There is no session then, so no NDEATH is sent, but
    // the sensor processes are still ended.
    Shutdown();
    if (fatal_) return 1;
    Log("edge node " + o_.group + "/" + o_.node + " stopped");
    return 0;
}

}  // namespace

int RunNode(const NodeOptions &o)
{
    Node node(o);
    return node.Run();
}
