// Whole appends and reads over QFile, the same on every system.
#include "append.h"

#include <QDateTime>
#include <QFile>

int AppendWholeToFile(const char *path, const char *bytes, long length, std::string &error)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = f.errorString().toStdString();
        return -1;
    }
    // A device (not a file) has no length to go back to.
    const qint64 before = f.isSequential() ? -1 : f.size();
    const bool ok = f.write(bytes, length) == length && f.flush();
    if (!ok) {
        error = f.errorString().toStdString();
        // A part of the bytes may have reached the disk: take it back.
        if (before >= 0) f.resize(before);
        f.close();
        return -1;
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString().toStdString();
        if (before >= 0) QFile::resize(QString::fromLocal8Bit(path), before);
        return -1;
    }
    return 0;
}

int ReadFileBytes(const char *path, std::string &bytes)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.exists()) return 0;
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError) return -1;
    bytes.assign(all.constData(), (size_t)all.size());
    return 1;
}

long long WallClock(int *utcOffsetSeconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (utcOffsetSeconds) *utcOffsetSeconds = now.offsetFromUtc();
    return now.toSecsSinceEpoch();
}
