// The program killed (SIGKILL) at random moments while it writes its
// files: afterwards each of the settings file, the parameter file and the
// hardware information file is the complete old one or the complete new one,
// never truncated or mixed. LCX_KILL_ROUNDS sets the number of kills
// (default 12), LCX_KILL_SEED the random kill moments (printed by every run).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "ini.h"

namespace {

const char *const kParaKeys[] = {
    "Power", "Power-Mode", "Background-Mode", "Polarity", "Eval-Mode", "Eval-Begin", "Eval-End", "Teach-Value",
    "Upper-Tolerance", "Lower-Tolerance", "Average", "Ext-Trigger-Mode", "Analog-Mode", "CCD-OP-Mode",
    "Hardware-Mode", "Video-Thd-Mode", "Video-Thd-Fix", "Video-Thd-Auto", "RS-232-Mode", "RS-232-Baudrate",
    "Filter-Type", "Analog-Zoom-Mode", "Int-Trigger-Mode", "Trigger-Pixel", "Output-Mode", "Exposure-Time",
    "Tolerance-Mode", "LED-Source"};

QString Str(IniDoc &doc, const char *section, const char *tag)
{
    char buf[2048];
    return Ini_GetStringIntoBuffer(&doc, section, tag, buf, sizeof buf) == 1 ? QString::fromLatin1(buf) : QString();
}

bool Has(IniDoc &doc, const char *section, const char *tag)
{
    char buf[8];
    return Ini_GetStringIntoBuffer(&doc, section, tag, buf, sizeof buf) == 1;
}

// The generation of the parameter section, -1 when a key is missing or
// the keys disagree.
long ParaGeneration(IniDoc &doc)
{
    int slope = 0;
    if (Ini_GetInt(&doc, "PARA", "um-Slope", &slope) != 1) return -1;
    for (int i = 0; i < 28; i++) {
        int v = -1;
        if (Ini_GetInt(&doc, "PARA", kParaKeys[i], &v) != 1 || v != ((slope * 31 + i) & 0xFFFF)) return -1;
    }
    return slope;
}

// Generation of a file, or -1 with the reason when it is not complete.
long Generation(const QString &name, const QByteArray &text, QString *why)
{
    if (!text.endsWith("\r\n\r\n")) {
        *why = "does not end with its last section's empty line";
        return -1;
    }
    IniDoc doc = IniParse(text.toStdString());
    if (name == "LCX-Pilot.ini") {
        const char *required[][2] = {{"CONNECTION", "COMM TYPE"}, {"CONNECTION", "RS232 PORT"},
                                     {"CONNECTION", "RS232 BAUDRATE"}, {"IP ADDRESSES", "LIST ITEMS"},
                                     {"APPLICATION", "Panel max"}, {"APPLICATION", "Panel pos. x"},
                                     {"APPLICATION", "Panel pos. y"}, {"APPLICATION", "Panel width"},
                                     {"APPLICATION", "Panel height"}, {"APPLICATION", "GUI mmButtonState"},
                                     {"HARDWAREINFO", "Hardware-Type"}};
        for (auto &r : required)
            if (!Has(doc, r[0], r[1])) {
                *why = QString("no %1/%2").arg(r[0], r[1]);
                return -1;
            }
        bool ok = false;
        const long g = Str(doc, "CONNECTION", "PORT NUMBER").toLong(&ok);
        if (!ok || Str(doc, "CONNECTION", "IP ADDRESS") != QString("10.0.%1").arg(g)) {
            *why = "address and port of different writes";
            return -1;
        }
        return g;
    }
    const long g = ParaGeneration(doc);
    if (g < 0) {
        *why = "parameter keys missing or of different writes";
        return -1;
    }
    if (name == "HardwareInfoFile.ini") {
        const char *required[][2] = {{"GENERAL INFO", "FILE TYPE:"}, {"GENERAL INFO", "PILOT VERSION:"},
                                     {"GENERAL INFO", "FIRMWARE VERSION:"}, {"CALIBDATA", "HW-TYPE:"},
                                     {"CALIBDATA", "SER-NO:"}, {"CALIBDATA", "XF-SIZE:"},
                                     {"CALIBDATA", "UM-SLOPE:"}, {"CALIBDATA", "MM-OBJECTDIST:"},
                                     {"CALIBDATA", "MM-FIELDSIZE:"}};
        for (auto &r : required)
            if (!Has(doc, r[0], r[1])) {
                *why = QString("no %1/%2").arg(r[0], r[1]);
                return -1;
            }
        if (Str(doc, "HARDWARE INFO", "DATA").size() != 1024) {
            *why = "service block not complete";
            return -1;
        }
    }
    return g;
}

}  // namespace

class TestKillSafety : public QObject {
    Q_OBJECT
private slots:
    void killedWritesLeaveOldOrNewFiles()
    {
        const int rounds = qEnvironmentVariableIntValue("LCX_KILL_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("LCX_KILL_ROUNDS")
                               : 12;
        // LCX_KILL_SEED replays the kill moments of a failed run.
        bool seedGiven = false;
        const quint32 givenSeed = qEnvironmentVariable("LCX_KILL_SEED").toUInt(&seedGiven);
        const quint32 seed = seedGiven ? givenSeed : QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int killedInWrite = 0, newFiles = 0, oldFiles = 0;
        for (int round = 0; round < rounds; round++) {
            const long base = long(round) * 1000000;
            QProcess p;
            p.start(SAFETY_WRITER, {dir.path(), QString::number(base)});
            QVERIFY(p.waitForStarted());
            long started = -1, done = -1;
            auto readLines = [&] {
                while (p.canReadLine()) {
                    const QList<QByteArray> w = p.readLine().trimmed().split(' ');
                    if (w.size() != 2) continue;
                    if (w[0] == "start") started = w[1].toLong();
                    if (w[0] == "done") done = w[1].toLong();
                }
            };
            QElapsedTimer t;
            t.start();
            while (done < base && t.elapsed() < 30000 && p.state() == QProcess::Running) {
                p.waitForReadyRead(100);
                readLines();
            }
            QVERIFY2(done >= base, qPrintable(p.readAllStandardError().right(2000)));
            const int delayMs = int(random.bounded(300));
            QTest::qSleep(delayMs);
            p.kill();  // SIGKILL; on Windows TerminateProcess
            QVERIFY(p.waitForFinished(5000));
            p.waitForReadyRead(0);
            readLines();
            if (started > done) killedInWrite++;

            for (const char *name : {"LCX-Pilot.ini", "Q-VOR-LCXpara.ini", "HardwareInfoFile.ini"}) {
                QFile f(dir.path() + "/" + name);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QString why;
                const long g = Generation(name, f.readAll(), &why);
                QVERIFY2(g >= 0, qPrintable(QString("seed %1, round %2, %3: %4").arg(seed).arg(round).arg(name, why)));
                QVERIFY2(g == done || g == started,
                         qPrintable(QString("seed %1, round %2, %3: generation %4, written %5..%6")
                                        .arg(seed).arg(round).arg(name).arg(g).arg(done).arg(started)));
                (g == done ? oldFiles : newFiles)++;
            }
        }
        // Everything beside the three files is a temporary file left by a kill.
        QStringList leftovers = QDir(dir.path()).entryList(QDir::Files);
        leftovers.removeAll("LCX-Pilot.ini");
        leftovers.removeAll("Q-VOR-LCXpara.ini");
        leftovers.removeAll("HardwareInfoFile.ini");
        qInfo("%d kills (seed %u), %d during a write; files found old %d, new %d; temporary files left: %d",
              rounds, seed, killedInWrite, oldFiles, newFiles, int(leftovers.size()));
        // The writer spends nearly all its time inside a write; a run whose
        // kills mostly missed the writes has not tested them.
        QVERIFY2(killedInWrite * 2 >= rounds,
                 qPrintable(QString("seed %1: only %2 of %3 kills during a write").arg(seed).arg(killedInWrite).arg(rounds)));
        // A kill leaves at most the one temporary file of the write it cut,
        // beside the file that write was replacing.
        QVERIFY2(leftovers.size() <= killedInWrite, qPrintable(leftovers.join(", ")));
        for (const QString &name : leftovers)
            QVERIFY2(name.startsWith("LCX-Pilot.ini.") || name.startsWith("Q-VOR-LCXpara.ini.") ||
                         name.startsWith("HardwareInfoFile.ini."),
                     qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestKillSafety)
#include "tst_killsafety.moc"
