// The calibration page run as the whole program against the simulator:
// calibration record from the handshake, service mode, the calibration
// workflow started idle and during RUN, factory reload, the calibration file.
#include <QFile>
#include <QtTest>

#include "envlocale.h"
#include "apphost.h"
#include "calibtest.h"
#include "globals.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace calibtest;

namespace {

// Operates the calibration page of the running program and checks the effect in the controls, in
// the globals and in the simulator's RAM and frame counts. During RUN the acquisition loop blocks
// the click that started it, so a Script is started first, acts from its timer and stores values
// in locals that are checked once the click returns. The tests run in order on one program and one
// simulator. Slope and calibration record carry over, so a test compares with values it took at
// its own start. Faults and service mode are undone by the test that used them.
bool Near(int value, int target)
{
    // Both ends count: for 800 the values 798 to 802 pass, which leaves room for small measuring
    // differences.
    return value >= target - 2 && value <= target + 2;
}

// Object pinned at 100..900: 900 is the right edge the sensor reports
// normally, 800 the width it measures in calibration mode.
const int kRightEdge = 900;
const int kWidth = 800;

QString WriteFile(const QString &name, const QByteArray &text)
{
    const QString path = ProgramDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Queues the path as the answer of the file popup, clicks the picker and returns what the path
// field shows afterwards: the path itself when the file was taken, a fixed refusal text when not.
// An empty path plays the cancelled dialog.
QString PickCalibrationFile(const QString &path)
{
    Popups().files = QStringList{path};
    Click(CAL2_PICBTN_CALFILE);
    char text[300] = "";
    GetCtrlVal(pCal2, CAL2_STR_CALFILE, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

}  // namespace

class TestCalibPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--serial", "4711", "--motion", "static"}));
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
        sim()->setObject(100, 900);
        ShowPage(3);
    }
    void cleanupTestCase() { Finish(); }

    void handshakeShowsCalibrationRecord()
    {
        QCOMPARE(cal.hwType, 472917);
        QCOMPARE(cal.objType, 473120);
        QCOMPARE(Int(pCal2, CAL2_NUM_SERNO), 4711);
        QCOMPARE(Int(pCal2, CAL2_RING_HW), 472917);
        QCOMPARE(Int(pCal2, CAL2_RING_OBJ), 473120);
        QCOMPARE(Int(pCal2, CAL2_NUM_XFSIZE), 2048);
        QCOMPARE(Real(pCal2, CAL2_NUM_SLOPE), 125.0);
        QCOMPARE(Real(pCal2, CAL2_NUM_OBJDIST), 500.0);
        QCOMPARE(Real(pCal2, CAL2_NUM_FIELD), 128.0);
        QCOMPARE(TextLine(2), QString(" object distance:  500 [mm]"));
        QCOMPARE(TextLine(3), QString(" objective-type:   OB-K-1.2/6mm"));
        // 0xB5 is the micro sign in Latin-1 and not valid UTF-8 on its own, hence the explicit
        // conversion.
        QCOMPARE(TextLine(4), QString::fromLatin1(" resolution +/-:   125 [\xb5m]"));
    }

    // A right double click on the caption toggles the mode. Entering shows the service controls,
    // opens the header fields and dims SEND and GET; leaving reverses this but keeps the selected
    // tab.
    void serviceMode()
    {
        static const int fields[] = {CAL2_NUM_SERNO, CAL2_RING_HW,     CAL2_RING_OBJ,      CAL2_NUM_XFSIZE, CAL2_NUM_SLOPE,
                                     CAL2_NUM_OBJDIST, CAL2_NUM_FIELD, CAL2_STR_CALFILE, CAL2_PICBTN_CALFILE};
        static const int service[] = {CALIB_BTN_WRITEXF, CALIB_BTN_READXF, CALIB_RBT_HEADER, CALIB_RBT_LOOKUP};
        QCOMPARE(hide_flag, 1);
        for (int c : service) QVERIFY(!Shown(c));
        for (int c : fields) QVERIFY(!Enabled(c));
        QVERIFY(Shown(CALIB_INFOBOX));

        // SEND dimmed for some other reason before: leaving enables it all the same.
        SetCtrlAttribute(pPA, PANEL_BTN_SEND, ATTR_DIMMED, 1);
        RightDoubleClick(CALIB_CAPTION);
        QCOMPARE(hide_flag, 0);
        QCOMPARE(Int(pCalib, CALIB_TAB), 1);
        for (int c : service) QVERIFY(Shown(c));
        for (int c : fields) QVERIFY2(Enabled(c), kUirControlNames[c]);
        QVERIFY(!Shown(CALIB_INFOBOX));
        QVERIFY(Enabled(CALIB_RBT_LOOKUP));
        QVERIFY(!Enabled(PANEL_BTN_SEND));
        QVERIFY(!Enabled(PANEL_BTN_GET));

        // Either flash switch enables the flash write.
        QVERIFY(!Enabled(CALIB_BTN_WRITEXF));
        Click(CALIB_RBT_HEADER);
        QVERIFY(Enabled(CALIB_BTN_WRITEXF));
        Click(CALIB_RBT_LOOKUP);
        // Header is off now while lookup is still on, so the button must stay enabled; it is
        // dimmed when the second switch goes off too.
        Click(CALIB_RBT_HEADER);
        QVERIFY(Enabled(CALIB_BTN_WRITEXF));
        Click(CALIB_RBT_LOOKUP);
        QVERIFY(!Enabled(CALIB_BTN_WRITEXF));

        // Objective texts follow the header page's values, also while hidden.
        Type(CAL2_NUM_SLOPE, "12.5");
        Type(CAL2_NUM_FIELD, "12.8");
        Type(CAL2_NUM_OBJDIST, "100");
        Choose(CAL2_RING_OBJ, 473158);
        QCOMPARE(TextLine(1), QString(" image field-size: 12.8 [mm]"));
        QCOMPARE(TextLine(2), QString(" object distance:  100 [mm]"));
        QCOMPARE(TextLine(3), QString(" objective-type:   OB-K-1.4/25mm"));
        QCOMPARE(TextLine(4), QString::fromLatin1(" resolution +/-:   12.5 [\xb5m]"));
        // 0 is not the code of a known objective, so the text falls back to UNKNOWN instead of
        // keeping the last name.
        Choose(CAL2_RING_OBJ, 0);
        QCOMPARE(TextLine(3), QString(" objective-type:   UNKNOWN"));

        RightDoubleClick(CALIB_CAPTION);
        QCOMPARE(hide_flag, 1);
        QCOMPARE(Int(pCalib, CALIB_TAB), 1);
        for (int c : service) QVERIFY(!Shown(c));
        for (int c : fields) QVERIFY(!Enabled(c));
        QVERIFY(Shown(CALIB_INFOBOX));
        QVERIFY(Enabled(PANEL_BTN_SEND));
        QVERIFY(Enabled(PANEL_BTN_GET));
    }

    // Switch on while idle: START goes out at once and RUN starts; reference,
    // accept and save happen while RUN runs; STOP ends RUN.
    void calibrationStartedIdle()
    {
        SetActiveTabPage(pCalib, CALIB_TAB, 0);
        QCOMPARE(stop_flag, 1);
        // The simulator's count includes orders of earlier tests, so only the difference to this
        // value belongs to this one.
        const quint64 orders12 = sim()->framesReceived(ORD_CALIBRATION);
        // Results are collected here and checked after RUN: a failing QCOMPARE inside a step would
        // return only from that lambda and leave RUN going.
        int mStart = 0, mAccepted = 0, saveFlag = 0, switchAfterSave = -1, stillRunning = 0, mAfterSave = 0;
        double slopeAfterZeroReference = 0, accepted = 0, shown = 0, slopeControl = 0, tolUpMm = -1;
        QString statusAfterSave;
        uint32_t psetSlope = 0, ramSlope = 0;
        bool pairEnabled = true, discardEnabled = false;

        Script s;
        // A reading near 800 shows that the sensor really is in calibration mode; stop_flag alone
        // would only show that RUN is active.
        s.Add([] { return stop_flag == 0 && Near(raw.mValue, kWidth); },
              [&] {
                  mStart = raw.mValue;
                  // A marker value: finding 7.0 again after the click proves that ACCEPT left the
                  // slope alone.
                  slopeval = 7.0;
                  Type(CAL1_NUM_REFLEN, "0");
                  Click(CAL1_BTN_ACCEPT);  // nothing happens for a reference of 0
                  slopeAfterZeroReference = slopeval;
                  Type(CAL1_NUM_REFLEN, "10");
                  // Taken right before the click, because the reading may have changed since
                  // mStart was stored and the expected slope is computed from it.
                  mAccepted = raw.mValue;
                  Click(CAL1_BTN_ACCEPT);
                  accepted = slopeval;
                  shown = Real(pCal1, CAL1_NUM_NEWSLOPE);
                  Click(CAL1_BTN_SAVE);  // press, then commit
                  statusAfterSave = StatusLine();
                  // Still 1 here: the click only asks for the SAVE, and the acquisition loop sends
                  // it after this step has returned.
                  saveFlag = cal_save_flag;
                  psetSlope = pset.umSlope;
                  slopeControl = Real(pCal1, CAL1_NUM_SLOPE);
                  switchAfterSave = Int(pCal1, CAL1_CHK_ACTIVATE);
                  pairEnabled = Enabled(CAL1_BTN_ACCEPT) || Enabled(CAL1_BTN_SAVE);
                  discardEnabled = Enabled(CAL1_BTN_DISCARD);
                  tolUpMm = Real(pPA, PANEL_NUM_TOLUP_MM);
              });
        // The loop clears the flag once the order is done, so from here on the simulator's RAM can
        // be checked for the new slope.
        s.Add([] { return cal_save_flag == 0; },
              [&] {
                  ramSlope = RamSlope();
                  stillRunning = stop_flag == 0;
              });
        // The sensor has left calibration mode with the SAVE.
        s.Add([] { return Near(raw.mValue, kRightEdge); },
              [&] {
                  mAfterSave = raw.mValue;
                  Click(PANEL_BTN_STOP);
              });
        // Must come before the click, which does not return until a step presses STOP.
        s.Start();
        Click(CAL1_CHK_ACTIVATE);  // returns when RUN has ended

        QVERIFY(s.Finished());
        QVERIFY(Near(mStart, kWidth));
        QCOMPARE(slopeAfterZeroReference, 7.0);
        // Reference length in mm times 1000, divided by the measured pixels: 10 mm over 800 pixels
        // gives 12.5 µm per pixel.
        QCOMPARE(accepted, 10.0 * 1000 / mAccepted);
        QCOMPARE(shown, std::round(accepted * 10000) / 10000);
        QCOMPARE(statusAfterSave, QString("SAVE new calibration value to RAM ..."));
        QCOMPARE(saveFlag, 1);
        QCOMPARE(slopeControl, std::round(accepted * 10000) / 10000);
        QCOMPARE(DSLOPE_UM, accepted);
        // The set holds the slope in Q14 fixed point; 12.5 becomes 12.5 * 16384 = 204800.
        QCOMPARE(psetSlope, SlopeToQ14(accepted));
        QCOMPARE(ramSlope, psetSlope);  // SAVE carried the new slope
        // 16384000 is 16384 * 1000, which undoes Q14 and turns µm into mm in one division: 204800
        // gives 0.0125 mm per pixel.
        QCOMPARE(YSCALE_FAC, psetSlope / 16384000.0);
        QCOMPARE(MAXRANGE_MM, 1020 * YSCALE_FAC);  // recomputed although pixels are shown
        QVERIFY2(qAbs(tolUpMm - YSCALE_FAC * pset.UpperTolerance) <= 0.051, qPrintable(QString::number(tolUpMm)));
        QCOMPARE(switchAfterSave, 0);
        QVERIFY(!pairEnabled);
        QVERIFY(discardEnabled);
        QVERIFY(stillRunning);  // SAVE through the loop leaves RUN running
        QVERIFY(Near(mAfterSave, kRightEdge));
        QCOMPARE(sim()->framesReceived(ORD_CALIBRATION) - orders12, 2ull);  // START, SAVE
        QCOMPARE(stop_flag, 1);
        QCOMPARE(StatusLine(), QString("Data-Transfer Stopped!"));
    }

    // Switch on while RUN runs: START through the loop; a keyboard SAVE
    // sends the slope the set already holds; switching off sends STOP and
    // ends RUN.
    void calibrationDuringRun()
    {
        SetActiveTabPage(pCalib, CALIB_TAB, 0);
        const quint64 orders12 = sim()->framesReceived(ORD_CALIBRATION);
        const uint32_t slopeBefore = pset.umSlope;
        const double dslopeBefore = DSLOPE_UM;
        int startFlag = 0, exitFlag = 0, mCalibrating = 0;
        uint32_t ramAfterKeyboardSave = 0;
        double slopeControlAfter = 0;
        QString statusAfterKeyboardSave;

        Script s;
        s.Add([] { return stop_flag == 0 && Near(raw.mValue, kRightEdge); },
              [&] {
                  Click(CAL1_CHK_ACTIVATE);
                  // Read at once, before the loop has had a chance to send START and clear the
                  // flag.
                  startFlag = cal_start_flag;
              });
        s.Add([] { return cal_start_flag == 0 && Near(raw.mValue, kWidth); },
              [&] {
                  mCalibrating = raw.mValue;
                  Type(CAL1_NUM_REFLEN, "20");
                  Click(CAL1_BTN_ACCEPT);  // a new slope that is not saved below
                  // The space key commits the button without a mouse press, and the accepted slope
                  // is not taken over this way. 20 mm over 800 pixels gave about 25 µm, yet the
                  // set must keep its old slope.
                  W(CAL1_BTN_SAVE)->setFocus();
                  QTest::keyClick(W(CAL1_BTN_SAVE), Qt::Key_Space);
                  statusAfterKeyboardSave = StatusLine();
              });
        s.Add([] { return cal_save_flag == 0; },
              [&] {
                  ramAfterKeyboardSave = RamSlope();
                  slopeControlAfter = Real(pCal1, CAL1_NUM_SLOPE);
                  Click(CAL1_CHK_ACTIVATE);  // on again, then off: STOP ends RUN
                  Click(CAL1_CHK_ACTIVATE);
                  exitFlag = cal_exit_flag;
              });
        s.Start();
        Click(PANEL_BTN_RUN);

        QVERIFY(s.Finished());
        QCOMPARE(startFlag, 1);
        QVERIFY(Near(mCalibrating, kWidth));
        QVERIFY(statusAfterKeyboardSave != "SAVE new calibration value to RAM ...");
        QCOMPARE(ramAfterKeyboardSave, slopeBefore);
        QCOMPARE(pset.umSlope, slopeBefore);
        QCOMPARE(DSLOPE_UM, dslopeBefore);
        // The control shows the slope in use, not the accepted one, rounded to four decimals.
        QCOMPARE(slopeControlAfter, std::round(dslopeBefore * 10000) / 10000);
        // Set by the click that switches off; the loop has cleared it again by the time RUN ends.
        QCOMPARE(exitFlag, 1);
        QCOMPARE(cal_exit_flag, 0);
        // START, SAVE, START, STOP.
        QCOMPARE(sim()->framesReceived(ORD_CALIBRATION) - orders12, 4ull);
        QCOMPARE(stop_flag, 1);
        QCOMPARE(StatusLine(), QString("Data-Transfer Stopped!"));
        QCOMPARE(Int(pCal1, CAL1_CHK_ACTIVATE), 0);
        QVERIFY(Enabled(CAL1_CHK_ACTIVATE));
        QVERIFY(!Enabled(CAL1_BTN_SAVE));
    }

    void discardWhileIdle()
    {
        const quint64 orders12 = sim()->framesReceived(ORD_CALIBRATION);
        QVERIFY(Enabled(CAL1_BTN_DISCARD));
        // Press and release are split because each has its own status text: the press announces
        // the action, and the result of the order is reported after the release.
        Press(CAL1_BTN_DISCARD);
        QCOMPARE(StatusLine(), QString("STOP calibration..."));
        QTest::mouseRelease(W(CAL1_BTN_DISCARD), Qt::LeftButton, {}, W(CAL1_BTN_DISCARD)->rect().center());
        QCOMPARE(StatusLine(), QString("STOP calibration ... -> Ok!"));
        QCOMPARE(sim()->framesReceived(ORD_CALIBRATION) - orders12, 1ull);

        // Hits just the next calibration order, the one sent by the DISCARD below.
        sim()->addFault({ORD_CALIBRATION, lcxsim::FaultKind::Error, lcxsim::FaultMode::Once});
        Click(CAL1_BTN_DISCARD);
        QCOMPARE(StatusLine(), QString("Calib-Error:Timeout TCP-Server-error!"));
        QCOMPARE(Int(pCal1, CAL1_CHK_ACTIVATE), 0);
        sim()->clearFaults();
    }

    void factoryReload()
    {
        SetActiveTabPage(pCalib, CALIB_TAB, 0);
        // The values checked below differ from the record in use, apart from the hardware type, so
        // a field that is not copied shows up. 544833 is the Q14 slope; 250000 and 64000 are µm,
        // shown as 250 and 64 mm.
        CalRecord rec{472917, 473158, 777, 1024, {1, 2}, 544833, 250000, 64000};
        sim()->setFlashPage(1, RecordPage(rec));
        const double dslope = DSLOPE_UM;
        const uint32_t ram = RamSlope();

        Press(CAL1_BTN_FACTORY);
        QCOMPARE(StatusLine(), QString("READ factory-setting from EEPROM ..."));
        QTest::mouseRelease(W(CAL1_BTN_FACTORY), Qt::LeftButton, {}, W(CAL1_BTN_FACTORY)->rect().center());
        QCOMPARE(StatusLine(), QString("Read XFLASH-ADDR: 0x1100 ... Bytes OK: 28"));
        QCOMPARE(QByteArray((const char *)&cal, 28), QByteArray((const char *)&rec, 28));
        QCOMPARE(slopeval, 544833 / 16384.0);
        // 544833 / 16384 is about 33.25397, which the control shows with four decimals as 33.254.
        QCOMPARE(Real(pCal1, CAL1_NUM_NEWSLOPE), 33.254);
        QCOMPARE(Int(pCal2, CAL2_NUM_SERNO), 777);
        QCOMPARE(Int(pCal2, CAL2_RING_OBJ), 473158);
        QCOMPARE(Int(pCal2, CAL2_NUM_XFSIZE), 1024);
        // This field keeps the slope in use; the slope of the factory record appears only as the
        // new slope on the other page.
        QCOMPARE(Real(pCal2, CAL2_NUM_SLOPE), std::round(dslope * 10000) / 10000);
        QCOMPARE(Real(pCal2, CAL2_NUM_OBJDIST), 250.0);
        QCOMPARE(Real(pCal2, CAL2_NUM_FIELD), 64.0);
        QCOMPARE(DSLOPE_UM, dslope);  // the sensor's slope changes only with SAVE
        QCOMPARE(RamSlope(), ram);

        // A failed read changes nothing.
        CalRecord other = rec;
        // Only the serial number differs, so it would give away a record taken over in spite of
        // the failed read.
        other.serNo = 555;
        sim()->setFlashPage(1, RecordPage(other));
        sim()->addFault({ORD_READ_CALIB_XF, lcxsim::FaultKind::Error, lcxsim::FaultMode::Once});
        slopeval = 3.0;
        Click(CAL1_BTN_FACTORY);
        QCOMPARE(StatusLine(), QString("XFlash-Read-Error:Timeout TCP-Server-error!"));
        QCOMPARE((int)cal.serNo, 777);
        QCOMPARE(slopeval, 3.0);
        QCOMPARE(Int(pCal2, CAL2_NUM_SERNO), 777);
        sim()->clearFaults();
    }

    void calibrationFile()
    {
        RightDoubleClick(CALIB_CAPTION);  // the picker works in service mode
        QCOMPARE(hide_flag, 0);
        QFile::copy(LCX_SAMPLE_CALFILE, ProgramDir() + "/Q-VOR-LCX.DAT");
        Popups().log.clear();

        const QString sample = ProgramDir() + "/Q-VOR-LCX.DAT";
        QCOMPARE(PickCalibrationFile(sample), sample);
        QCOMPARE(Popups().log, QStringList{"Q-VOR-LCX Calibration-File|Q-VOR-LCX.DAT"});
        QCOMPARE(cal_file_flag, 1);
        QCOMPARE(StatusLine(), QString("Calib.-file read: lookup table 1024 words"));
        QCOMPARE(Int(pCal2, CAL2_NUM_SERNO), 1234);
        QCOMPARE(Int(pCal2, CAL2_RING_HW), 472917);
        QCOMPARE(Int(pCal2, CAL2_RING_OBJ), 473120);
        QCOMPARE(Int(pCal2, CAL2_NUM_XFSIZE), 1024);
        QCOMPARE(Real(pCal2, CAL2_NUM_SLOPE), 125.0);
        QCOMPARE(Real(pCal2, CAL2_NUM_OBJDIST), 500.0);
        QCOMPARE(Real(pCal2, CAL2_NUM_FIELD), 128.0);
        // Table words lie low byte first: 12828 is 28 + 50 * 256. With 1024 words the last one
        // fills bytes 2046 and 2047.
        QCOMPARE((int)(linArray[0] | linArray[1] << 8), 6);
        QCOMPARE((int)(linArray[2046] | linArray[2047] << 8), 12828);
        const QByteArray calRead((const char *)&cal, 28);
        // Twice the 2048 bytes the sample's table needs, so changes behind its end are noticed as
        // well.
        const QByteArray tableRead((const char *)linArray, 4096);

        // Cancelled: the flag goes, the values stay.
        QCOMPARE(PickCalibrationFile(""), QString("No valid calib.-file selected!"));
        QCOMPARE(cal_file_flag, 0);
        QCOMPARE(QByteArray((const char *)&cal, 28), calRead);
        QCOMPARE(QByteArray((const char *)linArray, 4096), tableRead);

        // Rejected files: nothing of them is taken.
        const QByteArray header = "[HEADER]\r\nHW\tLCX_512_CL\r\nOBJ\tOBK_18_75\r\nSN\t99\r\nXF\t2048\r\n";
        struct Case {
            const char *name;
            QByteArray text;
            const char *status;
        } rejected[] = {
            {"comma.dat", header + "SLOPE\t12,5\r\nD\t1\r\nF\t2\r\n",
             "Calib.-file error: line 6 missing or not a number!"},
            {"short.dat", header + "SLOPE\t12.5\r\n", "Calib.-file error: line 7 missing or not a number!"},
            {"lower.dat", "[header]" + header.mid(8) + "SLOPE\t12.5\r\nD\t1\r\nF\t2\r\n",
             "Calib.-file error: no [HEADER] in line 1!"},
            {"table.dat", header + "SLOPE\t12.5\r\nD\t1\r\nF\t2\r\n[LOOKUP]\r\n1 x\r\n",
             "Calib.-file error: lookup table, line 10!"},
        };
        for (const Case &c : rejected) {
            // Set by hand so that the 0 below is the work of this refusal and not left from the
            // case before.
            cal_file_flag = 1;
            QCOMPARE(PickCalibrationFile(WriteFile(c.name, c.text)), QString("No valid calib.-file selected!"));
            QCOMPARE(cal_file_flag, 0);
            QCOMPARE(StatusLine(), QString(c.status));
            QCOMPARE(QByteArray((const char *)&cal, 28), calRead);
            QCOMPARE(QByteArray((const char *)linArray, 4096), tableRead);
        }
        QCOMPARE(PickCalibrationFile(ProgramDir() + "/missing.dat"), QString("No valid calib.-file selected!"));
        QCOMPARE(StatusLine(), QString("Calib.-file error: file cannot be opened!"));

        // Without a table the table is zero.
        const QString plain = WriteFile("plain.dat", header + "SLOPE\t33.254\r\nD\t99.9\r\nF\t12.5\r\n");
        QCOMPARE(PickCalibrationFile(plain), plain);
        QCOMPARE(cal_file_flag, 1);
        QCOMPARE(StatusLine(), QString("Calib.-file read: no lookup table - table set to 0!"));
        QCOMPARE(QByteArray((const char *)linArray, 4096), QByteArray(4096, '\0'));
        QCOMPARE(cal.objType, 473144);
        // Cut, not rounded: 33.254 * 16384 is about 544833.5 and ends as 544833.
        QCOMPARE(cal.umSlope, 544833u);
        // The fraction is dropped before scaling: 99.9 becomes 99 mm, stored as 99000 µm, and the
        // field size 12.5 becomes 12000 in the same way.
        QCOMPARE(cal.umObjectDist, 99000u);
        QCOMPARE(cal.umFieldSize, 12000u);
        QCOMPARE(Real(pCal2, CAL2_NUM_OBJDIST), 99.0);

        RightDoubleClick(CALIB_CAPTION);
        QCOMPARE(hide_flag, 1);
    }
};

QTEST_APPLESS_MAIN(TestCalibPage)
#include "tst_calibpage.moc"
