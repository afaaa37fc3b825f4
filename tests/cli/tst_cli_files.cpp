// lcx-pilot's result files against the simulator, on real files: a full
// disk (a small tmpfs where this user may mount one, and a file-size limit
// for every user), paths that are no regular file, several targets that
// would write one file, the recorder's append, the report's scans.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "cli_util.h"
#include "datastats.h"
#include "posix_util.h"
#include "report.h"
#include "util.h"

using namespace clitest;
using posixtest::Node;
using posixtest::PilotWithFileLimit;
using posixtest::Posix;
using posixtest::SmallDisk;

namespace {

const char kNoMount[] = "mounting a tmpfs needs CAP_SYS_ADMIN (root); the file-size limit rows stand in";
const char kNoFullDisk[] = "no tmpfs and no file-size limit on Windows: a full disk cannot be played";

}  // namespace

class TstCliFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path(const QString &name) { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Every "whole or not at all" file on a full disk: exit 1 with one line
    // saying so, the old file as it was, no temporary file left. (Buffered,
    // the failing flush at commit went unnoticed: "saved", and the old file
    // replaced by an empty or cut one.)
    void fullDiskLeavesTheOldFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("tmpfs");
        const QList<QPair<const char *, QStringList>> commands = {
            {"video", {"video"}}, {"params get", {"params", "get"}}, {"hwinfo", {"hwinfo"}},
            {"report", {"report", "--samples", "5"}}, {"record", {"record", "--samples", "2", "--interval", "0"}}};
        for (const auto &c : commands) {
            QTest::newRow(qPrintable(QString("%1, tmpfs").arg(c.first))) << c.second << true;
            QTest::newRow(qPrintable(QString("%1, file-size limit").arg(c.first))) << c.second << false;
        }
    }
    void fullDiskLeavesTheOldFile()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, tmpfs);
        if (!Posix()) QSKIP(kNoFullDisk);
        Sim sim({});
        QVERIFY(sim.ok());
        const QByteArray old = "the old file\r\n";
        Run r;
        QString file;
        std::unique_ptr<SmallDisk> disk;
        if (tmpfs) {
            disk = std::make_unique<SmallDisk>();
            if (!disk->ok()) QSKIP(kNoMount);
            file = disk->path("result.out");
            QVERIFY(WriteAll(file, old));
            QVERIFY(disk->fill());
            r = Pilot(command + QStringList{sim.target(), "-o", file});
        } else {
            file = Path("limited.out");
            QVERIFY(WriteAll(file, old));
            r = PilotWithFileLimit(command + QStringList{sim.target(), "-o", file}, 100);
        }
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.startsWith(("lcx-pilot: " + sim.target() + ": ").toLatin1()) && QRegularExpression("not written|nothing written").match(QString::fromUtf8(r.err)).hasMatch(),
                 r.err.constData());
        QCOMPARE(ReadAll(file), old);
        const QFileInfo fi(file);
        QCOMPARE(fi.dir().entryList({fi.fileName() + "*"}, QDir::Files | QDir::Hidden), QStringList{fi.fileName()});
    }

    // A recorder line is appended whole or not at all. The tool on a disk
    // that fills up in the middle of the third line: the file keeps the
    // header and two whole lines, the other samples are counted as not
    // written. (Before, the third line was cut in the middle.)
    void recorderLinesAreWholeOnAFullDisk()
    {
        if (!Posix()) QSKIP(kNoFullDisk);
        Sim sim({"--motion", "static", "--still"});
        QVERIFY(sim.ok());
        const QString probe = Path("probe.dat");
        Run r = Pilot({"record", sim.target(), "--samples", "1", "--interval", "0", "-o", probe});
        QVERIFY2(r.code == 0, r.err.constData());
        const QByteArray text = ReadAll(probe);
        const int headerBytes = int(text.lastIndexOf("M-VAL[mm]\r\n")) + 11;
        const int lineBytes = int(text.size()) - headerBytes;
        QVERIFY(headerBytes > 100 && lineBytes > 20);

        const QString file = Path("full.dat");
        QFile::remove(file);
        r = PilotWithFileLimit({"record", sim.target(), "--samples", "5", "--interval", "0", "-o", file, "--json"},
                               headerBytes + 2 * lineBytes + lineBytes / 2);
        QCOMPARE(r.code, 1);
        const QJsonObject j = Json(r.out);
        QCOMPARE(j["samples"].toInt(), 5);
        QCOMPARE(j["not_written"].toInt(), 3);
        QVERIFY2(r.err.contains("3 samples not written to file!"), r.err.constData());
        const QByteArray written = ReadAll(file);
        QCOMPARE(written.size(), headerBytes + 2 * lineBytes);
        QVERIFY(written.endsWith("\r\n"));
        QCOMPARE(written.count("\r\n"), 8 + 2);
    }

    // The append the recorder page and the tool share, on a real disk that
    // is full for a while: the line that does not fit is not in the file at
    // all, and the lines after the disk has room again follow whole lines.
    void appendOnATemporarilyFullDisk()
    {
        if (!Posix()) QSKIP(kNoFullDisk);
        SmallDisk disk;
        if (!disk.ok()) QSKIP(kNoMount);
        const QString file = disk.path("rec.dat");
        const QByteArray path = QFile::encodeName(file);
        const QByteArray line = "12:00:00\t512\t400\t600\t2\t64.000000\r\n";
        QCOMPARE(AppendWhole(path.constData(), line.constData(), int(line.size())), 0);
        QVERIFY(disk.fill());
        // Lines go into the slack of the file's last block until one does not fit.
        int lost = 0, kept = 1;
        for (int i = 0; i < 400 && lost == 0; i++) {
            if (AppendWhole(path.constData(), line.constData(), int(line.size())) == 0)
                kept++;
            else
                lost++;
        }
        QCOMPARE(lost, 1);
        QCOMPARE(ReadAll(file).size(), kept * line.size());
        disk.free();
        QCOMPARE(AppendWhole(path.constData(), line.constData(), int(line.size())), 0);
        const QByteArray text = ReadAll(file);
        QCOMPARE(text.size(), (kept + 1) * line.size());
        QCOMPARE(text, line.repeated(kept + 1));
    }

    // -o onto something that exists and is no regular file is refused
    // before any sensor is touched, and the thing is left as it was (as
    // root a device or FIFO was replaced by a regular file; record deleted
    // them for any user).
    void notRegularFilesAreRefused_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("kind");
        const QList<QPair<const char *, QStringList>> commands = {
            {"video", {"video"}},
            {"params get", {"params", "get"}},
            {"hwinfo", {"hwinfo"}},
            {"report", {"report", "--samples", "5"}},
            {"record", {"record", "--samples", "2", "--interval", "0"}}};
        for (const char *kind : {"fifo", "device", "link to a device", "directory", "link to nothing"})
            for (const auto &c : commands)
                QTest::newRow(qPrintable(QString("%1, %2").arg(c.first, kind))) << c.second << QString(kind);
    }
    void notRegularFilesAreRefused()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, kind);
        if (!Posix() && kind != "directory")
            QSKIP("no FIFOs, device files or symbolic links of QFile::link on Windows (it makes a shortcut, a .lnk file)");
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString node = here.filePath("node"), link = here.filePath("link");
        QString target = node;
        if (kind == "fifo") {
            QVERIFY(posixtest::MakeFifo(node));
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(node));
        } else if (kind == "link to nothing") {
            QVERIFY(QFile::link(here.filePath("missing"), link));
            target = link;
        } else {
            if (!posixtest::MakeNullDevice(node)) QSKIP("making a device file needs CAP_MKNOD (root)");
            if (kind == "link to a device") {
                QVERIFY(QFile::link(node, link));
                target = link;
            }
        }
        const QString log = here.filePath("sim.log");
        Sim sim({"--log", log});
        QVERIFY(sim.ok());
        Run r = Pilot(command + QStringList{sim.target(), "-o", target});
        QCOMPARE(r.code, 1);
        QCOMPARE(Lines(r.err).size(), 1);
        const char *reason = kind == "directory"         ? "is a directory"
                             : kind == "link to nothing" ? "is a symbolic link to a file that does not exist"
                                                         : "is not a regular file";
        QVERIFY2(r.err.contains(reason) && r.err.contains("nothing written"), r.err.constData());
        QVERIFY(!ReadAll(log).contains(" RX "));
        if (kind == "fifo") QVERIFY(posixtest::NodeKind(node) == Node::Fifo);
        if (kind == "directory") QVERIFY(QFileInfo(node).isDir());
        if (kind.contains("device")) QVERIFY(posixtest::NodeKind(node) == Node::CharDevice);
        if (kind.startsWith("link")) QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFile::exists(here.filePath("missing")));
    }

    // A link to a regular file is followed the same way by every command:
    // the file it names gets the result, the link stays. (record deleted the
    // link and put a file in its place.)
    void linksAreFollowedAlike_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("video") << QStringList{"video"} << QByteArray("pixel,video,threshold\r\n");
        QTest::newRow("params get") << QStringList{"params", "get"} << QByteArray("[PARA]\r\n");
        QTest::newRow("hwinfo") << QStringList{"hwinfo"} << QByteArray("[GENERAL INFO]\r\n");
        QTest::newRow("report") << QStringList{"report", "--samples", "5"} << QByteArray("%PDF-");
        QTest::newRow("record") << QStringList{"record", "--samples", "2", "--interval", "0"} << QByteArray("DATE:\t");
    }
    void linksAreFollowedAlike()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, starts);
        if (!Posix()) QSKIP("QFile::link makes a shortcut (a .lnk file) on Windows, no symbolic link");
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString file = here.filePath("result"), link = here.filePath("link");
        QVERIFY(WriteAll(file, "old"));
        QVERIFY(QFile::link(file, link));
        Sim sim({});
        QVERIFY(sim.ok());
        Run r = Pilot(command + QStringList{sim.target(), "-o", link});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), file);
        QVERIFY2(ReadAll(file).startsWith(starts), ReadAll(file).left(40).constData());
    }

    // Two sensors with the same serial number under '{serial}': the first
    // result stays, the second target fails saying whose result the file
    // holds, and the summary counts it. A recording is never two sensors'.
    void severalTargetsNeverShareAFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("params get") << QStringList{"params", "get"} << "s{serial}.ini";
        QTest::newRow("video") << QStringList{"video"} << "v{serial}.csv";
        QTest::newRow("record") << QStringList{"record", "--samples", "3", "--interval", "0.05"} << "r{serial}.dat";
    }
    void severalTargetsNeverShareAFile()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, name);
        QTemporaryDir here;
        QVERIFY(here.isValid());
        Sim a({"--serial", "77"}), b({"--serial", "77"});
        QVERIFY(a.ok() && b.ok());
        Run r = Pilot(command + QStringList{a.target(), b.target(), "-o", here.filePath(name)});
        QCOMPARE(r.code, 1);
        const QString file = here.filePath(QString(name).replace("{serial}", "77"));
        const QList<QByteArray> err = Lines(r.err);
        QCOMPARE(err.size(), 1);
        // Which of the two comes first is the race's; the other one fails.
        const bool aFailed = err[0].startsWith(("lcx-pilot: " + a.target() + ": ").toLatin1());
        const QString winner = aFailed ? b.target() : a.target(), loser = aFailed ? a.target() : b.target();
        QCOMPARE(QString::fromLatin1(err[0]),
                 "lcx-pilot: " + loser + ": " + file + " already holds the result of " + winner + "; nothing written");
        QCOMPARE(Lines(r.out).last(), ("lcx-pilot " + command.mid(0, command[0] == "params" ? 2 : 1).join(' ') +
                                       ": 2 targets, 1 succeeded, 1 failed (" + loser + ")")
                                          .toLatin1());
        if (command[0] == "record") QCOMPARE(ReadAll(file).count("DATE:\t"), 1);
    }

    // {target} gives distinct names for distinct targets: two spellings of
    // an IPv6 address that differ only in where the zeros are (the same
    // simulator, reached as an IPv4-mapped address) were one name before.
    void targetNamesAreDistinct()
    {
        Sim sim({});
        QVERIFY(sim.ok());
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString port = QString::number(sim.port());
        Run r = Pilot({"video", "tcp:127.0.0.1:" + port, "-o", here.filePath("{target}.csv")});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(QFile::exists(here.filePath("tcp-127.0.0.1-" + port + ".csv")));

        const QString a = "tcp:[0:0::ffff:127.0.0.1]:" + port, b = "tcp:[0::0:ffff:127.0.0.1]:" + port;
        if (Pilot({"identify", a}).code != 0) QSKIP("no IPv6 on this machine (an IPv4-mapped address does not connect)");
        r = Pilot({"video", a, b, "--jobs", "1", "-o", here.filePath("{target}.csv")});
        QVERIFY2(r.code == 0, (r.out + r.err).constData());
        QVERIFY(QFile::exists(here.filePath("tcp-0_0__ffff_127.0.0.1-" + port + ".csv")));
        QVERIFY(QFile::exists(here.filePath("tcp-0__0_ffff_127.0.0.1-" + port + ".csv")));
    }

    // A result on standard output (-o -) is the file's bytes, its CR LF line
    // ends included. (On Windows the text mode of standard output made them
    // CR CR LF.)
    void resultOnStandardOutputIsTheFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("params get") << QStringList{"params", "get"};
        QTest::newRow("video") << QStringList{"video"};
    }
    void resultOnStandardOutputIsTheFile()
    {
        QFETCH(QStringList, command);
        Sim sim({"--motion", "static", "--still"});
        QVERIFY(sim.ok());
        const QString file = Path("stdout-reference");
        Run r = Pilot(command + QStringList{sim.target(), "-o", file});
        QVERIFY2(r.code == 0, r.err.constData());
        const QByteArray bytes = ReadAll(file);
        QVERIFY(bytes.contains("\r\n"));
        r = Pilot(command + QStringList{sim.target(), "-o", "-"});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(r.out, bytes);
    }

    // One sample is taken at once, not after an interval.
    void recordOfOneSampleEndsAtOnce()
    {
        Sim sim({});
        QVERIFY(sim.ok());
        const QString file = Path("one.dat");
        Run r = Pilot({"record", sim.target(), "--samples", "1", "--interval", "5", "-o", file});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.ms < 4000, qPrintable(QString::number(r.ms)));  // not after the 5 s interval
        QCOMPARE(ReadAll(file).count("\r\n"), 8 + 1);
    }

    // The report's statistics come from distinct scans: the measurements
    // cover at least (n - 1) scan periods of the sensor, a moving object
    // shows its spread, and the time span is said.
    void reportTakesOneMeasurementPerScan()
    {
        Sim sim({"--motion", "sweep"});
        QVERIFY(sim.ok());
        const int n = 100;
        Run r = Pilot({"report", sim.target(), "--samples", QString::number(n), "-o", Path("scans.pdf"), "--json"});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject j = Json(r.out);
        const double rate = j["scans_per_second"].toDouble(), seconds = j["seconds"].toDouble();
        QVERIFY(rate > 0);
        QVERIFY2(seconds >= 0.98 * (n - 1) / rate, qPrintable(QString("%1 s at %2 scans/s").arg(seconds).arg(rate)));
        QVERIFY(j["pixel"].toObject()["stddev"].toDouble() > 0);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(j["from"].toString()).hasMatch());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(j["to"].toString()).hasMatch());

        r = Pilot({"report", sim.target(), "--samples", "20", "-o", Path("scans2.pdf")});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(QRegularExpression("measured value over 20 samples, one per scan, in \\d+\\.\\d\\d s "
                                    "\\(\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d\\)")
                     .match(QString::fromUtf8(r.out))
                     .hasMatch(),
                 r.out.constData());
    }

    // The report's list texts come from the core's table: the same without
    // the window's panel file beside the tool (before, bare numbers), and
    // the value forms of fields without a list.
    void reportListTextsWithoutThePanelFile()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString tool = home.filePath("lcx-pilot");
        QVERIFY(QFile::copy(PilotBin(), tool));
        QVERIFY(!QFile::exists(home.filePath("Q-VOR-LCX-PilotV40.uir")));
        Sim sim({});
        QVERIFY(sim.ok());
        const QString file = home.filePath("p.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nExposure-Time = 5000\r\nOutput-Mode = 1\r\nRS-232-Mode = 0\r\n"
                               "Eval-Mode = 2\r\n\r\n"));
        Run r = Pilot({"params", "set", sim.target(), file}, 60000, {}, tool);
        QVERIFY2(r.code == 0, r.err.constData());
        const QString pdf = home.filePath("r.pdf");
        r = Pilot({"report", sim.target(), "--samples", "5", "-o", pdf}, 60000, {}, tool);
        QVERIFY2(r.code == 0, r.err.constData());
        if (!Posix()) QSKIP("no pdftotext on Windows: the report was written, its text is read on Linux");
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString t = QString::fromUtf8(text.readAllStandardOutput());
        for (const char *row : {"Exposure-Time +5000 \\(5\\.0 ms\\)", "Output-Mode +1 \\(4-20mA\\)",
                                "RS-232-Mode +0 \\(STATIC\\(REC\\)\\)", "Eval-Mode +2: WIDTH"})
            QVERIFY2(QRegularExpression(row).match(t).hasMatch(), qPrintable(row + QString("\n") + t));
    }

    // The sample standard deviation (n - 1), as the report prints it.
    void standardDeviationIsTheSamples()
    {
        const double v[4] = {1, 2, 3, 4};
        const ValueStats s = ComputeStats(v, 4);
        QCOMPARE(s.count, 4L);
        QCOMPARE(s.mean, 2.5);
        QVERIFY2(std::fabs(s.stddev - 1.2909944) < 1e-6, qPrintable(QString::number(s.stddev, 'f', 7)));
        QCOMPARE(ComputeStats(v, 1).stddev, 0.0);
    }
};

QTEST_GUILESS_MAIN(TstCliFiles)
#include "tst_cli_files.moc"
