// The simulator's frame log (--log) read back: the replies it sent, so that
// a test compares with what went over the wire, not with the program's copy.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

struct SentFrame {
    uint8_t order;
    uint16_t word;
    QByteArray data;  // without the 8-byte header
};

// Every frame sent (TX) after the first `skip` ones.
inline QList<SentFrame> SentFrames(const QString &logPath, int skip = 0)
{
    QList<SentFrame> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly)) return out;
    int seen = 0;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() < 12 || parts[2] != "TX" || parts[4] != "55") continue;
        if (seen++ < skip) continue;
        QByteArray bytes;
        for (int i = 4; i < parts.size(); i++) bytes.append(char(parts[i].toInt(nullptr, 16)));
        SentFrame s;
        s.order = uint8_t(bytes[1]);
        s.word = uint16_t(uint8_t(bytes[2]) | (uint8_t(bytes[3]) << 8));
        s.data = bytes.mid(8);
        out << s;
    }
    return out;
}

inline int CountSent(const QString &logPath)
{
    return SentFrames(logPath).size();
}

inline uint16_t U16(const QByteArray &b, int offset)
{
    return uint16_t(uint8_t(b[offset]) | (uint8_t(b[offset + 1]) << 8));
}

inline uint32_t U32(const QByteArray &b, int offset)
{
    return uint32_t(U16(b, offset)) | (uint32_t(U16(b, offset + 2)) << 16);
}
