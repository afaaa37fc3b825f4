// Where a command's result goes. A result file is a regular file or none
// yet; "-" is standard output. A symbolic link is followed to the file it
// names, the same way by every command. In a run of several targets each
// result file is claimed by the first target that writes it, so that two
// targets never overwrite each other's results.
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include "pilot.h"

namespace {

const char kClaimsEnv[] = "LCX_PILOT_CLAIMS";

QString Decode(const std::string &s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string Encode(const QString &s) { return QFile::encodeName(s).toStdString(); }

// The name the file has for the system: links resolved, absolute, so that two
// spellings of one file are one name.
QString FileIdentity(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.exists()) return fi.canonicalFilePath();
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? fi.absoluteFilePath() : QDir(dir).filePath(fi.fileName());
}

// Claims the file for the target; false with the target that claimed it first.
bool Claim(const QString &identity, const std::string &target, std::string &owner)
{
    const char *dir = std::getenv(kClaimsEnv);
    if (!dir || !*dir) return true;  // one target: nothing to share
    const QByteArray key = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString name = QDir(QFile::decodeName(dir)).filePath(QString::fromLatin1(key));
    // Written whole under another name, then renamed (which never replaces):
    // a target that loses the race always reads the winner's name, never a
    // file that is still empty.
    QTemporaryFile staged(name + QStringLiteral(".XXXXXX"));
    if (staged.open() && staged.write(target.data(), qint64(target.size())) == qint64(target.size()) &&
        staged.flush()) {
        staged.close();
        if (staged.rename(name)) {
            staged.setAutoRemove(false);
            return true;
        }
    }
    QFile held(name);
    if (!held.open(QIODevice::ReadOnly)) {
        owner = "another target";
        return false;
    }
    owner = held.readAll().toStdString();
    return owner == target;  // the same target claims again after it read the sensor
}

}  // namespace

const char *ClaimsEnvironmentName(void) { return kClaimsEnv; }

namespace {

bool CheckOutput(const std::string &path, const Target &t, std::string &resolved, std::string &error, bool claim)
{
    resolved = path;
    if (path == "-") return true;
    const QString p = Decode(path);
    const QFileInfo fi(p);
    QString target = p;
    if (fi.isSymLink()) {
        if (!fi.exists()) {
            error = path + " is a symbolic link to a file that does not exist (" + Encode(fi.symLinkTarget()) +
                    "); nothing written";
            return false;
        }
        target = fi.canonicalFilePath();
    }
    const QFileInfo ti(target);
    if (ti.exists() && !ti.isFile()) {
        const std::string named = fi.isSymLink() ? path + " (a link to " + Encode(target) + ")" : path;
        error = named + (ti.isDir() ? " is a directory" : " is not a regular file (a device, FIFO or socket)") +
                "; lcx-pilot writes its results only into regular files, nothing written";
        return false;
    }
    resolved = Encode(target);
    std::string owner;
    if (claim && !Claim(FileIdentity(target), t.text, owner)) {
        error = path + " already holds the result of " + owner + "; nothing written";
        return false;
    }
    return true;
}

}  // namespace

bool PrepareOutput(const std::string &path, const Target &t, std::string &resolved, std::string &error)
{
    return CheckOutput(path, t, resolved, error, true);
}

void ReleaseOutput(const std::string &resolved, const Target &t)
{
    const char *dir = std::getenv(kClaimsEnv);
    if (!dir || !*dir || resolved == "-") return;
    const QByteArray key =
        QCryptographicHash::hash(FileIdentity(Decode(resolved)).toUtf8(), QCryptographicHash::Sha1).toHex();
    QFile claim(QDir(QFile::decodeName(dir)).filePath(QString::fromLatin1(key)));
    if (claim.open(QIODevice::ReadOnly) && claim.readAll().toStdString() == t.text) {
        claim.close();
        claim.remove();
    }
}

bool EarlyOutputCheck(const Invocation &inv, const Target &t, Outcome &out)
{
    if (inv.output.empty() || inv.output.find("{serial}") != std::string::npos) return true;
    // Claimed only when the result is there to be written: a target that
    // fails before keeps no file from the others.
    std::string resolved;
    return CheckOutput(ExpandPath(inv.output, t, 0), t, resolved, out.error, false);
}
