// The fault matrix: each command family (one routine the program calls)
// against each fault of the simulator, over TCP or (FAULTS_OVER_SERIAL) over
// the serial pty with real line timing. For every case: the routine's result
// and text, no wait beyond the time-outs, the records the failure must leave
// alone, and the next exchange succeeding once the fault is gone.
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <array>
#include <cstring>
#include <functional>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "link/flash.h"
#include "popup/popup.h"
#include "Q-VOR-LCX-PilotV40.h"
#include "recfixture.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

#ifdef FAULTS_OVER_SERIAL
static const bool kSerial = true;
static const int kLateMs = 2300;           // well past the 1.5 s time-out, even on a busy machine
static const double kExchangeLimit = 4.6;  // header, data and the bounded read
#else
static const bool kSerial = false;
static const int kLateMs = 2800;           // well past the 2.0 s time-out, even on a busy machine
static const double kExchangeLimit = 4.1;  // 2.0 s for each stage
#endif

namespace {

const char kMarker[] = "(status before the routine)";
const char kHeaderText[] = "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!";

enum Kind { NoReply, Late, HeaderCrc, DataCrc, Short, Error1, Error2, ErrorOther, Garbage, Close, Flood, Unasked };

struct FaultCase {
    const char *name;
    Kind kind;
    QString faultText;  // the simulator's fault, without order and mode
};

QList<FaultCase> Faults()
{
    return {
        {"no reply", NoReply, "kind=noreply"},
        {"late reply", Late, QString("kind=late,delay=%1").arg(kLateMs)},
        {"header crc", HeaderCrc, "kind=hdrcrc"},
        {"data crc", DataCrc, "kind=datacrc"},
        {"short data", Short, "kind=short"},
        {"error 1", Error1, "kind=error,word=1"},
        {"error 2", Error2, "kind=error,word=2"},
        {"error other", ErrorOther, "kind=error,word=7"},
        {"garbage prefix", Garbage, "kind=garbage,count=5"},
        {"close mid-frame", Close, "kind=close"},
        {"flood 10000", Flood, "kind=flood,count=10000"},
        // A sensor in triggered output mode sends these whenever IN0 fires.
        {"unasked frames first", Unasked, "kind=unasked,count=3"},
    };
}

// The frame protocol's own text for a fault; routines without a failure
// text of their own leave it.
const char *FrameText(Kind k, bool hasData)
{
    switch (k) {
    case NoReply:
    case Late:
    case Short: return "TIMEOUT!";
    // The server's close ends the wait at once over TCP; a pty falls silent.
    case Close: return kSerial ? "TIMEOUT!" : "SERVER HAS CLOSED CONNECTION!";
    case DataCrc: return hasData ? "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!" : "(none)";
    case Error1: return "INVALIDE ORDER NUMBER!";
    case Error2: return "COMM ERROR! YOU MAY REDUCE BAUDRATE!";
    case ErrorOther: return kMarker;
    default: return kHeaderText;
    }
}

struct Family {
    const char *name;
    int order;
    bool hasData;                 // the reply carries data: short data and a data CRC can fail it
    const char *failText;         // nullptr: the frame protocol's text stays
    std::function<void()> prepare;    // records set to a pattern the reply would not bring
    std::function<int()> run;         // the routine; its result
    int okResult, failResult;
    std::function<bool()> unchanged;  // the records a failure leaves as they were
    const char *mode = "once";
};

// Patterns and snapshots of the records.
HwInfo g_hw;
ParaSet g_pset;
RawRecord g_raw;
short g_adbuf[256];
char g_fw[sizeof szFirmwareVersion], g_version[sizeof szVersion];
unsigned char g_flash[512], g_flashBefore[512];
double g_xpi[256];
QString g_dumpPath, g_recPath;

template <class T>
void Fill(T &record, unsigned char seed)
{
    unsigned char *b = reinterpret_cast<unsigned char *>(&record);
    for (size_t i = 0; i < sizeof record; i++) b[i] = (unsigned char)(seed + i * 13);
}

// All records a command without reply data could touch by mistake.
struct Records {
    ParaSet pset;
    CalRecord cal;
    HwInfo hwinfo;
    RawRecord raw;
    short adbuf[256];
    double yscale;
    int mmFlag;
};
Records g_records;

Records TakeRecords()
{
    Records r;
    r.pset = pset;
    r.cal = cal;
    r.hwinfo = hwinfo;
    r.raw = raw;
    std::memcpy(r.adbuf, adbuf, sizeof r.adbuf);
    r.yscale = YSCALE_FAC;
    r.mmFlag = mm_flag;
    return r;
}

bool SameRecords(const Records &a, const Records &b)
{
    return std::memcmp(&a.pset, &b.pset, sizeof a.pset) == 0 && std::memcmp(&a.cal, &b.cal, sizeof a.cal) == 0 &&
           std::memcmp(&a.hwinfo, &b.hwinfo, sizeof a.hwinfo) == 0 && std::memcmp(&a.raw, &b.raw, sizeof a.raw) == 0 &&
           std::memcmp(a.adbuf, b.adbuf, sizeof a.adbuf) == 0 && a.yscale == b.yscale && a.mmFlag == b.mmFlag;
}

// Patterns in the records the reply would never bring, then a snapshot.
void PrepareRecords()
{
    Fill(raw, 17);
    Fill(adbuf, 19);
    pset.TeachValue = 1234;
    g_records = TakeRecords();
}

int HwDumpRun()
{
    Popups().files = {g_dumpPath};
    GenerateHardwareInfoFile();
    return QString(szStatus) == "Transmission [HW-INFO-FILE] successful!" ? 1 : -1;
}

// The recorder at interval 0: 1 when the run completed, -1 when it ended in an error.
int RecorderRun(int samples)
{
    rec::ShowRecorderPage();
    rec::Record(samples, "0");
    return rec::Text(pRec, REC_STATUS) == "DATA-RECORDER COMPLETED!" ? 1 : -1;
}

QList<Family> Families()
{
    auto link = [](const char *s, const char *t) { return kSerial ? s : t; };
    return {
        {"echo", ORD_ECHO, false, "read error - not sync byte 0x55!\n", [] { hwinfo.serialNo = -7; },
         [] { return CheckComLine(); }, 1, 0, [] { return hwinfo.serialNo == -7; }},
        {"firmware", ORD_VERSION, true, "Timeout - reading firmware info!",
         [] {
             std::strcpy(szFirmwareVersion, "(old firmware text)");
             std::strcpy(szVersion, "(old version)");
             std::memcpy(g_fw, szFirmwareVersion, sizeof g_fw);
             std::memcpy(g_version, szVersion, sizeof g_version);
         },
         [] { return GetVERSIONInfo() >= 72 ? 1 : -1; }, 1, -1,
         [] {
             return std::memcmp(g_fw, szFirmwareVersion, sizeof g_fw) == 0 &&
                    std::memcmp(g_version, szVersion, sizeof g_version) == 0;
         }},
        {"hardware info", ORD_HWINFO, true, nullptr,
         [] {
             Fill(hwinfo, 3);
             g_hw = hwinfo;
             std::memcpy(g_xpi, xArray_pi, sizeof g_xpi);
         },
         [] { return GetHARDWAREInfo(); }, 1, 0,
         [] {
             return std::memcmp(&g_hw, &hwinfo, sizeof hwinfo) == 0 &&
                    std::memcmp(g_xpi, xArray_pi, sizeof g_xpi) == 0;
         }},
        {"parameters GET", ORD_READ_PARA_RAM, true, "Timeout-RS-232...",
         [] {
             Fill(pset, 5);
             pset.VideoThdMode = 0;
             g_pset = pset;
         },
         [] {
             PushGET(RAM);
             return std::memcmp(&g_pset, &pset, sizeof pset) != 0 ? 1 : -1;  // the sensor's set arrived
         },
         1, -1, [] { return std::memcmp(&g_pset, &pset, sizeof pset) == 0; }},
        {"parameters SEND", ORD_WRITE_PARA_RAM, false, "Transmission error [SEND]!",
         [] {
             PushGET(RAM);  // the sensor's own set goes back
             g_pset = pset;
         },
         [] {
             PushSEND(RAM);
             return QString(szStatus) == "Transmission successful - Line Ok!" ? 1 : -1;
         },
         1, -1, [] { return std::memcmp(&g_pset, &pset, sizeof pset) == 0; }},
        {"measurement", ORD_RAW, true, link("Timeout RS232-Line!", "TCP-Server-error!"),
         [] {
             Fill(raw, 7);
             g_raw = raw;
         },
         [] { return GetRAW(); }, 1, -1,
         [] { return std::memcmp(&g_raw, &raw, sizeof raw) == 0 && stop_flag == 1; }},
        {"video", ORD_VIDEO, true, link("Timeout RS232-Line!", "TCP-Server-error!"),
         [] {
             Fill(adbuf, 9);
             std::memcpy(g_adbuf, adbuf, sizeof g_adbuf);
         },
         [] { return GetDATA(0); }, 1, -1, [] { return std::memcmp(g_adbuf, adbuf, sizeof adbuf) == 0; }},
        {"teach", ORD_TEACH, true, link("Teach-Error:Timeout RS232-Line!", "Teach-Error:Timeout TCP-Server-error!"),
         [] { pset.TeachValue = 4321; }, [] { return PushTEACH(); }, 0, -1, [] { return pset.TeachValue == 4321; }},
        {"reset", ORD_RESET, false, link("Reset-Error:Timeout RS232-Line!", "Reset-Error:Timeout TCP-Server-error!"),
         PrepareRecords, [] { return PushRESET(); }, 0, -1, [] { return SameRecords(g_records, TakeRecords()); }},
        {"calibration", ORD_CALIBRATION, false,
         link("Calib-Error:Timeout RS232-Line!", "Calib-Error:Timeout TCP-Server-error!"), PrepareRecords,
         [] { return ActivateCalibration(0); }, 0, -1, [] { return SameRecords(g_records, TakeRecords()); }},
        {"flash", ORD_READ_CALIB_XF, true,
         link("XFlash-Read-Error:Timeout RS232-Line!", "XFlash-Read-Error:Timeout TCP-Server-error!"),
         [] {
             Fill(g_flash, 11);
             std::memcpy(g_flashBefore, g_flash, sizeof g_flash);
         },
         [] { return ReadCalibDataFromXF(g_flash, 28); }, 1, -1,
         [] { return std::memcmp(g_flash, g_flashBefore, sizeof g_flash) == 0; }},
        {"order 194", ORD_HWINFO_DUMP, true, "Transmission error [GENERATE HW-INFO-FILE]!",
         [] {
             QFile f(g_dumpPath);
             f.open(QIODevice::WriteOnly);
             f.write("old content");
         },
         HwDumpRun, 1, -1,
         [] {
             const bool dialogSkipped = Popups().files == QStringList{g_dumpPath};
             Popups().files.clear();
             return dialogSkipped && rec::ReadAll(g_dumpPath) == "old content";
         }},
        // The third sample request fails: the two samples before it stay, complete.
        {"recorder", ORD_RAW, true, "Data-Recorder error - rs232 timeout!", [] {}, [] { return RecorderRun(5); },
         1, -1, [] { return rec::SampleLinesAfterHeader(rec::ReadAll(g_recPath), 0, 0.0, 5) == 2; }, "every:3"},
    };
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
    QList<Family> families;
    int cases = 0;
    QElapsedTimer total;

    bool AddFault(const Family &fam, const FaultCase &fc)
    {
        lcxsim::Fault f;
        std::string error;
        const QString faultText = QString("order=%1,mode=%2,%3").arg(fam.order).arg(fam.mode).arg(fc.faultText);
        if (!lcxsim::parseFault(faultText.toStdString(), f, error)) return false;
        sim()->addFault(f);
        return true;
    }

private slots:
    void initTestCase()
    {
        if (kSerial) {
            QVERIFY(Start({}, {}, /*connect=*/false));
            const QString pty = ProgramDir() + "/ttyLCX";
            QVERIFY(RestartSim({"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static"}));
            QFile ports(ProgramDir() + "/serial-ports.ini");
            QVERIFY(ports.open(QIODevice::WriteOnly));
            ports.write(QString("[PORTS]\r\nCOM7 = \"%1\"\r\n").arg(pty).toLatin1());
            ports.close();
            Choose(CONN_RING_COMTYPE, 0);
            Type(CONN_NUM_COMPORT, "7");
            Choose(CONN_RING_BAUD, 4);
            Click(CONN_BTN_CONNECT);
            QCOMPARE(rs232con, 1);
        } else {
            QVERIFY(Start({"--motion", "static"}));
            QCOMPARE(tcpcon, 1);
        }
        QCOMPARE(err_flag, 0);
        g_dumpPath = ProgramDir() + "/HardwareInfoFile.ini";
        g_recPath = ProgramDir() + "/RECORD.DAT";
        rec::ShowRecorderPage();
        rec::ChooseFile(g_recPath);
        families = Families();
        total.start();
    }

    void matrix_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("fault");
        const QList<Family> fams = Families();
        const QList<FaultCase> faults = Faults();
        for (int i = 0; i < fams.size(); i++)
            for (int j = 0; j < faults.size(); j++)
                QTest::newRow(qPrintable(QString("%1 / %2").arg(fams[i].name, faults[j].name))) << i << j;
    }

    void matrix()
    {
        QFETCH(int, family);
        QFETCH(int, fault);
        const Family &fam = families[family];
        const FaultCase fc = Faults()[fault];
        cases++;
        // Without data there is no data CRC to get wrong (a short reply is then half a header);
        // triggered frames before the reply only delay it.
        const bool harmless = (!fam.hasData && fc.kind == DataCrc) || fc.kind == Unasked;

        fam.prepare();
        SetStatus(kMarker);
        QVERIFY(AddFault(fam, fc));
        QElapsedTimer t;
        t.start();
        const int result = fam.run();
        const double seconds = t.elapsed() / 1000.0;
        sim()->clearFaults();

        // The recorder takes its two good samples before the failing exchange.
        const double limit = QString(fam.mode) == "once" ? kExchangeLimit : kExchangeLimit + 1.0;
        QVERIFY2(seconds < limit, qPrintable(QString("%1 s").arg(seconds)));
        if (harmless) {
            QCOMPARE(result, fam.okResult);
            QVERIFY2(head.order != ORD_TRIGGERED, "a triggered frame was taken for the reply");
        } else {
            QCOMPARE(result, fam.failResult);
            QCOMPARE(QString(szStatus), QString(fam.failText ? fam.failText : FrameText(fc.kind, fam.hasData)));
            QVERIFY2(fam.unchanged(), "a record changed");
        }

        // Bytes still under way (a late reply, the rest of a flood) pass
        // before the next exchange, as they would before a user's next try.
        if (fc.kind == Late) QTest::qWait(qMax(0, kLateMs + 500 - int(t.elapsed())));
        if (fc.kind == Flood) QTest::qWait(kSerial ? 1000 : 200);
        if (fc.kind == Close && !kSerial) {
            QCOMPARE(tcpcon, 0);  // the server has gone: the user connects again
            QTest::qWait(50);     // once the program has said so
            QCOMPARE(exit_flag, 0);
            ConnectToSim();
            QCOMPARE(tcpcon, 1);
        }
        fam.prepare();
        QCOMPARE(fam.run(), fam.okResult);  // the next exchange succeeds
    }

    void cleanupTestCase()
    {
        qInfo("%s: %d cases in %.1f s", kSerial ? "serial" : "tcp", cases, total.elapsed() / 1000.0);
        Finish();
    }
};

QTEST_APPLESS_MAIN(TestFaults)
#include "tst_faults.moc"
