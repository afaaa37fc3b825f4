// A run asked for more than 32000 samples at interval 0 ends after 32000,
// as completed, over TCP against the in-process simulator.
#include <QElapsedTimer>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace rec;

class TestRecCap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--motion", "static"}));
        QCOMPARE(err_flag, 0);
        ShowRecorderPage();
    }

    void runEndsAfter32000Samples()
    {
        const QString path = ProgramDir() + "/cap.dat";
        ChooseFile(path);
        const uint64_t requests = sim()->framesReceived(8);
        Type(REC_NUM_SAMPLES, "40000");
        Type(REC_NUM_INTERVAL, "0");
        // What is tested is the count, not the drawing: with the window hidden
        // the 32000 samples take a quarter of the time.
        HidePanel(pPA);
        QElapsedTimer t;
        t.start();
        Click(REC_BTN_START);
        const double seconds = t.elapsed() / 1000.0;
        DisplayPanel(pPA);
        qInfo("32000 samples at interval 0 (window hidden): %.1f s, %.0f samples/s", seconds, 32000 / seconds);
        QString why;
        QCOMPARE(SampleLinesAfterHeader(ReadAll(path), 0, 0.0, 40000, &why), 32000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(sim()->framesReceived(8) - requests, (uint64_t)32000);
        QCOMPARE(Value(pRec, REC_NUM_COUNT), 32000);
        QCOMPARE(Text(pRec, REC_STATUS), QString("DATA-RECORDER COMPLETED!"));
        QCOMPARE(StatusLine(), QString("Data-Recorder completed successfully!"));
        QCOMPARE(stop_flag, 1);
    }

    void cleanupTestCase()
    {
        Finish();
    }
};

QTEST_APPLESS_MAIN(TestRecCap)
#include "tst_reccap.moc"
