// lcx-pilot says only what the sensor said: against the simulator (its own
// process, over TCP) with the faults a sensor, a file or a user brings: a
// short parameter reply, a stored set out of range, file values that are not
// taken as written, input files that block or flood, a sensor that stores
// something else than it was sent, a firmware text with control characters,
// an interrupted write, targets at the edges of their syntax.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "cli_util.h"
#include "posix_util.h"
#include "refusedport.h"

using namespace clitest;
using posixtest::Posix;

namespace {

// key -> value of a parameter file, read without the program's code.
QMap<QString, long> ParseParaFile(const QByteArray &text)
{
    QMap<QString, long> m;
    for (const QByteArray &line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq >= 0) m[QString::fromLatin1(line.left(eq).trimmed())] = line.mid(eq + 1).trimmed().toLong();
    }
    return m;
}

// A field of the simulator's stored EEPROM (eeprom.bin: the 60-byte set first).
void PutField(QByteArray &eeprom, int offset, quint16 v)
{
    eeprom[offset] = char(v & 0xFF);
    eeprom[offset + 1] = char(v >> 8);
}

}  // namespace

class TstCliTrust : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path(const QString &name) { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // A parameter reply of 30 bytes is no parameter set: nothing is written,
    // saved or compared as if it were one.
    void shortParameterReplyIsNoSet()
    {
        const QString log = Path("short.log");
        Sim sim({"--param-length", "30", "--log", log});
        QVERIFY(sim.ok());
        const QString file = Path("average.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nAverage = 8\r\n"));
        Run r = Pilot({"params", "set", sim.target(), "--to", "eeprom", file, "--json"});
        QCOMPARE(r.code, 1);
        const QJsonObject j = Json(r.out);
        QCOMPARE(j["ok"].toBool(), false);
        QVERIFY2(j["error"].toString().contains("cannot read the parameter set from EEPROM: the reply holds 30 of its 60 "
                                                "bytes"), qPrintable(j["error"].toString()));
        QVERIFY2(!ReadAll(log).contains(" RX frame 55 03 "), "a set was written into the EEPROM");

        const QString saved = Path("short-saved.ini");
        r = Pilot({"params", "get", sim.target(), "-o", saved});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("the reply holds 30 of its 60 bytes"));
        QVERIFY(!QFile::exists(saved));

        r = Pilot({"params", "diff", sim.target(), file});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.out.contains("equals"));
        QVERIFY(r.err.contains("the reply holds 30 of its 60 bytes"));
    }

    // A sensor whose stored set is out of range (Power 1500, Eval-Mode 9):
    // every field written differently from what it holds is named with the
    // reason, in the dry run, the real run and --json; get and diff name the
    // repaired fields; diff does not call the repaired file equal.
    void sensorValuesOutOfRangeAreNamed()
    {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        {
            Sim first({"--state-dir", state.path()});  // writes the factory EEPROM
            QVERIFY(first.ok());
            QCOMPARE(Pilot({"identify", first.target()}).code, 0);
        }
        QByteArray eeprom = ReadAll(state.filePath("eeprom.bin"));
        QVERIFY(eeprom.size() >= 60);
        PutField(eeprom, 0, 1500);  // Power
        PutField(eeprom, 8, 9);     // Eval-Mode
        QVERIFY(WriteAll(state.filePath("eeprom.bin"), eeprom));
        Sim sim({"--state-dir", state.path()});  // RAM from EEPROM at power-up
        QVERIFY(sim.ok());

        const QString file = Path("teach.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nTeach-Value = 460\r\n"));
        Run r = Pilot({"params", "set", sim.target(), "--dry-run", file});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("dry run: 3 fields of the RAM set would change:"), r.out.constData());
        QVERIFY(r.out.contains("repaired: the sensor holds 1500, 1000 is written"));
        QVERIFY(r.out.contains("repaired: the sensor holds 9, 4 is written"));

        r = Pilot({"params", "set", sim.target(), "--dry-run", file, "--json"});
        QJsonObject j = Json(r.out);
        QMap<QString, QString> reasons;
        for (const QJsonValue &c : j["changes"].toArray()) reasons[c["field"].toString()] = c["reason"].toString();
        QCOMPARE(reasons.keys(), (QStringList{"Eval-Mode", "Power", "Teach-Value"}));
        QCOMPARE(reasons["Power"], QString("repaired: the sensor holds 1500, 1000 is written"));
        QCOMPARE(reasons["Teach-Value"], QString());
        QCOMPARE(j["repaired"].toArray().size(), 2);

        // get saves the window's repaired set and says which fields those are.
        const QString saved = Path("repaired.ini");
        r = Pilot({"params", "get", sim.target(), "-o", saved, "--json"});
        QCOMPARE(r.code, 0);
        j = Json(r.out);
        QStringList repaired;
        for (const QJsonValue &c : j["repaired"].toArray()) {
            repaired << c["field"].toString();
            QVERIFY(c["sensor"].toInt() != c["saved"].toInt());
        }
        QCOMPARE(repaired, (QStringList{"Power", "Eval-Mode"}));
        r = Pilot({"params", "get", sim.target(), "-o", saved});
        QVERIFY2(r.out.contains("2 fields of " + saved.toUtf8() + " hold repaired values"), r.out.constData());

        // diff compares with what the sensor holds.
        r = Pilot({"params", "diff", sim.target(), saved, "--json"});
        QCOMPARE(r.code, 1);
        j = Json(r.out);
        QCOMPARE(j["equal"].toBool(), false);
        QCOMPARE(j["differences"].toArray().size(), 2);
        QCOMPARE(j["repaired"].toArray().size(), 2);

        // The real run says the same and writes what it said.
        r = Pilot({"params", "set", sim.target(), file});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.out.contains("(3 fields of the RAM set changed), read back and verified"), r.out.constData());
        QVERIFY(r.out.contains("repaired: the sensor holds 1500, 1000 is written"));
        QCOMPARE(Pilot({"params", "diff", sim.target(), saved}).code, 1);  // Teach-Value now 460
        QCOMPARE(ParseParaFile(ReadAll(saved)).value("Power"), 1000L);
    }

    // Every value of a file that is not taken as written is listed, and
    // what is taken is what the list says.
    void fileValuesNotTakenAreListed()
    {
        Sim sim({});
        QVERIFY(sim.ok());
        const QString file = Path("odd.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nTeach-Value = 70000\r\nTrigger-Pixel = 66000\r\nAnalog-Zoom-Mode = -1\r\n"
                               "Power = 12abc\r\nAverage = 1e2\r\nFilter-Type = 0x10\r\nLower-Tolerance = \"704\"\r\n"
                               "Upper-Tolerance = 705 ; comment\r\nPowr = 5\r\nAverage = 4\r\nEval-End = 2000\r\n"
                               "Ext.Trigger-Mode = 3\r\nExt-Trigger-Mode = 4\r\n"
                               "[PARA]\r\nPolarity = 0\r\n"));
        Run r = Pilot({"params", "set", sim.target(), "--dry-run", file, "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject j = Json(r.out);
        QStringList kinds;
        for (const QJsonValue &n : j["file_notes"].toArray()) kinds << n["key"].toString() + ": " + n["kind"].toString();
        const QStringList expected = {
            "Teach-Value: cut",          "Trigger-Pixel: cut",        "Analog-Zoom-Mode: negative",
            "Power: not a number",       "Average: not a number",     "Filter-Type: not a number",
            "Lower-Tolerance: not a number", "Upper-Tolerance: not a number", "Powr: unknown key",
            "Average: duplicate",        "Ext.Trigger-Mode: overridden", "[PARA]: second section",
        };
        QCOMPARE(kinds, expected);
        // Eval-End 2000 is taken and then repaired to the pixel count.
        bool evalEnd = false;
        for (const QJsonValue &c : j["repaired"].toArray())
            if (c["field"].toString() == "Eval-End") {
                evalEnd = true;
                QCOMPARE(c["file"].toInt(), 2000);
                QCOMPARE(c["written"].toInt(), 1024);
            }
        QVERIFY(evalEnd);
        QMap<QString, int> written;
        for (const QJsonValue &c : j["changes"].toArray()) written[c["field"].toString()] = c["written"].toInt();
        QCOMPARE(written.value("Teach-Value"), 70000 - 65536);
        QCOMPARE(written.value("Analog-Zoom-Mode"), 65535);
        QVERIFY(!written.contains("Power") && !written.contains("Polarity"));
        QCOMPARE(written.value("Ext-Trigger-Mode"), 4);

        r = Pilot({"params", "set", sim.target(), "--dry-run", file});
        QVERIFY2(r.out.contains("12 values of " + file.toUtf8() + " not taken as written:"), r.out.constData());
        QVERIFY(r.out.contains("Ext.Trigger-Mode = 3: not taken, Ext-Trigger-Mode gives the field"));
        QVERIFY(r.out.contains("Teach-Value = 70000: above 65535, cut to its low 16 bits: 4464"));
        QVERIFY(r.out.contains("Upper-Tolerance = 705 ; comment: not a decimal number, not taken"));
        QVERIFY(r.out.contains("Average = 4: the key again, not taken (only the first Average counts)"));
        QVERIFY(r.out.contains("a second [PARA] section (1 key): not taken"));
    }

    // The parameter file is read once, whole, and only if it can be:
    // a FIFO nobody writes into, one that stays open without data, a
    // device; a pipe that holds one is taken. None of them hangs the tool,
    // and Ctrl+C is heard.
    void inputFilesThatBlockOrFlood()
    {
        if (!Posix()) QSKIP("needs a shell's pipe (bash <(...)), FIFOs, SIGTERM and /dev/zero: POSIX only");
        Sim sim({});
        QVERIFY(sim.ok());
        const QString good = Path("good.ini");
        QVERIFY(WriteAll(good, "[PARA]\r\nTeach-Value = 333\r\n"));

        // A pipe of the shell: the bytes can be read once only.
        QProcess bash;
        bash.setProcessEnvironment(Headless());
        bash.start("bash", {"-c", QString("'%1' params set %2 --dry-run <(cat '%3')").arg(PilotBin(), sim.target(), good)});
        QVERIFY(bash.waitForFinished(30000));
        const QByteArray bashOut = bash.readAllStandardOutput();
        QCOMPARE(bash.exitCode(), 0);
        QVERIFY2(bashOut.contains("dry run: 1 field of the RAM set would change:"), bashOut.constData());

        const QString fifo = Path("fifo.ini");
        QVERIFY(posixtest::MakeFifo(fifo));
        Run r = Pilot({"params", "set", sim.target(), "--dry-run", fifo}, 15000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is not a parameter file"), r.err.constData());

        // A writer that keeps the FIFO open and sends nothing: SIGTERM ends it.
        QProcess writer;
        writer.start("bash", {"-c", QString("exec 3>'%1'; sleep 30").arg(fifo)});
        QVERIFY(writer.waitForStarted());
        QProcess p;
        p.setProcessEnvironment(Headless());
        QElapsedTimer t;
        t.start();
        p.start(PilotBin(), {"params", "set", sim.target(), "--dry-run", fifo});
        QVERIFY(p.waitForStarted());
        QTest::qWait(1500);
        QVERIFY(posixtest::Terminate(p.processId()));
        QVERIFY(p.waitForFinished(5000));
        QVERIFY2(t.elapsed() < 4000, "SIGTERM was not heard");
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains(": interrupted"));
        writer.kill();
        writer.waitForFinished();

        r = Pilot({"params", "diff", sim.target(), "/dev/zero"}, 15000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("/dev/zero is not a regular file"), r.err.constData());
    }

    // A file larger than any parameter file is not read in.
    void inputFileTooLargeIsRefused()
    {
        Sim sim({});
        QVERIFY(sim.ok());
        const QString big = Path("big.ini");
        QVERIFY(WriteAll(big, "[PARA]\r\nTeach-Value = 1\r\n" + QByteArray(100000, ' ') + "\r\n"));
        const Run r = Pilot({"params", "set", sim.target(), big}, 15000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is too large for a parameter file"), r.err.constData());
    }

    // A sensor that keeps something else than it was sent: the read-back
    // differs, exit 1, verified false, and the fields it holds are named.
    void readBackThatDiffersFails()
    {
        Sim sim({"--fault", "order=1,kind=alter,field=20"});
        QVERIFY(sim.ok());
        const QString file = Path("avg.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nAverage = 16\r\n"));
        Run r = Pilot({"params", "set", sim.target(), file, "--json"});
        QCOMPARE(r.code, 1);
        const QJsonObject j = Json(r.out);
        QCOMPARE(j["verified"].toBool(), false);
        QCOMPARE(j["sensor_holds"].toString(), QString("other"));
        const QJsonArray d = j["read_back_differences"].toArray();
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0]["field"].toString(), QString("Average"));
        QCOMPARE(d[0]["written"].toInt(), 16);
        QCOMPARE(d[0]["read_back"].toInt(), 17);
        QVERIFY2(j["error"].toString().contains("the RAM now holds a set that differs from what was written: Average 17 "
                                                "(written 16)"), qPrintable(j["error"].toString()));
    }

    // The firmware text is the sensor's: its control characters cannot
    // forge lines or move the cursor on the terminal.
    void identifyEscapesControlCharacters()
    {
        Sim sim({"--firmware", QString("Q-VOR-LCX V4.0.3 17.03.2016\x1b[2J\rserial number     9999")});
        QVERIFY(sim.ok());
        Run r = Pilot({"identify", sim.target()});
        QCOMPARE(r.code, 0);
        // A console program on Windows ends its lines with CR LF; a CR of the text would stand alone.
        const QByteArray out = QByteArray(r.out).replace("\r\n", "\n");
        QVERIFY2(!out.contains('\x1b') && !out.contains('\r'), out.toHex(' ').constData());
        QVERIFY2(out.contains("firmware          Q-VOR-LCX V4.0.3 17.03.2016\\x1b[2J\\x0dserial number     9999\n"),
                 out.constData());
        QCOMPARE(out.count("serial number"), 2);  // the forged one stays inside the firmware line
        r = Pilot({"identify", sim.target(), "--json"});
        QCOMPARE(Json(r.out)["firmware"].toString(), QString("Q-VOR-LCX V4.0.3 17.03.2016\x1b[2J\rserial number     9999"));
    }

    // Ctrl+C while the set is on its way: the message says what is known.
    void interruptedSendSaysWhatIsKnown()
    {
        if (!Posix()) QSKIP("sends SIGINT to the tool; Ctrl+C on Windows is a console event for every program of the console");
        const QString log = Path("int.log");
        Sim sim({"--fault", "order=1,kind=noreply", "--log", log});
        QVERIFY(sim.ok());
        const QString file = Path("int.ini");
        QVERIFY(WriteAll(file, "[PARA]\r\nTeach-Value = 432\r\n"));
        QProcess p;
        p.setProcessEnvironment(Headless());
        p.start(PilotBin(), {"params", "set", sim.target(), file});
        QVERIFY(p.waitForStarted());
        QVERIFY(WaitFor([&] { return ReadAll(log).contains(" RX frame 55 01 "); }, 20000));
        QVERIFY(posixtest::Interrupt(p.processId()));
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("interrupted while writing to RAM; the RAM now holds an unknown set (not read back: "
                              "interrupted)"), err.constData());
        QVERIFY(!err.contains("()"));
    }

    void targetsAtTheEdges_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("tcp://") << "tcp://127.0.0.1:5000" << 2 << "write tcp:HOST[:PORT], without //";
        QTest::newRow("port 0") << "tcp:h:0" << 2 << "the port must be a number from 1 to 65535";
        QTest::newRow("COM257") << "serial:COM257" << 2 << "COM ports are COM1 to COM256";
        QTest::newRow("COM256") << "serial:COM256" << 1 << "cannot open the serial port";
        QTest::newRow("refused") << "REFUSED" << 1 << ": connection refused";
        QTest::newRow("no answer") << "SILENT" << 1 << ": no answer";
        QTest::newRow("name not found") << "tcp:no-such-sensor.invalid" << 1
                                        << "cannot connect to no-such-sensor.invalid port 5000: host name not found";
    }
    void targetsAtTheEdges()
    {
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, text);
        RefusedPort refused;
        QVERIFY(refused.port() > 0);
        if (target.endsWith(".invalid")) {
            // The tool's connect waits 4 s, the name look-up included.
            QElapsedTimer t;
            t.start();
            const QHostInfo info = QHostInfo::fromName(target.mid(4));
            if (info.error() != QHostInfo::HostNotFound || t.elapsed() > 2000)
                QSKIP("this machine's resolver does not say quickly that a .invalid name does not exist");
        }
        posixtest::SilentPort silent;
        QVERIFY(silent.port() > 0);
        target.replace("REFUSED", QString("tcp:127.0.0.1:%1").arg(refused.port()));
        target.replace("SILENT", QString("tcp:127.0.0.1:%1").arg(silent.port()));
        Run r = Pilot({"identify", target}, 30000);
        QCOMPARE(r.code, code);
        QCOMPARE(Lines(r.err).size(), code == 2 ? 2 : 1);  // a usage error adds its hint
        QVERIFY2(r.err.startsWith("lcx-pilot: ") && r.err.contains(text.toLatin1()), r.err.constData());
        QVERIFY(!r.err.contains("FailedToConnect") && !r.err.contains("UnableToEstablishConnection"));
    }

    void paramsHelpShowsEverySubcommand()
    {
        for (const QStringList &args : {QStringList{"params", "--help"}, QStringList{"help", "params"}}) {
            Run r = Pilot(args);
            QCOMPARE(r.code, 0);
            for (const char *c : {"params get", "params set", "params diff"})
                QVERIFY2(r.out.contains(QByteArray("Usage: lcx-pilot ") + c), qPrintable(args.join(' ')));
            QVERIFY(r.out.contains("Options of every command:"));
        }
    }

    // A byte-order mark that an editor wrote before the first section hides
    // nothing: neither a parameter file's [PARA] nor the settings' [SERVICE].
    void byteOrderMarkIsSkipped()
    {
        Sim sim({"--service-code", "777"});
        QVERIFY(sim.ok());
        const QString file = Path("bom.ini");
        QVERIFY(WriteAll(file, "\xEF\xBB\xBF[PARA]\r\nTeach-Value = 444\r\n"));
        Run r = Pilot({"params", "set", sim.target(), "--dry-run", file});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.out.contains("dry run: 1 field of the RAM set would change:"), r.out.constData());

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString tool = home.filePath("lcx-pilot");
        QVERIFY(QFile::copy(PilotBin(), tool));
        QVERIFY(WriteAll(home.filePath("LCX-Pilot.ini"), "\xEF\xBB\xBF[SERVICE]\r\nHW-INFO CODE = 777\r\n"));
        r = Pilot({"hwinfo", sim.target(), "-o", Path("bom-hw.ini"), "--json"}, 60000, {}, tool);
        QVERIFY2(r.code == 0, r.out.constData());
        QCOMPARE(Json(r.out)["service_code"].toInt(), 777);
    }
};

QTEST_GUILESS_MAIN(TstCliTrust)
#include "tst_cli_trust.moc"
