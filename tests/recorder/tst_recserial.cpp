// The recorder over the serial line: the simulator on a pseudo-terminal with
// real line timing, reached through serial-ports.ini. Triggered frames read
// from the port (frames queued before START and frames with corrupted data
// are not recorded), a stray byte and line noise before triggered frames, the
// time-out of a static run, the default service code.
#include <QFile>
#include <QTimer>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace rec;

class TestRecSerial : public QObject {
    Q_OBJECT
    QString dir;

    static void AddFault(const char *text)
    {
        lcxsim::Fault f;
        std::string error;
        QVERIFY2(lcxsim::parseFault(text, f, error), error.c_str());
        sim()->addFault(f);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({}, {}, /*connect=*/false));
        dir = ProgramDir();
        const QString pty = dir + "/ttyLCX";
        QVERIFY(RestartSim({"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static", "--trigger-ms", "200"}));
        QVERIFY(ConnectSerialCom7(pty));
        ShowRecorderPage();
    }

    void defaultServiceCode()
    {
        QCOMPARE(service_unlock_code, 8276);
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 0);
        QCOMPARE(Attr(pCal1, CAL1_NUM_SLOPE, ATTR_DIMMED), 1);
        Type(REC_NUM_INTERVAL, "8276");
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE), 1);
        QCOMPARE(Attr(pCalib, CALIB_BTN_WRITEXF, ATTR_DIMMED), 0);
        QCOMPARE(Attr(pCal1, CAL1_NUM_SLOPE, ATTR_DIMMED), 0);
    }

    void triggeredFramesFromThePort()
    {
        SendMode(1);
        QCOMPARE((int)pset.RS232Mode, 1);
        QVERIFY(sim()->triggered());
        QTest::qWait(700);  // good frames wait in the input queue: START must drop them
        ChooseFile(dir + "/trig.dat");
        AddFault("order=18,kind=datacrc,mode=always");
        int countWhileCorrupt = -1;
        QString statusWhileCorrupt;
        QTimer::singleShot(700, [&] {
            countWhileCorrupt = Value(pRec, REC_NUM_COUNT);
            statusWhileCorrupt = StatusLine();
            sim()->clearFaults();
        });
        const uint64_t before = sim()->counters().triggeredFrames;
        const double seconds = Record(3);
        QCOMPARE(countWhileCorrupt, 0);
        QCOMPARE(statusWhileCorrupt, QString("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!"));
        QVERIFY2(seconds > 0.7 && seconds < 6.0, qPrintable(QString::number(seconds)));
        QVERIFY(sim()->counters().triggeredFrames - before >= 6);
        // The interval field still shows 8276: triggered recording writes 0.
        QString why;
        QCOMPARE(SampleLinesAfterHeader(ReadAll(dir + "/trig.dat"), 1, 0.0, 3, &why), 3);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(Text(pRec, REC_STATUS), QString("DATA-RECORDER COMPLETED!"));
        QCOMPARE(StatusLine(), QString("Data-Recorder completed successfully!"));
        QCOMPARE(stop_flag, 1);
    }

    // One stray byte on the line: 8-byte reads against 20-byte frames would
    // stay misaligned from then on; the run finds the next header instead.
    void triggeredFramesAfterAStrayByte()
    {
        QCOMPARE((int)pset.RS232Mode, 1);
        ChooseFile(dir + "/stray.dat");
        AddFaultWhenRunning("order=18,kind=garbage,count=1,mode=once");
        StopGuard guard(15000);
        Record(4);
        sim()->clearFaults();
        QVERIFY2(!guard.fired, "the run recorded nothing after the stray byte");
        QString why;
        QCOMPARE(SampleLinesAfterHeader(ReadAll(dir + "/stray.dat"), 1, 0.0, 4, &why), 4);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(SampleFields(ReadAll(dir + "/stray.dat")), QStringList(4, SimFields()));
        QCOMPARE(Text(pRec, REC_STATUS), QString("DATA-RECORDER COMPLETED!"));
        QVERIFY2(ConnLog().endsWith("Data-Recorder: 1 byte without a valid frame skipped!\n"),
                 qPrintable(ConnLog().right(200)));
    }

    // Noise before every frame, more than a header's length.
    void triggeredFramesAfterLineNoise()
    {
        QCOMPARE((int)pset.RS232Mode, 1);
        ChooseFile(dir + "/noise.dat");
        AddFaultWhenRunning("order=18,kind=garbage,count=11,mode=always");
        StopGuard guard(15000);
        Record(4);
        sim()->clearFaults();
        QVERIFY2(!guard.fired, "the run recorded nothing after the noise");
        QCOMPARE(SampleLinesAfterHeader(ReadAll(dir + "/noise.dat"), 1, 0.0, 4), 4);
        QCOMPARE(SampleFields(ReadAll(dir + "/noise.dat")), QStringList(4, SimFields()));
        QCOMPARE(Text(pRec, REC_STATUS), QString("DATA-RECORDER COMPLETED!"));
        // 11 bytes before each of the 4 frames; the first may have come before the fault.
        QVERIFY2(ConnLog().endsWith("Data-Recorder: 33 bytes without a valid frame skipped!\n") ||
                     ConnLog().endsWith("Data-Recorder: 44 bytes without a valid frame skipped!\n"),
                 qPrintable(ConnLog().right(200)));
    }

    void timeOutOfAStaticRun()
    {
        SendMode(0);
        QCOMPARE((int)pset.RS232Mode, 0);
        QTest::qWait(300);
        ChooseFile(dir + "/timeout.dat");
        QElapsedTimer sinceFault;
        QTimer::singleShot(500, [&] {
            AddFault("order=8,kind=noreply,mode=always");
            sinceFault.start();
        });
        Record(1000, "0.1");
        const double seconds = sinceFault.elapsed() / 1000.0;
        sim()->clearFaults();
        // The next request within 0.1 s, then one 1.5 s time-out, not two.
        QVERIFY2(seconds > 1.4 && seconds < 2.9, qPrintable(QString::number(seconds)));
        const int lines = SampleLinesAfterHeader(ReadAll(dir + "/timeout.dat"), 0, 0.1, 1000);
        QVERIFY2(lines >= 2, qPrintable(QString::number(lines)));
        QCOMPARE(Value(pRec, REC_NUM_COUNT), lines);
        QCOMPARE(Text(pRec, REC_STATUS), QString("DATA-REC. ERROR - TIMEOUT!"));
        QCOMPARE((unsigned int)Attr(pRec, REC_STATUS, ATTR_TEXT_COLOR), 0xFF0000u);
        QCOMPARE(StatusLine(), QString("Data-Recorder error - rs232 timeout!"));
    }

    void cleanupTestCase()
    {
        Finish();
    }
};

QTEST_APPLESS_MAIN(TestRecSerial)
#include "tst_recserial.moc"
