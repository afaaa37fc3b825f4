// lcx-pilot's own entries and its journal command, as the separate programs.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "cli_util.h"

using namespace clitest;

class TstJournalCli : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString pilot_;  // a copy with its own settings directory, where the journal goes

    QString File(const char *name) const { return dir_.filePath(name); }
    QByteArray Journal() const
    {
        QFile f(File("LCX-Journal.tsv"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        pilot_ = File("lcx-pilot");
        QVERIFY(QFile::copy(PilotBin(), pilot_));
    }

    // params set writes one entry per changed field, verified by its read-back;
    // a write the sensor refuses makes failed entries; a dry run none.
    void paramsSetAndJournal()
    {
        Sim sim({"--serial", "2103"});
        QVERIFY(sim.ok());
        Run r = Pilot({"params", "get", sim.target(), "--from", "eeprom", "-o", File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        QVERIFY(Journal().isEmpty());
        QFile f(File("a.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray ini = f.readAll();
        f.close();
        ini.replace("Teach-Value = 512", "Teach-Value = 460").replace("Upper-Tolerance = 100", "Upper-Tolerance = 33");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        f.close();

        r = Pilot({"params", "set", sim.target(), "--to", "eeprom", "--dry-run", File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        QVERIFY(Journal().isEmpty());
        r = Pilot({"params", "set", sim.target(), "--to", "eeprom", File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        QList<QByteArray> lines = Journal().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].contains("\tlcx-pilot\t4.0.0\t2103\tQ-VOR-LCX V4.0.3 17.03.2016\tEEPROM\tTeach-Value\t512\t460\tverified"));
        QVERIFY(lines[2].endsWith("\tEEPROM\tUpper-Tolerance\t100\t33\tverified"));

        // The same file into RAM, refused by the sensor: failed entries.
        Sim refusing({"--serial", "2104", "--fault", "order=1,kind=error"});
        QVERIFY(refusing.ok());
        r = Pilot({"params", "set", refusing.target(), File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 1);
        lines = Journal().trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[3].endsWith("\t2104\tQ-VOR-LCX V4.0.3 17.03.2016\tRAM\tTeach-Value\t512\t460\tfailed"));

        r = Pilot({"journal", "--serial", "2103"}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        QList<QByteArray> out = r.out.trimmed().split('\n');
        QCOMPARE(out.size(), 2);
        QVERIFY(out[0].contains("serial 2103") && out[0].contains("Upper-Tolerance") && out[0].contains("100 -> 33"));
        QVERIFY(out[1].contains("Teach-Value") && out[1].contains("512 -> 460  verified"));

        r = Pilot({"journal", "--json"}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        const QJsonObject j = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(j["command"].toString(), QString("journal"));
        const QJsonArray entries = j["entries"].toArray();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].toObject()["serial_number"].toInt(), 2104);  // newest first
        QCOMPARE(entries[0].toObject()["outcome"].toString(), QString("failed"));
        QCOMPARE(entries[3].toObject()["field"].toString(), QString("Teach-Value"));
        QCOMPARE(entries[3].toObject()["old"].toString(), QString("512"));
        QCOMPARE(entries[3].toObject()["new"].toString(), QString("460"));

        r = Pilot({"journal", "--serial", "x"}, 60000, {}, pilot_);
        QCOMPARE(r.code, 2);
    }

    // A journal that cannot be written does not keep the set from the sensor.
    void unwritableJournalWarns()
    {
        // A folder in the journal's place: not writable, also by root.
        const QByteArray before = Journal();
        QVERIFY(QFile::rename(File("LCX-Journal.tsv"), File("kept.tsv")));
        QVERIFY(QDir(dir_.path()).mkdir("LCX-Journal.tsv"));
        Sim sim({"--serial", "2105"});
        Run r = Pilot({"params", "set", sim.target(), File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains("warning: CHANGE JOURNAL NOT WRITTEN"));
        r = Pilot({"params", "diff", sim.target(), File("a.ini")}, 60000, {}, pilot_);
        QCOMPARE(r.code, 0);  // the sensor holds the file's set
        QVERIFY(QDir(dir_.path()).rmdir("LCX-Journal.tsv"));
        QVERIFY(QFile::rename(File("kept.tsv"), File("LCX-Journal.tsv")));
        QCOMPARE(Journal(), before);
    }
};

QTEST_GUILESS_MAIN(TstJournalCli)
#include "tst_journal_cli.moc"
