// lcx-pilot publish: a line's sensors on an MQTT broker as one Sparkplug B
// edge node. The node process (publish_node.cpp) holds the broker session;
// each sensor is served by a child process of its own (publish_sensor.cpp)
// over the program's link code, which serves one sensor per process. They
// talk in blocks of text lines (below); the node turns them into Sparkplug
// payloads (publish_wire.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- Sparkplug data types -----------------------------------------------------------
enum : uint32_t {
    SP_INT8 = 1,
    SP_INT16 = 2,
    SP_INT32 = 3,
    SP_INT64 = 4,
    SP_UINT8 = 5,
    SP_UINT16 = 6,
    SP_UINT32 = 7,
    SP_UINT64 = 8,
    SP_FLOAT = 9,
    SP_DOUBLE = 10,
    SP_BOOLEAN = 11,
    SP_STRING = 12,
    SP_DATETIME = 13,
    SP_TEXT = 14,
};

struct SpMetric {
    std::string name;
    uint32_t type = 0;
    uint64_t timestamp = 0;  // ms since the epoch (UTC), 0: none
    bool historical = false;
    int64_t i = 0;   // integer types, Boolean (0/1), DateTime
    double d = 0;    // Float, Double
    std::string s;   // String, Text
    std::vector<std::pair<std::string, std::string>> props;  // String properties
};
bool SameValue(const SpMetric &a, const SpMetric &b);

// ---- blocks between node and sensor process -------------------------------------------------
// A block is a head line "K\tARG", metric lines "M\t...", and "E". Kinds from
// the sensor process: 'B' birth (ARG serial number), 'D' data, 'X' the link
// is lost (ARG why), 'S' a note for the log (ARG text). To it: 'W' write the
// metrics (parameter-file key = value) into memory ARG ("RAM", "EEPROM").
struct WireBlock {
    char kind = 0;
    std::string arg;
    std::vector<SpMetric> metrics;
};
std::string EncodeBlock(char kind, const std::string &arg, const std::vector<SpMetric> &metrics);

class WireReader {
public:
    void Feed(const char *bytes, size_t n) { buf_.append(bytes, n); }
    // true with the next whole block; a malformed line sets error and is skipped.
    bool Next(WireBlock &block, std::string &error);
    // A whole block waits to be taken.
    bool HasBlock(void) const { return buf_.find("\nE\n", pos_) != std::string::npos; }

private:
    std::string buf_;
    size_t pos_ = 0;
};

// ---- Sparkplug payloads and topics -------------------------------------------------------
// seq < 0: none (NDEATH).
std::string EncodePayload(uint64_t timestamp, const std::vector<SpMetric> &metrics, int seq);
// The metrics of a command (NCMD, DCMD); false when it is no payload.
bool DecodeMetrics(const void *bytes, int n, std::vector<SpMetric> &metrics);
std::string SpTopic(const std::string &group, const char *type, const std::string &node,
                    const std::string &device = std::string());
// Group, node and device ids: not empty, valid UTF-8, without '/', '+', '#'.
bool ValidSpId(const std::string &id);
uint64_t NowMs(void);

// ---- the edge node (publish_node.cpp) ------------------------------------------------------
struct NodeOptions {
    std::vector<std::string> targets;
    std::string url, host;
    int port = 1883;
    bool tls = false;
    std::string cafile;
    std::string username, password;
    bool havePassword = false;
    std::string group, node;
    double interval = 10;
    double deadband = 0;
    bool allowWrites = false;
    long keep = 1000;
};
// Runs until SIGTERM / SIGINT; the exit code.
int RunNode(const NodeOptions &o);
extern const char kPublishPasswordEnv[];  // "LCX_MQTT_PASSWORD"

// ---- entry points (main.cpp) -------------------------------------------------------------
int PublishMain(int argc, char **argv);        // lcx-pilot publish ...
int PublishSensorMain(int argc, char **argv);  // the sensor process
extern const char kPublishHelp[];
extern const char kPublishSummary[];
