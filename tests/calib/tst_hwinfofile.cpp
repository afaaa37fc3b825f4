// Hardware information file, generated with the connection page's button
// against the simulator: the file byte for byte, the service code from the
// settings file, a refused request, a cancelled dialog, a file that cannot
// be written.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "envlocale.h"
#include "apphost.h"
#include "calibtest.h"
#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace calibtest;

namespace {

const char kFirmware[] = "Q-VOR-LCX V4.0.3 17.03.2016";

void Put16(QByteArray &b, int at, unsigned v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void Put32(QByteArray &b, int at, unsigned v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The service block of the simulated sensor: hardware information, EEPROM
// parameter set, calibration header, firmware text, seconds since start.
QByteArray ServiceBlock(unsigned uptime)
{
    QByteArray b(512, '\0');
    Put32(b, 0, 361206);
    Put32(b, 4, 472917);
    Put32(b, 8, 0x20160317);
    Put16(b, 12, 4711);
    Put16(b, 14, 403);
    Put16(b, 16, 1024);
    Put16(b, 18, 1024);
    Put16(b, 20, 1);
    Put16(b, 22, 1024);
    Put16(b, 24, 1024);
    const auto ee = sim()->eepromParams();
    b.replace(36, 60, QByteArray((const char *)ee.data(), 60));
    const auto page1 = sim()->flashPage(1);
    b.replace(96, 28, QByteArray((const char *)page1.data(), 28));
    b.replace(124, (int)strlen(kFirmware), kFirmware);
    Put32(b, 196, uptime);
    return b;
}

const char *const kParaKeys[28] = {
    "Power",           "Power-Mode",      "Background-Mode", "Polarity",       "Eval-Mode",     "Eval-Begin",
    "Eval-End",        "Teach-Value",     "Upper-Tolerance", "Lower-Tolerance", "Average",      "Ext-Trigger-Mode",
    "Analog-Mode",     "CCD-OP-Mode",     "Hardware-Mode",   "Video-Thd-Mode", "Video-Thd-Fix", "Video-Thd-Auto",
    "RS-232-Mode",     "RS-232-Baudrate", "Filter-Type",     "Analog-Zoom-Mode", "Int-Trigger-Mode",
    "Trigger-Pixel",   "Output-Mode",     "Exposure-Time",   "Tolerance-Mode", "LED-Source",
};

QByteArray ExpectedFile(const QByteArray &block)
{
    QByteArray hex = block.toHex();  // lower case, two digits per byte
    QByteArray words;
    for (int i = 0; i < 256; i++) words += hex.mid(4 * i + 2, 2) + hex.mid(4 * i, 2);  // little-endian words

    QByteArray e = "[GENERAL INFO]\r\n"
                   "FILE TYPE:     = \"Hardware Initial File\"\r\n"
                   "PILOT VERSION: = \"Q-VOR-LCX-Pilot Build: V4.0.0  17/Mar/2016\"\r\n"
                   "FIRMWARE VERSION: = \"Q-VOR-LCX V4.0.3 17.03.2016\"\r\n"
                   "\r\n"
                   "[HARDWARE INFO]\r\n";
    for (int k = 0; k * 80 < words.size(); k++)
        e += "DATA Line" + QByteArray::number(k + 1).rightJustified(4, '0') + " = \"" + words.mid(80 * k, 80) +
             "\"\r\n";
    e += "\r\n[PARA]\r\n";
    const auto ram = sim()->ramParams();  // the parameter set the program read at connect
    for (int i = 0; i < 28; i++)
        e += QByteArray(kParaKeys[i]) + " = " + QByteArray::number(ram[2 * i] | ram[2 * i + 1] << 8) + "\r\n";
    int32_t slope;
    memcpy(&slope, ram.data() + 56, 4);
    e += "um-Slope = " + QByteArray::number(slope) + "\r\n";
    e += "\r\n"
         "[CALIBDATA]\r\n"
         "HW-TYPE: = 472917\r\n"
         "SER-NO: = 4711\r\n"
         "XF-SIZE:  = 2048\r\n"
         "UM-SLOPE: = 125\r\n"
         "MM-OBJECTDIST: = 500\r\n"
         "MM-FIELDSIZE: = 128\r\n"
         "\r\n";
    return e;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestHwInfoFile : public QObject {
    Q_OBJECT

    void Generate(const QString &path)
    {
        Popups().log.clear();
        Popups().files = QStringList{path};
        Click(CONN_BTN_GENHWINFO);
    }

private slots:
    void initTestCase()
    {
        // A sensor with its own service code, and the same code in the settings.
        QVERIFY(Start({"--serial", "4711", "--motion", "static", "--service-code", "777"},
                      "[SERVICE]\r\nHW-INFO CODE = 777\r\n"));
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
        QCOMPARE(service_code_hwinfo, 777);
        ShowPage(5);
    }
    void cleanupTestCase() { Finish(); }

    void fileByteForByte()
    {
        const QString path = ProgramDir() + "/HardwareInfoFile.ini";
        const quint64 dumps = sim()->framesReceived(ORD_HWINFO_DUMP);
        Generate(path);
        QCOMPARE(sim()->framesReceived(ORD_HWINFO_DUMP) - dumps, 1ull);
        QCOMPARE(Popups().log, QStringList{"Generate Hardware Info File|HardwareInfoFile.ini"});
        QCOMPARE(StatusLine(), QString("Transmission [HW-INFO-FILE] successful!"));
        QCOMPARE(QString(szSoftwareVersion), QString("Q-VOR-LCX-Pilot Build: V4.0.0  17/Mar/2016"));

        const QByteArray file = ReadAll(path);
        // The sensor's seconds since start are the one value the test cannot
        // know beforehand: taken from the file, and checked to be plausible.
        QByteArray data;
        for (const QByteArray &line : file.split('\n'))
            if (line.startsWith("DATA Line")) data += line.mid(line.indexOf('"') + 1, line.lastIndexOf('"') - line.indexOf('"') - 1);
        QCOMPARE(data.size(), 1024);
        bool lowOk = false, highOk = false;
        const unsigned uptime = data.mid(4 * 98, 4).toUInt(&lowOk, 16) | data.mid(4 * 99, 4).toUInt(&highOk, 16) << 16;
        QVERIFY2(lowOk && highOk && uptime < 120, data.mid(4 * 98, 8).constData());

        const QByteArray expected = ExpectedFile(ServiceBlock(uptime));
        if (file != expected) {
            qWarning("got:\n%s", file.constData());
            qWarning("expected:\n%s", expected.constData());
        }
        QCOMPARE(file, expected);
        // A few values spelled out, independently of the simulator's accessors.
        QVERIFY(file.contains("\r\nEval-Mode = 1\r\n"));
        QVERIFY(file.contains("\r\num-Slope = 2048000\r\n"));
        QVERIFY(file.contains("DATA Line0001 = \"82f6000537550007031720161267019304000400000104000400"));
    }

    void cancelledDialog()
    {
        const QStringList before = QDir(ProgramDir()).entryList(QDir::Files);
        Generate("");
        QCOMPARE(StatusLine(), QString("Transmission [HW-INFO-FILE] successful!"));
        QCOMPARE(QDir(ProgramDir()).entryList(QDir::Files), before);
    }

    void refusedServiceCode()
    {
        service_code_hwinfo = 19523;  // not this sensor's code: it answers with an error
        const QString path = ProgramDir() + "/refused.ini";
        Generate(path);
        service_code_hwinfo = 777;
        QCOMPARE(StatusLine(), QString("Transmission error [GENERATE HW-INFO-FILE]!"));
        QVERIFY(Popups().log.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void fileCannotBeWritten()
    {
        Generate(ProgramDir() + "/no-such-dir/HardwareInfoFile.ini");
        QCOMPARE(StatusLine(), QString("Write error [HW-INFO-FILE]: file not written!"));
    }
};

QTEST_APPLESS_MAIN(TestHwInfoFile)
#include "tst_hwinfofile.moc"
