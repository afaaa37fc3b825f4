// RUN, VIDEO and a recording over the serial line: the simulator on a
// pseudo-terminal with real line timing (115200 baud), reached through
// serial-ports.ini, as a user connects to it. What the displays, the graphs
// and the recorder file show is compared with what the simulator measures.
#include <QFile>
#include <QtTest>

#include <qcustomplot.h>

#include <array>

#include "Q-VOR-LCX-PilotV40.h"
#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "recfixture.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

namespace {

lcxsim::Fault EveryNth(int order, unsigned n)
{
    lcxsim::Fault f;
    f.order = order;
    f.kind = lcxsim::FaultKind::Error;
    f.mode = lcxsim::FaultMode::Every;
    f.every = n;
    return f;
}

double Shown(int control)
{
    double v = -1;
    GetCtrlVal(pPA, control, &v);
    return v;
}

unsigned U16(const std::array<uint8_t, 40> &r, int at)
{
    return unsigned(r[size_t(at)] | (r[size_t(at) + 1] << 8));
}

}  // namespace

class TstSerialLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(Start({}, {}, /*connect=*/false));
        const QString pty = ProgramDir() + "/ttyLCX";
        QVERIFY(RestartSim({"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static"}));
        QVERIFY(ConnectSerialCom7(pty));
        sim()->setObject(300.0, 700.0);
        SetDisplayPacing(false);  // every value reaches its display
    }

    void cleanupTestCase() { Finish(); }

    // Ten cycles (an error reply ends the eleventh): one request each, the
    // displays show the simulator's record, the loop ends with the serial
    // line's failure text and the connection page.
    void runOverTheSerialLine()
    {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
        const uint64_t before = sim()->framesReceived(ORD_RAW);
        sim()->addFault(EveryNth(ORD_RAW, 11));
        Click(PANEL_BTN_RUN);
        sim()->clearFaults();
        QCOMPARE(sim()->framesReceived(ORD_RAW) - before, uint64_t(11));
        QCOMPARE(sim()->framesReceived(ORD_VIDEO), uint64_t(0));
        QCOMPARE(stop_flag, -1);
        QVERIFY2(StatusLine().contains("RS232"), qPrintable(StatusLine()));
        QCOMPARE(ActivePage(), 5);
        const std::array<uint8_t, 40> r = sim()->measurementRecord();
        QCOMPARE(Shown(PANEL_NUM_LEFTEDGE), double(U16(r, 0)));
        QCOMPARE(Shown(PANEL_NUM_RIGHTEDGE), double(U16(r, 2)));
        QCOMPARE(Shown(PANEL_NUM_MVALUE), double(U16(r, 4)));
        // The object pinned at pixels 300..700 has its edges there.
        QVERIFY2(qAbs(int(U16(r, 0)) - 300) <= 2 && qAbs(int(U16(r, 2)) - 700) <= 2,
                 qPrintable(QString("%1 %2").arg(U16(r, 0)).arg(U16(r, 2))));
    }

    // Two video cycles: a measurement and a video request each, and the
    // video curve dark where the simulator's object is.
    void videoOverTheSerialLine()
    {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
        SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
        const uint64_t raws = sim()->framesReceived(ORD_RAW), videos = sim()->framesReceived(ORD_VIDEO);
        sim()->addFault(EveryNth(ORD_VIDEO, 3));
        Click(PANEL_BTN_VIDEO);
        sim()->clearFaults();
        QCOMPARE(sim()->framesReceived(ORD_RAW) - raws, uint64_t(3));
        QCOMPARE(sim()->framesReceived(ORD_VIDEO) - videos, uint64_t(3));
        QCOMPARE(stop_flag, -1);
        auto *plot = qobject_cast<QCustomPlot *>(W(PANEL_VIDEOGRAPH));
        QVERIFY(plot && plot->graphCount() > 0 && plot->graph(0)->visible());
        QCPGraph *video = plot->graph(0);
        QCOMPARE(video->data()->size(), 256);
        // 256 samples over 1024 pixels: 75..175 lie on the object (300..700).
        double inside = 0, outside = 0;
        int nIn = 0, nOut = 0;
        for (auto it = video->data()->constBegin(); it != video->data()->constEnd(); ++it) {
            const int i = int(it - video->data()->constBegin());
            if (i >= 85 && i <= 165) inside += it->value, nIn++;
            if (i <= 65 || i >= 185) outside += it->value, nOut++;
        }
        QVERIFY2(inside / nIn < 0.5 * (outside / nOut),
                 qPrintable(QString("mean %1 on the object, %2 beside it").arg(inside / nIn).arg(outside / nOut)));
    }

    // A static recording of five samples: the file holds the simulator's record.
    void recordingOverTheSerialLine()
    {
        rec::ShowRecorderPage();
        const QString path = ProgramDir() + "/serial.dat";
        rec::ChooseFile(path);
        const uint64_t before = sim()->framesReceived(ORD_RAW);
        rec::Record(5, "0.1");
        QCOMPARE(sim()->framesReceived(ORD_RAW) - before, uint64_t(5));
        QCOMPARE(rec::Text(pRec, REC_STATUS), QString("DATA-RECORDER COMPLETED!"));
        QCOMPARE(StatusLine(), QString("Data-Recorder completed successfully!"));
        QCOMPARE(rec::SampleFields(rec::ReadAll(path)), QStringList(5, rec::SimFields()));
    }
};

QTEST_APPLESS_MAIN(TstSerialLoop)
#include "tst_serialloop.moc"
