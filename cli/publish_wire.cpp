// The node's codecs: the text blocks between node and sensor process, and
// the Sparkplug B payloads (protobuf, from sparkplug_b.proto).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "journal.h"
#include "publish.h"
#include "sparkplug_b.pb.h"

using lcx::sparkplug::Payload;

uint64_t NowMs(void)
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Compares type and value only; name, timestamp, historical flag and properties don't count. Two
// NaNs count as equal, which == alone would deny.
bool SameValue(const SpMetric &a, const SpMetric &b)
{
    return a.type == b.type && a.i == b.i && a.s == b.s && (a.d == b.d || (std::isnan(a.d) && std::isnan(b.d)));
}

// ---- blocks --------------------------------------------------------------------------------

namespace {

// A field of a block: tabs, line ends and backslashes escaped as in the
// change journal's lines, with the journal's codec.
void Escape(const std::string &s, std::string &out) { out += JournalEscape(s); }

// Cuts at tabs first and unescapes each part afterwards, so that an escaped tab inside a field
// does not split it. Empty parts are kept: a head with an empty argument still gives the two parts
// Next asks for.
std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(JournalUnescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// EncodeBlock and Next both choose the value's text form with these two tests, so they must agree
// on a type; one that neither test knows travels as an integer.
bool IsFloat(uint32_t type) { return type == SP_FLOAT || type == SP_DOUBLE; }
bool IsText(uint32_t type) { return type == SP_STRING || type == SP_TEXT; }

}  // namespace

// A block is a head line of kind and argument, one line per metric, and a line holding just E. The
// head always ends in a newline, so even a block without metrics has the newline before E that
// Next searches for.
std::string EncodeBlock(char kind, const std::string &arg, const std::vector<SpMetric> &metrics)
{
    std::string out(1, kind);
    out += '\t';
    Escape(arg, out);
    out += '\n';
    char num[64];
    for (const SpMetric &m : metrics) {
        out += "M\t";
        Escape(m.name, out);
        std::snprintf(num, sizeof num, "\t%u\t%llu\t%d\t", m.type, (unsigned long long)m.timestamp, m.historical ? 1 : 0);
        out += num;
        if (IsFloat(m.type)) {
            // 17 significant digits bring a double back to the same number through strtod; with
            // fewer, SameValue could see a change that the trip itself made.
            std::snprintf(num, sizeof num, "%.17g", m.d);
            out += num;
        } else if (IsText(m.type)) {
            Escape(m.s, out);
        } else {
            // An SP_UINT64 value from 2^63 up is held in i, and written, as a negative number:
            // 2^64-1 travels as -1, and EncodePayload's cast makes it 2^64-1 again.
            out += std::to_string(m.i);
        }
        for (const auto &p : m.props) {
            out += '\t';
            Escape(p.first, out);
            out += '\t';
            Escape(p.second, out);
        }
        out += '\n';
    }
    out += "E\n";
    return out;
}

// False means that no complete block is left in the buffer. A malformed head drops its whole block
// and the search goes on; a malformed metric line drops just that line. So error can be set with
// either result, and it is not cleared here.
bool WireReader::Next(WireBlock &block, std::string &error)
{
    // A block counts once its end line is here.
    const size_t end = buf_.find("\nE\n", pos_);
    if (end == std::string::npos) {
        // Used bytes are erased only once they exceed half the buffer, so an erase moves fewer
        // bytes than it frees: at position 60 of 100, 40 are moved.
        if (pos_ > 0 && pos_ > buf_.size() / 2) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        return false;
    }
    // The newline before E stays in text, so the search for a line's end below always finds one.
    const std::string text = buf_.substr(pos_, end + 1 - pos_);
    pos_ = end + 3;
    if (pos_ >= buf_.size()) {
        buf_.clear();
        pos_ = 0;
    }
    block = WireBlock();
    size_t lineStart = 0;
    bool head = true;
    while (lineStart < text.size()) {
        const size_t nl = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, nl - lineStart);
        lineStart = nl + 1;
        const auto parts = Split(line);
        if (head) {
            if (parts.size() != 2 || parts[0].size() != 1) {
                error = "malformed block head: " + line;
                return Next(block, error);
            }
            block.kind = parts[0][0];
            block.arg = parts[1];
            head = false;
            continue;
        }
        // M, name, type, timestamp, historical flag and value make six parts, and each property
        // adds two, so a sound line has an even count: 8 with one property.
        if (parts.size() < 6 || parts[0] != "M" || parts.size() % 2 != 0) {
            error = "malformed metric line: " + line;
            continue;
        }
        SpMetric m;
        m.name = parts[1];
        m.type = (uint32_t)std::strtoul(parts[2].c_str(), nullptr, 10);
        m.timestamp = std::strtoull(parts[3].c_str(), nullptr, 10);
        m.historical = parts[4] == "1";
        if (IsFloat(m.type))
            m.d = std::strtod(parts[5].c_str(), nullptr);
        else if (IsText(m.type))
            m.s = parts[5];
        else
            m.i = std::strtoll(parts[5].c_str(), nullptr, 10);
        for (size_t k = 6; k + 1 < parts.size(); k += 2) m.props.emplace_back(parts[k], parts[k + 1]);
        block.metrics.push_back(std::move(m));
    }
    return !head;
}

// ---- payloads --------------------------------------------------------------------------------

std::string EncodePayload(uint64_t timestamp, const std::vector<SpMetric> &metrics, int seq)
{
    Payload p;
    p.set_timestamp(timestamp);
    // A negative seq leaves the field out, while 0 is sent as a sequence number.
    if (seq >= 0) p.set_seq((uint64_t)seq);
    for (const SpMetric &m : metrics) {
        Payload::Metric *pm = p.add_metrics();
        pm->set_name(m.name);
        if (m.timestamp) pm->set_timestamp(m.timestamp);
        pm->set_datatype(m.type);
        if (m.historical) pm->set_is_historical(true);
        switch (m.type) {
        // Signed values travel as the two's complement of their width.
        case SP_INT8: pm->set_int_value((uint32_t)(uint8_t)(int8_t)m.i); break;
        case SP_INT16: pm->set_int_value((uint32_t)(uint16_t)(int16_t)m.i); break;
        case SP_INT32: pm->set_int_value((uint32_t)(int32_t)m.i); break;
        case SP_UINT8:
        case SP_UINT16:
        case SP_UINT32: pm->set_int_value((uint32_t)m.i); break;
        case SP_INT64:
        case SP_UINT64:
        case SP_DATETIME: pm->set_long_value((uint64_t)m.i); break;
        case SP_FLOAT: pm->set_float_value((float)m.d); break;
        case SP_DOUBLE: pm->set_double_value(m.d); break;
        case SP_BOOLEAN: pm->set_boolean_value(m.i != 0); break;
        case SP_STRING:
        case SP_TEXT: pm->set_string_value(m.s); break;
        default: pm->set_is_null(true);
        }
        if (!m.props.empty()) {
            Payload::PropertySet *ps = pm->mutable_properties();
            for (const auto &kv : m.props) {
                ps->add_keys(kv.first);
                Payload::PropertyValue *v = ps->add_values();
                v->set_type(SP_STRING);
                v->set_string_value(kv.second);
            }
        }
    }
    return p.SerializeAsString();
}

bool DecodeMetrics(const void *bytes, int n, std::vector<SpMetric> &metrics)
{
    Payload p;
    // A failed parse returns before the clear, so the caller's metrics stay as they were.
    if (n < 0 || !p.ParseFromArray(bytes, n)) return false;
    metrics.clear();
    for (const Payload::Metric &pm : p.metrics()) {
        SpMetric m;
        m.name = pm.name();
        m.type = pm.datatype();
        m.timestamp = pm.timestamp();
        switch (pm.value_case()) {
        case Payload::Metric::kIntValue:
            m.i = pm.int_value();
            // int_value is unsigned, so a negative number gets its sign back by its width: -2 in
            // an SP_INT8 metric is sent as 254, and the cast turns it into -2 again.
            if (m.type == SP_INT8) m.i = (int8_t)pm.int_value();
            if (m.type == SP_INT16) m.i = (int16_t)pm.int_value();
            if (m.type == SP_INT32) m.i = (int32_t)pm.int_value();
            break;
        case Payload::Metric::kLongValue: m.i = (int64_t)pm.long_value(); break;
        case Payload::Metric::kFloatValue: m.d = pm.float_value(); break;
        case Payload::Metric::kDoubleValue: m.d = pm.double_value(); break;
        case Payload::Metric::kBooleanValue: m.i = pm.boolean_value() ? 1 : 0; break;
        case Payload::Metric::kStringValue: m.s = pm.string_value(); break;
        default: m.type = 0;  // no value we take
        }
        // A float value in an integer metric is taken by its number.
        if ((pm.value_case() == Payload::Metric::kFloatValue || pm.value_case() == Payload::Metric::kDoubleValue) &&
            m.type != SP_FLOAT && m.type != SP_DOUBLE)
            m.type = SP_DOUBLE;
        metrics.push_back(std::move(m));
    }
    return true;
}

std::string SpTopic(const std::string &group, const char *type, const std::string &node, const std::string &device)
{
    std::string t = "spBv1.0/" + group + "/" + type + "/" + node;
    if (!device.empty()) t += "/" + device;
    return t;
}

// Checks one part of a topic before SpTopic joins it with others: '/' would add a level, '+' and
// '#' are MQTT wildcards. Control characters and broken UTF-8 sequences are refused too.
bool ValidSpId(const std::string &id)
{
    if (id.empty()) return false;
    for (size_t i = 0; i < id.size();) {
        const unsigned char c = (unsigned char)id[i];
        if (c == '/' || c == '+' || c == '#' || c < 0x20) return false;
        // The lead byte's high bits give the length of the sequence: C3 A9 starts with 110, so len
        // is 2, and A9 must start with 10. A continuation byte in the lead's place gives 0. The
        // size test comes first so that the loop stays inside the text.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > id.size()) return false;
        for (int k = 1; k < len; k++)
            if (((unsigned char)id[i + k] >> 6) != 2) return false;
        i += len;
    }
    return true;
}
