// lcx-pilot against the simulator, both as the separate programs they are:
// over TCP (127.0.0.1) and over the paced pseudo-terminal, with no display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>

#include "cli_util.h"
#include "refusedport.h"

using namespace clitest;

namespace {

// The firmware text the simulator gives when no --firmware is passed. The identify, hwinfo and
// report cases look for it literally. It is independent of the numeric version: with --fw-version
// 405 the text still reads V4.0.3.
const char kFirmware[] = "Q-VOR-LCX V4.0.3 17.03.2016";

// The parameter keys in file order with the values a sensor of 1024 pixels
// keeps as they are (none of them is repaired).
struct KeyRange {
    // Spelled as in the parameter file. The order of the table matters as well, because files are
    // built from it in this order and one case compares a written file with such a text byte for
    // byte.
    const char *key;
    // Both ends are included, so a drawn value may be lo or hi itself. No lower end is below 0,
    // which leaves -1 free as a mark for a missing key.
    long lo, hi;
};
// The round trip compares what was written with what is read back, so a range may only hold values
// the sensor leaves alone. A range set too wide would show up as a mismatch in some random round,
// not as an error of the tool. The pixel-related ends of 1024 fit the simulator's default size,
// not one started with --pixels 2048.
const KeyRange kKeys[] = {
    {"Power", 0, 1000},          {"Power-Mode", 0, 2},        {"Background-Mode", 0, 1},
    {"Polarity", 0, 1},          {"Eval-Mode", 0, 4},         {"Eval-Begin", 0, 1024},
    {"Eval-End", 1, 1024},       {"Teach-Value", 0, 65535},   {"Upper-Tolerance", 1, 1024},
    {"Lower-Tolerance", 1, 65535}, {"Average", 0, 256},       {"Ext-Trigger-Mode", 0, 5},
    {"Analog-Mode", 0, 7},       {"CCD-OP-Mode", 0, 65535},   {"Hardware-Mode", 0, 3},
    {"Video-Thd-Mode", 0, 1},    {"Video-Thd-Fix", 10, 950},  {"Video-Thd-Auto", 10, 950},
    {"RS-232-Mode", 0, 4},       {"RS-232-Baudrate", 0, 4},   {"Filter-Type", 0, 64},
    {"Analog-Zoom-Mode", 0, 65535}, {"Int-Trigger-Mode", 0, 2}, {"Trigger-Pixel", 0, 1024},
    {"Output-Mode", 0, 1},       {"Exposure-Time", 0, 10000}, {"Tolerance-Mode", 0, 60},
    {"LED-Source", 0, 3},        {"um-Slope", 1, 2147483647},
};

// A list and not a map, since the order of the entries becomes the order of the lines in the file;
// QMap would sort them by key.
typedef QList<QPair<QString, long>> ParaValues;

// Draws one value per table entry from the caller's generator. With a fixed seed the same sets
// come again on the next run, so a failing set can be reproduced.
ParaValues RandomSet(QRandomGenerator &rng)
{
    ParaValues v;
    // The upper bound of bounded() is exclusive, hence the + 1: Power is drawn from 0 up to but
    // not including 1001. The sum is made in 64 bits because the upper end of um-Slope,
    // 2147483647, plus one does not fit into 32.
    for (const KeyRange &k : kKeys) v.append({k.key, long(rng.bounded(qint64(k.lo), qint64(k.hi) + 1))});
    return v;
}

// Builds the text the tool itself is expected to write: section line, one "key = value" line per
// entry, an empty line at the end, all with CR LF. A pair of Power and 321 becomes "Power = 321".
// Changing a blank or the closing empty line breaks the byte comparison in the round trip.
QByteArray ParaFileText(const ParaValues &v)
{
    QByteArray t = "[PARA]\r\n";
    for (const auto &kv : v) t += kv.first.toLatin1() + " = " + QByteArray::number(qlonglong(kv.second)) + "\r\n";
    return t + "\r\n";
}

// key -> value of a parameter file, read without the program's code.
QMap<QString, long> ParseParaFile(const QByteArray &text)
{
    QMap<QString, long> m;
    // Splitting at LF leaves a CR at the end of each line of a CR LF file; the trimming further
    // down takes it off.
    for (const QByteArray &line : text.split('\n')) {
        const int eq = line.indexOf('=');
        // Drops the section line and the empty line at the end, which have no equals sign.
        if (eq < 0) continue;
        // "Average = 16" gives the key Average with 16. A value that is no number becomes 0 and a
        // repeated key keeps its last value, so callers that need a complete file compare the
        // number of keys too.
        m[QString::fromLatin1(line.left(eq).trimmed())] = line.mid(eq + 1).trimmed().toLong();
    }
    return m;
}

}  // namespace

// Runs the built command-line tool against simulator processes and judges it from outside: exit
// code, standard output, standard error and the files left behind. Exit code 0 stands for success,
// 1 for a failed run or a difference found, 2 for a wrong command line. A case starts its own
// simulators, whose ports or terminals give the targets, and they end when they go out of scope.
// Slots ending in _data supply the rows for the slot of the same name. The cases share one
// temporary directory and the path of the pseudo-terminal last started.
class TstCli : public QObject {
    Q_OBJECT

private:
    // One directory for the whole run, removed with the object. Several cases reuse a file name,
    // so a case that checks for a file's absence or creation removes the old one first.
    QTemporaryDir dir_;
    QString Path(const QString &name) { return dir_.filePath(name); }
    // The simulator of a link kind: "tcp" or "pty".
    std::unique_ptr<Sim> StartSim(const QString &link, QStringList args = {})
    {
        // The counter outlives the call, so each pseudo-terminal gets a new name: tty1, tty2 and
        // so on. Sim takes the existence of the path as the sign that the simulator is ready, and
        // a name left over from an earlier one would end that wait too soon.
        static int n = 0;
        auto s = std::make_unique<Sim>(args, link == "pty" ? Path(QString("tty%1").arg(++n)) : QString());
        // Has to come after the line that counts n up, so that both build the same name. For TCP
        // the path is emptied, which is how TargetOf tells the two kinds apart.
        ptyPath_ = link == "pty" ? Path(QString("tty%1").arg(n)) : QString();
        return s;
    }
    // Gives the right target only for the simulator that StartSim returned last, because the
    // terminal's path is kept in the test object and not in Sim. Starting a second one before
    // asking for the first one's target would mix them up.
    QString TargetOf(const Sim &s) { return ptyPath_.isEmpty() ? s.target() : "serial:" + ptyPath_; }
    // Empty while the simulator last started through StartSim is on TCP.
    QString ptyPath_;

    // Makes a case run once per kind of link. The column name must match the one the cases fetch
    // with QFETCH.
    void AddLinks()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("pty") << "pty";
    }

private slots:
    // When this check fails Qt Test runs none of the cases, all of which would otherwise stumble
    // over missing paths.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void identifyReportsTheSensor_data() { AddLinks(); }
    void identifyReportsTheSensor()
    {
        QFETCH(QString, link);
        // Serial number, pixel count and version all differ from what the simulator has by default
        // (1234 and 1024 in other cases here), so the answers must have come from this sensor.
        auto sim = StartSim(link, {"--serial", "4321", "--pixels", "2048", "--fw-version", "405"});
        QVERIFY(sim->ok());
        const QString target = TargetOf(*sim);

        Run r = Pilot({"identify", target, "--json"});
        QCOMPARE(r.code, 0);
        // A successful run has to leave standard error empty; a stray warning fails the case.
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(Lines(r.out).size(), 1);
        const QJsonObject j = Json(r.out);
        QCOMPARE(j["target"].toString(), target);
        QCOMPARE(j["ok"].toBool(), true);
        QCOMPARE(j["model"].toString(), QString("Q-VOR-LCX"));
        // Still V4.0.3 although the simulator was started with version 405: the text and the
        // number in the next check are separate answers.
        QCOMPARE(j["firmware"].toString(), QString(kFirmware));
        QCOMPARE(j["firmware_version"].toInt(), 405);
        QCOMPARE(j["serial_number"].toInt(), 4321);
        QCOMPARE(j["pixels"].toInt(), 2048);
        QCOMPARE(j["sensor_type"].toInt(), 361206);
        const QJsonObject c = j["calibration"].toObject();
        QCOMPARE(c["slope_um_per_pixel"].toDouble(), 125.0);
        QCOMPARE(c["object_distance_mm"].toDouble(), 500.0);
        // The slope of 125 µm per pixel is 0.125 mm, so 2048 pixels cover 256 mm, the figure the
        // plain text output must show as well.
        QCOMPARE(c["field_size_mm"].toDouble(), 2048 * 0.125);
        QCOMPARE(c["objective"].toString(), QString("OB-K-1.2/6mm"));
        QVERIFY(j["pixels"].isDouble());  // numbers as numbers

        r = Pilot({"identify", target});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("serial number     4321\n"), r.out.constData());
        QVERIFY(r.out.contains("field size        256 mm\n"));
        // The micro sign is expected as UTF-8 here, the two bytes C2 B5. The recorder file uses
        // the single byte B5 for the same sign.
        QVERIFY(r.out.contains("slope             125 \xc2\xb5m/pixel\n"));
    }

    void refusesForeignModelsAndFirmware_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("text");
        QTest::newRow("KELVARO") << QStringList{"--firmware", "KELVARO V2.1.0 01.01.2020"}
                                 << "refused: Incompatible hardware detected! Please use KELVARO-Pilot software version!";
        QTest::newRow("Q-VOR-MS") << QStringList{"--firmware", "Q-VOR-MS V3.2.1 01.01.2012"}
                                  << "refused: Incompatible hardware detected! Please use Q-VOR-MS-Pilot software version!";
        QTest::newRow("WXT12") << QStringList{"--firmware", "WXT12 V4.0.0 01.01.2019"}
                               << "refused: Orbelec WXT-TOOL firmware-version detected! Please use WXT-TOOL-V4.x software!";
        // The expected text is not quite the one given to the simulator: behind V1.0 the last ".0"
        // has turned into two blanks, which makes three in a row before the date.
        QTest::newRow("unknown model") << QStringList{"--firmware", "ACME V1.0.0 01.01.2000"}
                                       << "refused: not a Q-VOR-LCX sensor: ACME V1.0   01.01.2000";
        // 399 and 410 lie one step outside the accepted versions, and the test itself then tries
        // the neighbours inside.
        QTest::newRow("firmware 399") << QStringList{"--fw-version", "399"}
                                      << "refused: Incompatible firmware detected! Please use Q-VOR-MS-Pilot software version 3.xx !";
        QTest::newRow("firmware 410") << QStringList{"--fw-version", "410"}
                                      << "refused: Incompatible or newer firmware detected! Please use Q-VOR-LCX-Pilot "
                                         "software version V4.1 or higher !";
    }
    void refusesForeignModelsAndFirmware()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, text);
        Sim sim(simArgs);
        QVERIFY(sim.ok());
        const QString out = Path("refused.ini");
        // A file of an earlier row would make the check for its absence at the end meaningless.
        QFile::remove(out);
        Run r = Pilot({"params", "get", sim.target(), "-o", out});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        const QList<QByteArray> err = Lines(r.err);
        QCOMPARE(err.size(), 1);
        // Compares only the beginning, so a row may stop before the end of the message. The prefix
        // with the target is part of the comparison: with several targets it is what tells the
        // user which sensor was meant.
        QVERIFY2(err[0].startsWith(("lcx-pilot: " + sim.target() + ": " + text).toLatin1()), err[0].constData());
        QVERIFY(!QFile::exists(out));

        // The version that is accepted at the edges of the range.
        if (simArgs.first() == "--fw-version") {
            // Row 399 is paired with 400 and row 410 with 409, so both ends of the accepted range
            // are tested from either side. The rows about foreign models have no such neighbour
            // and skip this.
            Sim edge({"--fw-version", simArgs.last() == "399" ? "400" : "409"});
            QCOMPARE(Pilot({"identify", edge.target()}).code, 0);
        }
    }

    // Three ways to get no sensor: nobody listens on the port, the device file does not exist, and
    // a connection that opens but stays without an answer. All must end with exit code 1 and a
    // line that starts with the target as it was typed.
    void linkFailuresNameTargetAndReason()
    {
        RefusedPort refused;
        QVERIFY(refused.port() > 0);
        const QString closed = QString("tcp:127.0.0.1:%1").arg(refused.port());
        Run r = Pilot({"identify", closed});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(Lines(r.err).size(), 1);
        // Compared up to the word "port" only; the rest of the line is left open.
        QVERIFY2(r.err.startsWith(("lcx-pilot: " + closed + ": cannot connect to 127.0.0.1 port").toLatin1()), r.err);

        r = Pilot({"identify", "serial:" + Path("no-such-tty")});
        QCOMPARE(r.code, 1);
        // The path appears twice, once within the target and once as the device that was not
        // found.
        QCOMPARE(QString(r.err).trimmed(), "lcx-pilot: serial:" + Path("no-such-tty") + ": no such device: " + Path("no-such-tty"));

        // Order 5 stays unanswered while the connection itself succeeds, so this message has to
        // differ from the one for a failed connection.
        Sim silent({"--fault", "order=5,kind=noreply"});
        r = Pilot({"identify", silent.target()});
        QCOMPARE(r.code, 1);
        QCOMPARE(QString(r.err).trimmed(),
                 "lcx-pilot: " + silent.target() + ": the sensor does not answer: read error - not sync byte 0x55!");
    }

    void usageErrorsTouchNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        // A placeholder, because the rows are built before the simulator runs and its port is not
        // known yet. The test puts the real target in its place.
        const QString t = "TARGET";
        QTest::newRow("no command") << QStringList{} << "Usage:";
        QTest::newRow("unknown command") << QStringList{"flash", t} << "lcx-pilot: unknown command 'flash'";
        QTest::newRow("no target") << QStringList{"identify"} << "lcx-pilot: identify needs a TARGET";
        QTest::newRow("udp") << QStringList{"identify", "udp:1.2.3.4"} << "lcx-pilot: unknown target 'udp:1.2.3.4'";
        QTest::newRow("tcp no host") << QStringList{"identify", "tcp:"} << "lcx-pilot: target tcp:: no host";
        QTest::newRow("tcp bad port") << QStringList{"identify", "tcp:h:70000"} << "lcx-pilot: target tcp:h:70000: the port";
        QTest::newRow("COM0") << QStringList{"identify", "serial:COM0"} << "lcx-pilot: target serial:COM0: COM ports";
        QTest::newRow("baud") << QStringList{"identify", "serial:COM1@1234"} << "lcx-pilot: target serial:COM1@1234: the baud";
        QTest::newRow("twice") << QStringList{"identify", t, t} << "lcx-pilot: target";
        QTest::newRow("no -o") << QStringList{"params", "get", t} << "lcx-pilot: params get needs -o FILE";
        QTest::newRow("no file") << QStringList{"params", "set", t} << "lcx-pilot: params set needs a TARGET and a FILE";
        QTest::newRow("memory") << QStringList{"params", "get", t, "--from", "flash", "-o", "x.ini"}
                                << "lcx-pilot: --from takes ram or eeprom";
        QTest::newRow("option") << QStringList{"identify", t, "--force"} << "lcx-pilot: unknown option '--force'";
        QTest::newRow("samples") << QStringList{"record", t, "--samples", "0", "--interval", "1", "-o", "r.dat"}
                                 << "lcx-pilot: --samples takes 1 to 32000";
        QTest::newRow("interval") << QStringList{"record", t, "--samples", "5", "-o", "r.dat"}
                                  << "lcx-pilot: record needs --samples N and --interval SECONDS";
        QTest::newRow("fleet file") << QStringList{"params", "get", t, "tcp:127.0.0.1:1", "-o", "x.ini"}
                                    << "lcx-pilot: with several targets, -o needs {target} or {serial}";
        QTest::newRow("report stdout") << QStringList{"report", t, "-o", "-"} << "lcx-pilot: report writes a file";
        QTest::newRow("report samples") << QStringList{"report", t, "--samples", "0", "-o", "x.ini"}
                                        << "lcx-pilot: --samples takes 1 to 32000";
        // 128 characters, one more than allowed.
        QTest::newRow("report field") << QStringList{"report", t, "--site", QString(128, 'x'), "-o", "x.ini"}
                                      << "lcx-pilot: --site takes at most 127 characters";
        QTest::newRow("json stdout") << QStringList{"video", t, "-o", "-", "--json"} << "lcx-pilot: -o - puts the data";
    }
    // A wrong command line has to be found before anything is opened: exit code 2, the reason
    // first on standard error, no output file and no byte to the sensor, which the simulator's log
    // shows.
    void usageErrorsTouchNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const QString log = Path("usage.log");
        QFile::remove(log);
        Sim sim({"--log", log});
        QVERIFY(sim.ok());
        // Only the arguments are changed. The word TARGET in some expected reasons is the tool's
        // own wording and must stay.
        args.replaceInStrings("TARGET", sim.target());
        // The rows name their output files without a directory. Running in the temporary directory
        // makes x.ini and r.dat appear, if at all, where the check below looks for them.
        Run r = Pilot(args, 60000, dir_.path());
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith(reason.toLatin1()), r.err.constData());
        QVERIFY(!QFile::exists(Path("x.ini")) && !QFile::exists(Path("r.dat")));
        // The simulator marks what it receives with RX in its log, so even a mere connection
        // dialogue before the usage error would be noticed.
        QVERIFY2(!ReadAll(log).contains(" RX "), "the sensor was contacted");
    }

    void helpOnEveryLevel()
    {
        Run r = Pilot({"--help"});
        QCOMPARE(r.code, 0);
        // The names serve twice: the general help must list them behind two blanks, and split at
        // the blank they become the arguments, so "params get" is passed as two words followed by
        // --help.
        for (const char *c : {"identify", "params get", "params set", "params diff", "record", "hwinfo", "video", "report"}) {
            QVERIFY2(r.out.contains(QByteArray("  ") + c), c);
            QStringList args = QString(c).split(' ');
            args << "--help";
            Run h = Pilot(args);
            QCOMPARE(h.code, 0);
            QVERIFY(h.out.startsWith(QByteArray("Usage: lcx-pilot ") + c));
            QVERIFY(h.out.contains("Example"));
        }
    }

    // Random sets over the whole ranges, written by params set and read back
    // by params get, each compared with the file as written here.
    void paramsSetGetRoundTrip_data() { AddLinks(); }
    void paramsSetGetRoundTrip()
    {
        QFETCH(QString, link);
        auto sim = StartSim(link);
        QVERIFY(sim->ok());
        const QString target = TargetOf(*sim);
        // Fixed seeds make a failure repeatable, and as they differ, the two links are tried with
        // different sets.
        QRandomGenerator rng(link == "tcp" ? 16 : 61);
        // Three rounds with two memories make six random sets per link. RAM and EEPROM take turns
        // on the same simulator, so a set written to the wrong memory shows up as a mismatch when
        // the other is read back.
        for (int round = 0; round < 3; round++) {
            for (const char *memory : {"ram", "eeprom"}) {
                ParaValues set = RandomSet(rng);
                // In RS-232-Mode 1 to 3 the sensor sends measured values on the serial
                // line by itself, which the request/reply dialogue cannot share.
                if (link == "pty" && QString(memory) == "ram")
                    for (auto &kv : set)
                        if (kv.first == "RS-232-Mode") kv.second = 0;
                const QString in = Path("in.ini"), out = Path("out.ini");
                QVERIFY(WriteAll(in, ParaFileText(set)));
                // Without this, a get that wrote nothing could pass with the file of the round
                // before.
                QFile::remove(out);
                Run r = Pilot({"params", "set", target, "--to", memory, in});
                QVERIFY2(r.code == 0, r.err.constData());
                QVERIFY(r.out.contains("read back and verified"));
                r = Pilot({"params", "get", target, "--from", memory, "-o", out});
                QVERIFY2(r.code == 0, r.err.constData());
                const QMap<QString, long> got = ParseParaFile(ReadAll(out));
                // The loop below looks only at keys that were written, so a surplus key in the
                // file would escape it; the count catches that.
                QCOMPARE(got.size(), int(std::size(kKeys)));
                // The default of -1 lies below every range in the table, so a missing key cannot
                // pass for a value of 0.
                for (const auto &kv : set) QCOMPARE(got.value(kv.first, -1), kv.second);
                // The file the tool writes is the one given, key for key, in the same order.
                QCOMPARE(ReadAll(out), ParaFileText(set));
            }
        }
    }

    // Edits one to five randomly chosen fields in a copy of the sensor's own set and expects
    // exactly these back from the comparison. The sensor is only read here, so the values fetched
    // at the start stay valid for all rounds.
    void diffNamesExactlyTheEditedFields()
    {
        Sim sim({});
        QVERIFY(sim.ok());
        const QString base = Path("base.ini");
        QCOMPARE(Pilot({"params", "get", sim.target(), "--from", "eeprom", "-o", base}).code, 0);
        const QMap<QString, long> orig = ParseParaFile(ReadAll(base));
        QCOMPARE(orig.size(), int(std::size(kKeys)));

        Run r = Pilot({"params", "diff", sim.target(), base, "--from", "eeprom", "--json"});
        // The exit code tells the result, as with the usual diff tools: 0 for equal, 1 for
        // different.
        QCOMPARE(r.code, 0);
        QCOMPARE(Json(r.out)["equal"].toBool(), true);

        QRandomGenerator rng(1616);
        for (int round = 0; round < 6; round++) {
            ParaValues edited;
            QMap<QString, long> changed;
            // bounded(5) gives 0 to 4, so between one and five fields are changed.
            const int n = 1 + int(rng.bounded(5));
            // A set, so that a number drawn twice counts once; the loop goes on until n different
            // fields are chosen.
            QSet<int> picks;
            while (picks.size() < n) picks.insert(int(rng.bounded(int(std::size(kKeys)))));
            for (int i = 0; i < int(std::size(kKeys)); i++) {
                const KeyRange &k = kKeys[i];
                long v = orig.value(k.key);
                if (picks.contains(i)) {
                    // Draws again while the value equals the sensor's, since such a field would
                    // count as edited but rightly not be reported. The loop ends because each
                    // range holds more than one value.
                    do v = long(rng.bounded(qint64(k.lo), qint64(k.hi) + 1));
                    while (v == orig.value(k.key));
                    changed[k.key] = v;
                }
                // Unchanged fields are written as well. The file stays complete, and a difference
                // can only come from the edit.
                edited.append({k.key, v});
            }
            const QString file = Path("edited.ini");
            QVERIFY(WriteAll(file, ParaFileText(edited)));
            r = Pilot({"params", "diff", sim.target(), file, "--from", "eeprom", "--json"});
            QCOMPARE(r.code, 1);
            const QJsonObject j = Json(r.out);
            QCOMPARE(j["equal"].toBool(), false);
            QMap<QString, long> reported;
            for (const QJsonValue &d : j["differences"].toArray()) {
                const QJsonObject o = d.toObject();
                // JSON numbers are read as double, which holds whole numbers of this size exactly,
                // um-Slope at 2147483647 included.
                reported[o["field"].toString()] = long(o["file"].toDouble());
                QCOMPARE(long(o["sensor"].toDouble()), orig.value(o["field"].toString()));
            }
            // Comparing the maps as a whole finds both a change that was not reported and a field
            // reported without one.
            QCOMPARE(reported, changed);

            // The same for people: one line per field, nothing else differs.
            r = Pilot({"params", "diff", sim.target(), file, "--from", "eeprom"});
            QCOMPARE(r.code, 1);
            // One heading line plus one per changed field: three edited fields make four lines.
            QCOMPARE(Lines(r.out).size(), 1 + changed.size());
        }
    }

    void dryRunPrintsAndWritesNothing()
    {
        const QString log = Path("dry.log");
        QFile::remove(log);
        Sim sim({"--log", log});
        const QString base = Path("dry-base.ini");
        QCOMPARE(Pilot({"params", "get", sim.target(), "-o", base}).code, 0);
        QByteArray text = ReadAll(base);
        // The CR LF on both sides pins the match to the whole line with the simulator's default
        // value. Should a default change, nothing is replaced and the count of 2 fields further
        // down fails.
        text.replace("\r\nPower = 1000\r\n", "\r\nPower = 321\r\n");
        text.replace("\r\nAverage = 1\r\n", "\r\nAverage = 16\r\n");
        const QString file = Path("dry.ini");
        QVERIFY(WriteAll(file, text));
        Run r = Pilot({"params", "set", sim.target(), "--to", "ram", "--dry-run", file});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("dry run: 2 fields of the RAM set would change:"), r.out.constData());
        QVERIFY(r.out.contains("Power") && r.out.contains("Average"));
        // Order 1 writes the RAM set: never sent.
        QVERIFY(!ReadAll(log).contains(" RX frame 55 01 "));
        // Exit code 1 means the sensor still differs from the file, so the dry run has changed
        // nothing. It backs up the look into the log from the sensor's side.
        QCOMPARE(Pilot({"params", "diff", sim.target(), file}).code, 1);
    }

    // A write that fails says what the sensor holds afterwards.
    void setFailurePartwaySaysWhatTheSensorHolds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("holds");
        // Order 1 is carried out and only its answer is missing, so the sensor holds the new set
        // although the tool sees a failure. In the refused row the old set remains.
        QTest::newRow("carried out, no reply") << "order=1,kind=noreply" << "the RAM now holds the new set";
        QTest::newRow("refused") << "order=1,kind=error,word=3" << "the RAM now holds the old set, unchanged";
        // The sensor closes the conversation: the tool opens it again to read back.
        QTest::newRow("reply cut off") << "order=1,kind=close" << "the RAM now holds the new set";
    }
    void setFailurePartwaySaysWhatTheSensorHolds()
    {
        QFETCH(QString, fault);
        QFETCH(QString, holds);
        Sim sim({"--fault", fault});
        const QString base = Path("f-base.ini");
        // The fault applies to order 1 only, which reading does not need, so this get and the one
        // after the failure work normally.
        QCOMPARE(Pilot({"params", "get", sim.target(), "-o", base}).code, 0);
        QByteArray text = ReadAll(base);
        // Puts a 7 in front of the present digits: 500 would become 7500. The new value therefore
        // differs from the old without the test knowing the default.
        text.replace("\r\nTeach-Value = ", "\r\nTeach-Value = 7");
        const QString file = Path("f.ini");
        QVERIFY(WriteAll(file, text));
        // No --to is given, and the expected message names the RAM: that is where a set goes by
        // default.
        Run r = Pilot({"params", "set", sim.target(), file});
        QCOMPARE(r.code, 1);
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.startsWith(("lcx-pilot: " + sim.target() + ": writing to RAM failed").toLatin1()), r.err);
        QVERIFY2(r.err.contains(holds.toLatin1()), r.err.constData());

        // What the message claims is what the sensor holds.
        const QString after = Path("f-after.ini");
        QCOMPARE(Pilot({"params", "get", sim.target(), "-o", after}).code, 0);
        const long teach = ParseParaFile(ReadAll(after)).value("Teach-Value");
        // The row's own text decides which file the sensor is compared with. The refused row ends
        // with "unchanged" and so takes the other branch; a new row must keep to one of these two
        // endings.
        if (holds.endsWith("the new set"))
            QCOMPARE(teach, ParseParaFile(text).value("Teach-Value"));
        else
            QCOMPARE(teach, ParseParaFile(ReadAll(base)).value("Teach-Value"));
    }

    void notAParameterFileTouchesNoSensor_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("other section") << QByteArray("[CONNECTION]\r\nCOMM TYPE = 1\r\n") << "is not a parameter file";
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the escape before it. The length of 10 is passed explicitly since the text
        // contains zero bytes, at which it would be cut short.
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << "is not a parameter file";
        QTest::newRow("empty") << QByteArray() << "is not a parameter file";
        // The dash is no content but a mark for the test, which then creates no file.
        QTest::newRow("missing") << QByteArray("-") << "cannot read";
    }
    void notAParameterFileTouchesNoSensor()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString file = Path("notpara.ini");
        QFile::remove(file);
        if (content != "-") QVERIFY(WriteAll(file, content));
        const QString log = Path("np.log");
        QFile::remove(log);
        Sim sim({"--log", log});
        // Both commands that read a parameter file must check it before they talk to the sensor.
        // The log is looked at after the two runs and covers both.
        for (const QStringList &cmd : {QStringList{"params", "set", sim.target(), file},
                                       QStringList{"params", "diff", sim.target(), file}}) {
            Run r = Pilot(cmd);
            QCOMPARE(r.code, 1);
            QCOMPARE(Lines(r.err).size(), 1);
            QVERIFY2(r.err.startsWith(("lcx-pilot: " + sim.target() + ": ").toLatin1()) && r.err.contains(reason.toLatin1()),
                     r.err.constData());
        }
        QVERIFY(!ReadAll(log).contains(" RX "));
    }

    void recordWritesTheRecorderFile_data() { AddLinks(); }
    void recordWritesTheRecorderFile()
    {
        QFETCH(QString, link);
        auto sim = StartSim(link);
        const QString target = TargetOf(*sim);
        const QString file = Path("rec.dat");
        // The longer old text has to vanish completely. Had the tool appended to it, the line
        // count and the first line would be wrong.
        QVERIFY(WriteAll(file, "an older recording\r\n"));
        Run r = Pilot({"record", target, "--samples", "5", "--interval", "0.1", "-o", file, "--json"});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(Json(r.out)["samples"].toInt(), 5);
        const QList<QByteArray> lines = ReadAll(file).split('\n');
        // Eight header lines, five samples and the empty piece behind the last line end make 14.
        QCOMPARE(lines.size(), 8 + 5 + 1);
        QVERIFY(lines[0].startsWith("DATE:\t"));
        QCOMPARE(lines[2], QByteArray("TIME-INCREMENT[s]:\t0.100000\r"));
        QCOMPARE(lines[3], QByteArray("NUMBER OF SAMPLES:\t5\r"));
        // A single byte B5 for the micro sign, not UTF-8. The CR is still there because the text
        // was split at LF only.
        QCOMPARE(lines[4], QByteArray("SLOPE-VALUE [\xb5m/pixel]:\t125.000000\r"));
        QCOMPARE(lines[7], QByteArray("TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r"));
        // Time of day, four whole numbers and the value in millimetres with exactly six decimals,
        // separated by tabs.
        const QRegularExpression sample("^\\d\\d:\\d\\d:\\d\\d\\t\\d+\\t\\d+\\t\\d+\\t\\d+\\t\\d+\\.\\d{6}\\r$");
        for (int i = 8; i < 13; i++) QVERIFY2(sample.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i]);
        QCOMPARE(lines[13], QByteArray());

        // To standard output: the same lines.
        r = Pilot({"record", target, "--samples", "3", "--interval", "0", "-o", "-"});
        QCOMPARE(r.code, 0);
        // With -o - the output consists of the data alone: eight header lines and three samples,
        // 11 line ends.
        QCOMPARE(r.out.count("\r\n"), 8 + 3);
    }

    void recordEndsCleanlyOnInterrupt()
    {
        Sim sim({});
        const QString file = Path("rec-int.dat");
        QFile::remove(file);
        // Started by hand and not through Pilot(), which returns only after the process has ended,
        // while this case has to act in the middle of the run.
        QProcess p;
        p.setProcessEnvironment(Headless());
        // 32000 samples at 0.05 s would take about 27 minutes. The waits below are far shorter, so
        // a timely end can only come from the interrupt.
        p.start(PilotBin(), {"record", sim.target(), "--samples", "32000", "--interval", "0.05", "-o", file, "--json"});
        QVERIFY(p.waitForStarted());
        // Waits until the header and three samples are in the file. This also shows that samples
        // are written as they come, and the signal cannot hit the tool before it records.
        QVERIFY(WaitFor([&] { return ReadAll(file).count("\r\n") >= 8 + 3; }, 30000));
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        // A process ended by the signal itself would be reported as a crash, so a normal exit
        // means that the tool handled it and closed its file.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QJsonObject j = Json(p.readAllStandardOutput());
        QCOMPARE(j["end"].toString(), QString("stopped"));
        const QByteArray text = ReadAll(file);
        QVERIFY(text.endsWith("\r\n"));
        // The number of samples the tool reports must match the lines in the file, whatever moment
        // the signal hit.
        QCOMPARE(text.count("\r\n"), 8 + j["samples"].toInt());
    }

    void recordKeepsSamplesWhenTheSensorStops()
    {
        // Every fourth order 8 stays unanswered. Three samples arrive, the fourth fails, and the
        // file keeps header plus three, 11 lines.
        Sim sim({"--fault", "order=8,kind=noreply,mode=every:4"});
        const QString file = Path("rec-stop.dat");
        Run r = Pilot({"record", sim.target(), "--samples", "10", "--interval", "0", "-o", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.contains("after 3 of 10 samples"), r.err.constData());
        const QByteArray text = ReadAll(file);
        QCOMPARE(text.count("\r\n"), 8 + 3);
        QVERIFY(text.endsWith("\r\n"));
    }

    // The device unplugged or the server gone mid-run: exit 1 with what the
    // link said, the samples taken kept; before, it ended as a stop, exit 0.
    void recordFailsWhenTheLinkGoes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("said");
        QTest::newRow("tcp") << "tcp" << "SERVER HAS CLOSED CONNECTION!";
        QTest::newRow("pty") << "pty" << "SENSOR DISCONNECTED!";
    }
    void recordFailsWhenTheLinkGoes()
    {
        QFETCH(QString, link);
        QFETCH(QString, said);
        auto sim = StartSim(link);
        QVERIFY(sim->ok());
        const QString file = Path("rec-lost-" + link + ".dat");
        QFile::remove(file);
        QProcess p;
        p.setProcessEnvironment(Headless());
        p.start(PilotBin(), {"record", TargetOf(*sim), "--samples", "32000", "--interval", "0.05", "-o", file, "--json"});
        QVERIFY(p.waitForStarted());
        QVERIFY(WaitFor([&] { return ReadAll(file).count("\r\n") >= 8 + 3; }, 30000));
        // Destroying the object terminates the simulator, which closes the TCP connection or takes
        // the terminal away. The target was taken from it before, when the tool was started.
        sim.reset();
        QVERIFY(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // An interrupt ends with 0 and "stopped"; a lost link must end with 1 and "link lost", so
        // that a script can tell an incomplete recording from one ended on purpose.
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("the link went away (" + said.toLatin1() + ")"), err.constData());
        const QJsonObject j = Json(p.readAllStandardOutput());
        QCOMPARE(j["end"].toString(), QString("link lost"));
        const QByteArray text = ReadAll(file);
        QVERIFY(text.endsWith("\r\n"));
        QCOMPARE(text.count("\r\n"), 8 + j["samples"].toInt());
        // Message, JSON object and file have to agree on the number of samples, which depends on
        // timing and is therefore taken from the output.
        QVERIFY2(err.contains(QByteArray("after ") + QByteArray::number(j["samples"].toInt()) + " of 32000 samples"),
                 err.constData());
    }

    void recordRefusesSensorModesItCannotRecord()
    {
        Sim sim({});
        const QString base = Path("m-base.ini"), file = Path("m2.ini"), rec = Path("m.dat");
        QCOMPARE(Pilot({"params", "get", sim.target(), "-o", base}).code, 0);
        QByteArray text = ReadAll(base);
        // Puts the sensor into a mode in which it sends values by itself. The record below must
        // refuse before it creates its file.
        text.replace("\r\nRS-232-Mode = 0\r\n", "\r\nRS-232-Mode = 2\r\n");
        QVERIFY(WriteAll(file, text));
        QCOMPARE(Pilot({"params", "set", sim.target(), file}).code, 0);
        QFile::remove(rec);
        Run r = Pilot({"record", sim.target(), "--samples", "3", "--interval", "0", "-o", rec});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("RS-232-Mode is 2"));
        QVERIFY(!QFile::exists(rec));
    }

    void hwinfoFileAndServiceCode()
    {
        Sim sim({"--service-code", "777"});
        const QString file = Path("hw.ini");
        // An old file in place shows whether a refused request leaves it alone.
        QVERIFY(WriteAll(file, "old"));
        // The window program's default code is not this sensor's: no file is touched.
        Run r = Pilot({"hwinfo", sim.target(), "-o", file});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Transmission error [GENERATE HW-INFO-FILE]! (service code 19523)"), r.err.constData());
        QCOMPARE(ReadAll(file), QByteArray("old"));

        // The same request with the sensor's own code now replaces the old file.
        r = Pilot({"hwinfo", sim.target(), "-o", file, "--service-code", "777"});
        QVERIFY2(r.code == 0, r.err.constData());
        const QByteArray text = ReadAll(file);
        QVERIFY(text.startsWith("[GENERAL INFO]\r\nFILE TYPE:     = \"Hardware Initial File\"\r\n"));
        QVERIFY(text.contains(QByteArray("FIRMWARE VERSION: = \"") + kFirmware + "\"\r\n"));
        QVERIFY(text.contains("\r\n[HARDWARE INFO]\r\nDATA Line0001 = \""));
        QVERIFY(text.contains("\r\n[PARA]\r\nPower = "));
        QVERIFY(text.contains("\r\n[CALIBDATA]\r\nHW-TYPE: = 472917\r\nSER-NO: = 1234\r\n"));
    }

    void videoCsv_data() { AddLinks(); }
    void videoCsv()
    {
        QFETCH(QString, link);
        auto sim = StartSim(link);
        const QString file = Path("video.csv");
        Run r = Pilot({"video", TargetOf(*sim), "-o", file});
        QVERIFY2(r.code == 0, r.err.constData());
        const QList<QByteArray> lines = ReadAll(file).split('\n');
        // One heading, 256 points and the empty piece behind the last line end make 258.
        QCOMPARE(lines.size(), 1 + 256 + 1);
        QCOMPARE(lines[0], QByteArray("pixel,video,threshold\r"));
        for (int i = 0; i < 256; i++) {
            const QList<QByteArray> f = lines[1 + i].trimmed().split(',');
            QCOMPARE(f.size(), 3);
            QCOMPARE(f[0].toInt(), 4 * i);  // 1024 pixels, every fourth
            QVERIFY(f[1].toInt() >= 0 && f[1].toInt() <= 1024);
            // Integer arithmetic cuts 409.6 down to 409, the value expected in each row.
            QCOMPARE(f[2].toInt(), 1024 * 40 / 100);  // FIXED line at 40 % of the full scale
        }
    }

    // The commissioning report with no display at all: read back with
    // pdftotext it names the simulator's sensor and every parameter; the
    // remembered free fields are used unless an option overrides one, and
    // stay as they were. The statistics of a still scene: every sample the
    // same, in millimetres at the simulator's 125 um/pixel.
    void reportPdfHeadless()
    {
        // A copy of the tool with its own settings directory (its program directory).
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString tool = home.filePath("lcx-pilot");
        QVERIFY(QFile::copy(PilotBin(), tool));
        QVERIFY(QFile::copy(QFileInfo(PilotBin()).dir().filePath("Q-VOR-LCX-PilotV40.uir"),
                            home.filePath("Q-VOR-LCX-PilotV40.uir")));
        // The customer is overridden on the command line while site and engineer must come from
        // here. The file is compared byte for byte afterwards, so an override must not be saved.
        const QByteArray remembered = "[REPORT]\r\nCUSTOMER = \"Remembered Customer\"\r\nSITE = \"Hall 3 North\"\r\n"
                                      "ENGINEER = \"J. Remembered\"\r\n";
        QVERIFY(WriteAll(home.filePath("LCX-Report.ini"), remembered));

        Sim sim({"--serial", "4321", "--still"});
        QVERIFY(sim.ok());
        const QString pdf = Path("report-{serial}.pdf");
        Run r = Pilot({"report", sim.target(), "-o", pdf, "--samples", "50", "--customer", "Kunde M\u00fcller", "--json"},
                      60000, {}, tool);
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(r.err, QByteArray());  // not even a note of Qt's
        QCOMPARE(Lines(r.out).size(), 1);
        const QJsonObject j = Json(r.out);
        QCOMPARE(j["ok"].toBool(), true);
        QCOMPARE(j["serial_number"].toInt(), 4321);
        const QString file = Path("report-4321.pdf");
        QCOMPARE(j["file"].toString(), file);
        QCOMPARE(j["customer"].toString(), QString("Kunde M\u00fcller"));
        QCOMPARE(j["site"].toString(), QString("Hall 3 North"));
        QCOMPARE(j["engineer"].toString(), QString("J. Remembered"));
        QVERIFY(j["samples"].isDouble());
        QCOMPARE(j["samples"].toInt(), 50);
        const QJsonObject px = j["pixel"].toObject(), mm = j["mm"].toObject();
        for (const char *k : {"mean", "stddev", "min", "max"}) QVERIFY2(px[k].isDouble() && mm[k].isDouble(), k);
        QVERIFY(j["scans_per_second"].isDouble() && j["scans_per_second"].toDouble() > 0);
        const double value = px["mean"].toDouble();
        // With a still scene all 50 samples are the same whole pixel number, so their mean has to
        // be whole too, equal to minimum and maximum, with a deviation of 0.
        QVERIFY(value >= 1 && value <= 1024 && value == std::floor(value));
        QCOMPARE(px["min"].toDouble(), value);
        QCOMPARE(px["max"].toDouble(), value);
        QCOMPARE(px["stddev"].toDouble(), 0.0);
        // 125 µm are 0.125 mm: pixel 512 would give 64 mm.
        QCOMPARE(mm["mean"].toDouble(), value * 0.125);
        QCOMPARE(j["differing_parameters"].toArray().size(), 0);
        QCOMPARE(ReadAll(home.filePath("LCX-Report.ini")), remembered);

        QVERIFY(ReadAll(file).startsWith("%PDF-"));
        QProcess text;
        // Needs pdftotext on the machine; without it the wait fails and with it the case. The
        // option -layout keeps a name and its value on one line, which the patterns below rely on.
        text.start("pdftotext", {"-layout", file, "-"});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString t = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(QRegularExpression("Serial number +4321").match(t).hasMatch(), qPrintable(t));
        QVERIFY(QRegularExpression("Model +Q-VOR-LCX").match(t).hasMatch());
        QVERIFY(t.contains(QString("Firmware ")) && t.contains(QString(kFirmware)));
        QVERIFY(QRegularExpression("Pixel count +1024").match(t).hasMatch());
        QVERIFY(t.contains("Kunde M\u00fcller") && t.contains("Hall 3 North") && t.contains("J. Remembered"));
        QVERIFY(QRegularExpression(QString("Samples +50 in")).match(t).hasMatch());
        // Every parameter with its key, both values, and the text of its list.
        for (const KeyRange &k : kKeys)
            QVERIFY2(QRegularExpression(QString("\\b%1\\s").arg(QRegularExpression::escape(k.key))).match(t).hasMatch(), k.key);
        // The value with its list text is expected twice in the row, once per column. The brackets
        // are escaped because they belong to the text.
        QVERIFY(QRegularExpression("RS-232-Mode +0 \\(STATIC\\(REC\\)\\) +0 \\(STATIC\\(REC\\)\\)").match(t).hasMatch());

        // Without the options, the remembered fields.
        r = Pilot({"report", sim.target(), "-o", Path("plain.pdf"), "--samples", "5"}, 60000, {}, tool);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.out.startsWith(("commissioning report of serial number 4321 saved to " + Path("plain.pdf")).toUtf8()),
                 r.out.constData());
        text.start("pdftotext", {"-layout", Path("plain.pdf"), "-"});
        QVERIFY(text.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("Remembered Customer"));
    }

    // A target that cannot be reached: one error line, exit 1, the old
    // report stays; several targets: a report each and the summary line.
    void reportFailureAndFleet()
    {
        RefusedPort refused;
        QVERIFY(refused.port() > 0);
        const QString closed = QString("tcp:127.0.0.1:%1").arg(refused.port());
        const QString old = Path("old-report.pdf");
        QVERIFY(WriteAll(old, "old"));
        Run r = Pilot({"report", closed, "-o", old});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.startsWith(("lcx-pilot: " + closed + ": cannot connect to 127.0.0.1").toLatin1()), r.err.constData());
        QCOMPARE(ReadAll(old), QByteArray("old"));

        Sim a({"--serial", "501"}), b({"--serial", "502"});
        QVERIFY(a.ok() && b.ok());
        // A display that names no server (an SSH login without its X forwarding).
        if (!QFile::exists("/tmp/.X11-unix/X87")) {
            // Headless() takes both variables out, so they are set again here with names behind
            // which no server runs. The report must still be made, and the check above skips this
            // part where display 87 happens to exist.
            r = Pilot({"report", a.target(), "--samples", "5", "-o", Path("stale.pdf")}, 60000, {}, {},
                      {"DISPLAY=:87", "WAYLAND_DISPLAY=wayland-87"});
            QVERIFY2(r.code == 0, r.err.constData());
            QVERIFY(ReadAll(Path("stale.pdf")).startsWith("%PDF-"));
        }

        // The unreachable target stands between the two good ones, so the report of sensor 502
        // shows that a failure does not stop those after it.
        r = Pilot({"report", a.target(), closed, b.target(), "--samples", "10", "-o", Path("fleet-{serial}.pdf")});
        QCOMPARE(r.code, 1);
        const QList<QByteArray> out = Lines(r.out);
        QCOMPARE(out.last(), ("lcx-pilot report: 3 targets, 2 succeeded, 1 failed (" + closed + ")").toLatin1());
        QVERIFY2(r.out.contains((a.target() + ": commissioning report of serial number 501 saved to " +
                                 Path("fleet-501.pdf")).toUtf8()), r.out.constData());
        QVERIFY(ReadAll(Path("fleet-501.pdf")).startsWith("%PDF-"));
        QVERIFY(ReadAll(Path("fleet-502.pdf")).startsWith("%PDF-"));
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY(r.err.startsWith(("lcx-pilot: " + closed + ": cannot connect").toLatin1()));
    }

    // A sensor that stops answering halfway: one line, exit 1, and the file
    // that was there is left as it was.
    void failuresLeaveTheOldFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("video") << QStringList{"video"} << "order=9,kind=datacrc" << "cannot read the video signal";
        QTest::newRow("params get") << QStringList{"params", "get", "--from", "eeprom"} << "order=4,kind=noreply"
                                    << "cannot read the parameter set from EEPROM";
        // Four answers to order 8 arrive before the fifth is missing, so the failure comes in the
        // middle of taking the 20 samples.
        QTest::newRow("report") << QStringList{"report", "--samples", "20"} << "order=8,kind=noreply,mode=every:5"
                                << "cannot read the report data";
        QTest::newRow("hwinfo") << QStringList{"hwinfo"} << "order=194,kind=close,keep=100"
                                << "Transmission error [GENERATE HW-INFO-FILE]!";
    }
    void failuresLeaveTheOldFile()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        Sim sim({"--fault", fault});
        const QString file = Path("old.out");
        QVERIFY(WriteAll(file, "old"));
        Run r = Pilot(command + QStringList{sim.target(), "-o", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.startsWith(("lcx-pilot: " + sim.target() + ": " + reason).toLatin1()), r.err.constData());
        QCOMPARE(ReadAll(file), QByteArray("old"));
        // The pattern also finds names with something behind old.out, hidden ones included: a
        // half-written temporary file must not stay either.
        QCOMPARE(QDir(dir_.path()).entryList({"old.out*"}, QDir::Files | QDir::Hidden), QStringList{"old.out"});
    }

    // Ten sensors, two of which fail: eight labelled results, two errors
    // naming their targets, one summary line, exit 1.
    void fleetOfTenWithTwoFailing()
    {
        // Held by pointer, as Sim contains a QProcess and can be neither copied nor moved. The
        // vector keeps all simulators running until the case ends.
        std::vector<std::unique_ptr<Sim>> sims;
        QStringList targets;
        for (int i = 0; i < 9; i++) {
            QStringList args{"--serial", QString::number(100 + i)};
            if (i == 4) args << "--firmware" << "KELVARO V2.1.0 01.01.2020";
            sims.push_back(std::make_unique<Sim>(args));
            QVERIFY(sims.back()->ok());
            targets << sims.back()->target();
        }
        RefusedPort refused;
        QVERIFY(refused.port() > 0);
        const QString closed = QString("tcp:127.0.0.1:%1").arg(refused.port());
        // The tenth target goes in at place 7 and moves the last two simulators to 8 and 9. The
        // one refused for its model stays at 4.
        targets.insert(7, closed);
        const QString kelvaro = targets[4];

        Run r = Pilot(QStringList{"identify"} + targets);
        QCOMPARE(r.code, 1);
        const QList<QByteArray> out = Lines(r.out);
        // Eight good sensors with 11 lines each and the summary make 89 lines; failed targets add
        // none here.
        QCOMPARE(out.size(), 8 * 11 + 1);
        QCOMPARE(out.last(), ("lcx-pilot identify: 10 targets, 8 succeeded, 2 failed (" + kelvaro + " " + closed + ")").toLatin1());
        int serials = 0;
        for (int i = 0; i < 10; i++) {
            if (targets[i] == kelvaro || targets[i] == closed) continue;
            // Behind the inserted target the serial numbers lag by one: place 6 has 106, place 8
            // has 107.
            const QString serial = QString::number(100 + (i < 7 ? i : i - 1));
            QVERIFY2(r.out.contains((targets[i] + ": serial number     " + serial + "\n").toLatin1()), r.out.constData());
            serials++;
        }
        QCOMPARE(serials, 8);
        const QList<QByteArray> err = Lines(r.err);
        // The errors come in the order of the targets on the command line, which lets the next two
        // lines expect the refused model first.
        QCOMPARE(err.size(), 2);
        QVERIFY(err[0].startsWith(("lcx-pilot: " + kelvaro + ": refused").toLatin1()));
        QVERIFY(err[1].startsWith(("lcx-pilot: " + closed + ": cannot connect").toLatin1()));

        // For scripts: one object per target, then the summary.
        const QString pattern = Path("fleet-{serial}.ini");
        r = Pilot(QStringList{"params", "get", "--json", "-o", pattern} + targets);
        QCOMPARE(r.code, 1);
        const QList<QByteArray> objs = Lines(r.out);
        // Unlike the plain output, JSON has an object for failed targets too: ten plus the
        // summary. They follow the order of the targets, so the loop can pair them by index.
        QCOMPARE(objs.size(), 11);
        int ok = 0;
        for (int i = 0; i < 10; i++) {
            const QJsonObject j = Json(objs[i]);
            QCOMPARE(j["target"].toString(), targets[i]);
            const bool good = targets[i] != kelvaro && targets[i] != closed;
            QCOMPARE(j["ok"].toBool(), good);
            if (good) {
                ok++;
                QVERIFY(QFile::exists(j["file"].toString()));
                // The name must carry the serial number of the sensor in the same object. A fixed
                // name would let the eight files overwrite one another.
                QVERIFY(j["file"].toString().endsWith(QString("fleet-%1.ini").arg(j["serial_number"].toInt())));
            } else {
                QVERIFY(!j["error"].toString().isEmpty());
            }
        }
        QCOMPARE(ok, 8);
        const QJsonObject s = Json(objs[10]);
        QCOMPARE(s["summary"].toBool(), true);
        QCOMPARE(s["succeeded"].toInt(), 8);
        QCOMPARE(s["failed"].toInt(), 2);
    }
};

// Creates a QCoreApplication, whose event processing the waits on processes use, but no graphical
// one: the test itself runs without a display too.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
