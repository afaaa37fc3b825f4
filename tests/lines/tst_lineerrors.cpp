// Line errors the serial driver counts (parity, framing, overrun, break) fail
// the reply they came with and name themselves in the status text. Pseudo-
// terminals keep no counters, so the test stands in for the driver's
// counters and bumps them while a reply from the simulator arrives.
#include <QFile>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "Q-VOR-LCX-PilotV40.h"
#include "rs232.h"
#include "testing.h"
#include "uir.h"

using namespace apphost;

namespace {

LineErrorCounts g_counts{};
LineErrorCounts g_withReply{};  // added once the simulator has the armed request
quint64 g_armedAt = ~0ull;

// The driver's counters as the test plays them: the errors of a reply are
// counted once the request has reached the sensor, not before (the frame
// protocol reads the counters when it flushes, before it sends).
int FakeCounters(int, LineErrorCounts *out)
{
    if (g_armedAt != ~0ull && sim() && sim()->framesReceived(ORD_ECHO) > g_armedAt) {
        g_counts.parity += g_withReply.parity;
        g_counts.framing += g_withReply.framing;
        g_counts.overrun += g_withReply.overrun;
        g_counts.brk += g_withReply.brk;
        g_armedAt = ~0ull;
    }
    *out = g_counts;
    return 0;
}

}  // namespace

class TestLineErrors : public QObject {
    Q_OBJECT

private slots:
    void bitsFromCounterChanges_data()
    {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("overrun");
        QTest::addColumn<int>("brk");
        QTest::addColumn<int>("bits");
        QTest::newRow("none") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("parity") << 1 << 0 << 0 << 0 << 0x0010;
        QTest::newRow("framing") << 0 << 3 << 0 << 0 << 0x0040;
        QTest::newRow("overrun") << 0 << 0 << 2 << 0 << 0x0020;
        QTest::newRow("break") << 0 << 0 << 0 << 1 << 0x0080;
        QTest::newRow("parity and framing") << 5 << 7 << 0 << 0 << 0x0050;
        QTest::newRow("everything") << 1 << 1 << 1 << 1 << 0x00F0;
    }

    // The bits depend on which counters moved, not on their values: checked
    // from many starting values, including counters that wrapped around.
    void bitsFromCounterChanges()
    {
        QFETCH(int, parity);
        QFETCH(int, framing);
        QFETCH(int, overrun);
        QFETCH(int, brk);
        QFETCH(int, bits);
        for (long base : {0L, 1L, 99L, 65535L, 2147483646L, -5L}) {
            const LineErrorCounts before{base, base + 3, base * 2, base - 1};
            const LineErrorCounts now{before.parity + parity, before.framing + framing, before.overrun + overrun,
                                      before.brk + brk};
            QCOMPARE(ComStatFromCounts(&before, &now), bits);
        }
        QCOMPARE(ComStatFromCounts(nullptr, nullptr), 0);
    }

    void errorsFailTheReplyTheyCameWith_data()
    {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("overrun");
        QTest::addColumn<int>("brk");
        QTest::addColumn<QString>("status");  // after "(before)"; empty: the exchange succeeds
        QTest::newRow("none") << 0 << 0 << 0 << 0 << QString();
        QTest::newRow("parity") << 1 << 0 << 0 << 0 << QString(" COMM ERROR: PARITY!");
        QTest::newRow("framing") << 0 << 2 << 0 << 0 << QString(" COMM ERROR: FRAMING!");
        QTest::newRow("parity and framing") << 3 << 1 << 0 << 0 << QString(" COMM ERROR: PARITY! COMM ERROR: FRAMING!");
        // Overrun and break fail the header without a text of their own.
        QTest::newRow("overrun") << 0 << 0 << 1 << 0 << QString("(unchanged)");
        QTest::newRow("break") << 0 << 0 << 0 << 1 << QString("(unchanged)");
    }

    void errorsFailTheReplyTheyCameWith()
    {
        QFETCH(int, parity);
        QFETCH(int, framing);
        QFETCH(int, overrun);
        QFETCH(int, brk);
        QFETCH(QString, status);
        g_withReply = LineErrorCounts{parity, framing, overrun, brk};
        g_armedAt = sim()->framesReceived(ORD_ECHO);
        SetStatus("(before)");
        FillTxBuf(ORD_ECHO, 0, nullptr, 0);
        const int result = DataExchange(8);
        if (status.isEmpty()) {
            QCOMPARE(result, 1);
        } else {
            QCOMPARE(result, -1);
            QCOMPARE(QString(szStatus), "(before)" + (status == "(unchanged)" ? QString() : status));
        }
        // Counted errors belong to one reply: the next exchange is clean.
        FillTxBuf(ORD_ECHO, 0, nullptr, 0);
        QCOMPARE(DataExchange(8), 1);
        QCOMPARE(rs232con, 1);
    }

    void initTestCase()
    {
        SetLineErrorCounterSeam(FakeCounters);
        QVERIFY(Start({}, {}, /*connect=*/false));
        const QString pty = ProgramDir() + "/ttyLCX";
        QVERIFY(RestartSim({"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static"}));
        QVERIFY(ConnectSerialCom7(pty));
    }

    void cleanupTestCase()
    {
        Finish();
        SetLineErrorCounterSeam(nullptr);
    }
};

QTEST_APPLESS_MAIN(TestLineErrors)
#include "tst_lineerrors.moc"
