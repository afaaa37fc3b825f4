// The tests' own reading and writing of Sparkplug B payloads, straight from
// the protobuf wire format and the payload's field numbers, so that the
// node's encoder (generated code) is checked by something that shares
// nothing with it.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>
#include <cstring>

namespace sptest {

// Decodes Sparkplug B payload bytes into plain structs and encodes command payloads. Parse walks
// the top-level fields with a Reader and hands each embedded metric to ParseMetric, which passes
// its property set on to ParsePropertySet. Each level works on a sub-reader limited to its own
// bytes, so a bad inner length cannot run into the next field. In the other direction, Encode
// builds on PutVarint, PutKey and PutBytes. Strings are copied out, so a finished Payload doesn't
// depend on the input buffer.
struct Metric {
    QString name;
    uint64_t timestamp = 0;
    uint32_t datatype = 0;
    bool historical = false;
    bool isNull = false;
    // Stays 0 when the metric carried no value field, which tells a missing value from a real 0 in
    // u or d.
    int valueField = 0;  // 10 int, 11 long, 12 float, 13 double, 14 boolean, 15 string
    uint64_t u = 0;      // int_value, long_value, boolean_value
    double d = 0;        // float_value, double_value
    QString s;
    QMap<QString, QString> props;  // string properties
};

struct Payload {
    // Set only once the whole input has been read; when false, metrics may still hold those
    // decoded before the error.
    bool ok = false;
    uint64_t timestamp = 0;
    bool hasSeq = false;
    uint64_t seq = 0;
    QVector<Metric> metrics;
    // The first metric of that name, or null. The pointer leads into metrics, so it is valid only
    // while this Payload lives and its vector is unchanged.
    const Metric *find(const QString &name) const
    {
        for (const Metric &m : metrics)
            if (m.name == name) return &m;
        return nullptr;
    }
};

// A cursor over bytes it does not own; the buffer must outlive it and any sub-reader taken from
// it.
class Reader {
public:
    Reader(const char *p, size_t n) : p_(p), end_(p + n) {}
    bool atEnd() const { return p_ >= end_; }
    bool varint(uint64_t &v)
    {
        v = 0;
        // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300. A tenth byte
        // that still has its continuation bit set makes the read fail.
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ >= end_) return false;
            const uint8_t b = uint8_t(*p_++);
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // One field: its number, wire type, and (for type 2) the bytes.
    bool field(uint32_t &num, int &wt, uint64_t &v, Reader &sub)
    {
        uint64_t key;
        if (!varint(key)) return false;
        // The low three bits are the wire type, the rest the field number: key 0x12 is field 2,
        // type 2.
        num = uint32_t(key >> 3);
        wt = int(key & 7);
        switch (wt) {
        case 0: return varint(v);
        case 1:
            if (end_ - p_ < 8) return false;
            // Copied in host byte order, which matches the wire's little-endian order only on a
            // little-endian machine.
            std::memcpy(&v, p_, 8);
            p_ += 8;
            return true;
        case 5: {
            if (end_ - p_ < 4) return false;
            uint32_t w;
            std::memcpy(&w, p_, 4);
            v = w;
            p_ += 4;
            return true;
        }
        case 2:
            // The length is checked against the remaining bytes before the cast and the pointer
            // step, so an oversized one fails here.
            if (!varint(v) || uint64_t(end_ - p_) < v) return false;
            sub = Reader(p_, size_t(v));
            p_ += v;
            return true;
        default: return false;
        }
    }
    QString text() const { return QString::fromUtf8(p_, int(end_ - p_)); }

private:
    const char *p_, *end_;
};

inline bool ParsePropertySet(Reader r, QMap<QString, QString> &props)
{
    // Keys and values arrive as two separate repeated fields and are paired by position, so their
    // counts must agree.
    QVector<QString> keys, values;
    while (!r.atEnd()) {
        uint32_t num;
        int wt;
        uint64_t v;
        Reader sub(nullptr, 0);
        if (!r.field(num, wt, v, sub)) return false;
        if (num == 1 && wt == 2) keys << sub.text();
        if (num == 2 && wt == 2) {
            QString value;
            while (!sub.atEnd()) {
                uint32_t n2;
                int w2;
                uint64_t v2;
                Reader s2(nullptr, 0);
                if (!sub.field(n2, w2, v2, s2)) return false;
                if (n2 == 8 && w2 == 2) value = s2.text();
            }
            // Appended even when no string was found, so a property of another type becomes an
            // empty string and later pairs stay aligned.
            values << value;
        }
    }
    if (keys.size() != values.size()) return false;
    for (int i = 0; i < keys.size(); i++) props[keys[i]] = values[i];
    return true;
}

inline bool ParseMetric(Reader r, Metric &m)
{
    while (!r.atEnd()) {
        uint32_t num;
        int wt;
        uint64_t v;
        Reader sub(nullptr, 0);
        if (!r.field(num, wt, v, sub)) return false;
        switch (num) {
        case 1: m.name = sub.text(); break;
        case 3: m.timestamp = v; break;
        case 4: m.datatype = uint32_t(v); break;
        case 5: m.historical = v != 0; break;
        case 7: m.isNull = v != 0; break;
        case 9:
            if (!ParsePropertySet(sub, m.props)) return false;
            break;
        case 10:
        case 11:
        case 14:
            m.valueField = int(num);
            m.u = v;
            break;
        case 12: {
            m.valueField = 12;
            float f;
            // Type 5 leaves the float's bits in the low half of v: 0x41480000 becomes 12.5.
            const uint32_t w = uint32_t(v);
            std::memcpy(&f, &w, 4);
            m.d = f;
            break;
        }
        case 13:
            m.valueField = 13;
            std::memcpy(&m.d, &v, 8);
            break;
        case 15:
            m.valueField = 15;
            m.s = sub.text();
            break;
        // Other fields were already consumed by field(), so ignoring them keeps the reader in
        // step.
        default: break;
        }
    }
    return true;
}

// Empty input yields ok with no metrics.
inline Payload Parse(const QByteArray &bytes)
{
    Payload p;
    Reader r(bytes.constData(), size_t(bytes.size()));
    while (!r.atEnd()) {
        uint32_t num;
        int wt;
        uint64_t v;
        Reader sub(nullptr, 0);
        if (!r.field(num, wt, v, sub)) return p;
        if (num == 1) p.timestamp = v;
        if (num == 3) {
            p.hasSeq = true;
            p.seq = v;
        }
        if (num == 2 && wt == 2) {
            Metric m;
            if (!ParseMetric(sub, m)) return p;
            p.metrics << m;
        }
    }
    p.ok = true;
    return p;
}

// ---- writing commands ----------------------------------------------------------------------

inline void PutVarint(QByteArray &out, uint64_t v)
{
    // 300 is written as AC 02; 0 still yields one byte.
    while (v >= 0x80) {
        out += char(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out += char(uint8_t(v));
}
inline void PutKey(QByteArray &out, uint32_t num, int wt) { PutVarint(out, (uint64_t(num) << 3) | uint32_t(wt)); }
inline void PutBytes(QByteArray &out, uint32_t num, const QByteArray &b)
{
    PutKey(out, num, 2);
    PutVarint(out, uint64_t(b.size()));
    out += b;
}

struct Command {
    QString name;
    uint32_t datatype;  // 11 Boolean, 7 UInt32, 6 UInt16, 12 String, 10 Double
    uint64_t u = 0;
    double d = 0;
    QString s;
};

inline QByteArray Encode(uint64_t timestamp, const QVector<Command> &metrics)
{
    QByteArray out;
    PutKey(out, 1, 0);
    PutVarint(out, timestamp);
    for (const Command &c : metrics) {
        // Built in its own buffer because its length has to precede it in the output.
        QByteArray m;
        PutBytes(m, 1, c.name.toUtf8());
        PutKey(m, 4, 0);
        PutVarint(m, c.datatype);
        if (c.datatype == 11) {
            PutKey(m, 14, 0);
            PutVarint(m, c.u ? 1 : 0);
        } else if (c.datatype == 12) {
            PutBytes(m, 15, c.s.toUtf8());
        } else if (c.datatype == 10) {
            PutKey(m, 13, 1);
            m.append(reinterpret_cast<const char *>(&c.d), 8);
        } else {
            // Any other datatype goes out as int_value from u.
            PutKey(m, 10, 0);
            PutVarint(m, c.u);
        }
        PutBytes(out, 2, m);
    }
    return out;
}

}  // namespace sptest
