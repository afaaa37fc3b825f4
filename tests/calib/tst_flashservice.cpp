// Flash service run as the whole program against the simulator: header and
// lookup-table writes checked in the simulator's flash, the header read, the
// failure reports, the refusal during RUN, and the address and length rules
// of the five flash exchanges.
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <random>

#include "apphost.h"
#include "calibtest.h"
#include "globals.h"
#include "link/com232.h"
#include "link/flash.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace calibtest;

namespace {

using Page = std::array<uint8_t, 512>;

// Tests fill pages with a marker such as 0x77 that differs from 0xFF, the content after an erase.
// A page still holding the marker was neither erased nor written.
Page Filled(uint8_t byte)
{
    Page p;
    p.fill(byte);
    return p;
}

// Copies the page, so the result stays valid when a temporary from flashPage() is passed in.
QByteArray Bytes(const Page &p)
{
    return QByteArray((const char *)p.data(), (int)p.size());
}

// Reads the program's own table buffer at the time of the call, so it gives the expected content
// of flash page 2 + i only while the file under test is the one loaded. The cast comes before the
// addition, so the offset counts bytes.
QByteArray TableChunk(int i)
{
    return QByteArray((const char *)linArray + 512 * i, 512);
}

// A click toggles the switch, so it is clicked only when its state differs. The state is compared
// as a number: pass 0 or 1.
void SetSwitch(int control, int on)
{
    if (Int(pCalib, control) != on) Click(control);
}

// The name must be in Popups().files before the click, because the file selection started by the
// click takes its answer from there.
void LoadSampleFile()
{
    Popups().files = QStringList{ProgramDir() + "/Q-VOR-LCX.DAT"};
    Click(CAL2_PICBTN_CALFILE);
}

// Fails one exchange of the given order; later exchanges of the same order succeed again. The
// failure tests need this to show that work goes on after an error.
lcxsim::Fault ErrorOnce(int order)
{
    return {order, lcxsim::FaultKind::Error, lcxsim::FaultMode::Once};
}

}  // namespace

// All slots share one running program and one simulator. The flash pages, the loaded file and the
// globals such as cal and cal_file_flag carry over from slot to slot, so each test sets up the
// ones it depends on. Frame counters also run on, which is why tests compare differences.
class TestFlashService : public QObject {
    Q_OBJECT

    quint64 Frames(int order) { return sim()->framesReceived((uint8_t)order); }

private slots:
    void initTestCase()
    {
        // The sensor the sample calibration file was made for.
        QVERIFY(Start({"--serial", "1234", "--motion", "static"}));
        // QFile::copy does not overwrite: this fails if the program directory already holds a file
        // of that name.
        QVERIFY(QFile::copy(LCX_SAMPLE_CALFILE, ProgramDir() + "/Q-VOR-LCX.DAT"));
        ShowPage(3);
        // The double click has to clear hide_flag; the other slots then work with the controls of
        // the calibration page.
        RightDoubleClick(CALIB_CAPTION);
        QCOMPARE(hide_flag, 0);
    }
    void cleanupTestCase() { Finish(); }

    // Qt Test calls this before every test function and every data row. It turns both write
    // switches off, so a test has to switch on each part it wants written. Flash content and the
    // loaded file are not reset.
    void init()
    {
        sim()->clearFaults();
        Popups().log.clear();
        SetSwitch(CALIB_RBT_HEADER, 0);
        SetSwitch(CALIB_RBT_LOOKUP, 0);
    }

    // Read the header back, edit it on the page, write it: the reserved
    // words travel unchanged, lengths in micrometres, slope in Q14.
    void headerReadEditWrite()
    {
        // 2048000 is a slope of 125.0 in Q14. The fields add up to 28 bytes (4+4+2+2+4+4+4+4)
        // without gaps, which allows the raw byte comparison with cal below.
        const CalRecord rec{472917, 473120, 1111, 2048, {0xBEEF, 0xCAFE}, 2048000, 500000, 128000};
        sim()->setFlashPage(1, RecordPage(rec));
        Click(CALIB_BTN_READXF);
        // Flash addresses count 16-bit words from 0x1000. A page of 512 bytes is 0x100 words, so
        // page 1 starts at 0x1100 and page n at 0x1000 + n * 0x100.
        QCOMPARE(StatusLine(), QString("Read XFLASH-ADDR: 0x1100 ... Bytes OK: 28"));
        QCOMPARE(QByteArray((const char *)&cal, 28), QByteArray((const char *)&rec, 28));
        QCOMPARE(DSLOPE_UM, 125.0);
        QCOMPARE(Int(pCal2, CAL2_NUM_SERNO), 1111);

        Type(CAL2_NUM_SERNO, "4321");
        Choose(CAL2_RING_OBJ, 473143);
        Type(CAL2_NUM_XFSIZE, "1024");
        Type(CAL2_NUM_SLOPE, "12.5");
        Type(CAL2_NUM_OBJDIST, "99.9");
        Type(CAL2_NUM_FIELD, "12.8");
        std::array<Page, 8> table;
        // Keeps the eight table pages, 2 to 9, to prove at the end that writing the header leaves
        // them alone.
        for (int i = 0; i < 8; i++) table[i] = sim()->flashPage(2 + i);
        const quint64 erases = Frames(ORD_XF_ERASE), writes = Frames(ORD_XF_WRITE);

        SetSwitch(CALIB_RBT_HEADER, 1);
        QElapsedTimer t;
        t.start();
        Click(CALIB_BTN_WRITEXF);
        // A lower bound only: the write of one header, an erase and a write, has to take at least
        // 100 ms in total.
        QVERIFY(t.elapsed() >= 100);

        // The typed values after conversion: 12.5 * 16384 = 204800, 99.9 mm = 99900 um and 12.8 mm
        // = 12800 um. Unlike lengths from a file, typed lengths keep their tenths of a millimetre.
        // The hardware code and the reserved words come from the header read before.
        const CalRecord want{472917, 473143, 4321, 1024, {0xBEEF, 0xCAFE}, 204800, 99900, 12800};
        Page page = RecordPage(want);
        QCOMPARE(Bytes(sim()->flashPage(1)), Bytes(page));  // erased, then the 28 bytes
        QCOMPARE(StatusLine(), QString("WRITE calibration-data to XFLASH ... -> Ok!"));
        // The written slope must also become the one the program works with and shows, and the
        // pending new slope goes back to 0.
        QCOMPARE(DSLOPE_UM, 12.5);
        QCOMPARE(Real(pCal1, CAL1_NUM_SLOPE), 12.5);
        QCOMPARE(Real(pCal1, CAL1_NUM_NEWSLOPE), 0.0);
        QCOMPARE(Frames(ORD_XF_ERASE) - erases, 1ull);
        // The header is sent with its own order, ORD_WRITE_CALIB_XF. ORD_XF_WRITE carries only
        // table pages, so its count must not move here.
        QCOMPARE(Frames(ORD_XF_WRITE) - writes, 0ull);
        for (int i = 0; i < 8; i++) QCOMPARE(Bytes(sim()->flashPage(2 + i)), Bytes(table[i]));
    }

    void lookupWrite_data()
    {
        QTest::addColumn<bool>("withHeader");
        QTest::addColumn<int>("pages");
        // The file says 1024 words: pages 2 to 5.
        QTest::newRow("four pages") << false << 4;
        // Header first: its table size of 2048 makes the lookup write eight pages.
        QTest::newRow("header 2048, then eight pages") << true << 8;
    }
    void lookupWrite()
    {
        QFETCH(bool, withHeader);
        QFETCH(int, pages);
        LoadSampleFile();
        QCOMPARE(cal_file_flag, 1);
        // Loading the file sets the table size back to 1024, so the rows do not depend on which
        // one ran before.
        QCOMPARE((int)cal.xfSize, 1024);
        // Marks all eight possible table pages, so that with four pages the test can see that
        // pages 6 to 9 were left alone.
        for (int i = 2; i <= 9; i++) sim()->setFlashPage(i, Filled(0x77));
        if (withHeader) {
            Type(CAL2_NUM_XFSIZE, "2048");
            SetSwitch(CALIB_RBT_HEADER, 1);
        }
        SetSwitch(CALIB_RBT_LOOKUP, 1);
        const quint64 erases = Frames(ORD_XF_ERASE), writes = Frames(ORD_XF_WRITE);

        QElapsedTimer t;
        t.start();
        Click(CALIB_BTN_WRITEXF);
        // At least 100 ms for each erase and each page write: 800 ms for four pages and 1600 ms
        // for eight. The time for a header is not added to the bound.
        QVERIFY(t.elapsed() >= 2 * pages * 100);

        for (int i = 0; i < 8; i++) {
            const Page got = sim()->flashPage(2 + i);
            if (i < pages)
                QCOMPARE(Bytes(got), TableChunk(i));
            else
                QCOMPARE(Bytes(got), Bytes(Filled(0x77)));
        }
        // Chunk 7 holds words 1792 to 2047. The file fills only chunks 0 to 3, so with a table
        // size of 2048 the remaining pages are written as zeros.
        if (pages == 8) QCOMPARE(TableChunk(7), QByteArray(512, '\0'));  // the file's table has 1024 words
        // One erase per table page, plus one for the header page: 4 in the first row and 9 in the
        // second.
        QCOMPARE(Frames(ORD_XF_ERASE) - erases, quint64(pages + (withHeader ? 1 : 0)));
        QCOMPARE(Frames(ORD_XF_WRITE) - writes, quint64(pages));
        // The line left standing is that of the last page written: page 5 is at 0x1500 and page 9
        // at 0x1900.
        QCOMPARE(StatusLine(), QString(pages == 8 ? "Write XFLASH OK Addr=0x1900" : "Write XFLASH OK Addr=0x1500"));
        // The file selection is the only popup. No question about the sensor may appear, because
        // the serial number in the file is that of the simulated sensor.
        QCOMPARE(Popups().log, QStringList{"Q-VOR-LCX Calibration-File|Q-VOR-LCX.DAT"});
    }

    // Reading the header and writing it back without an edit leaves the
    // page as it was, for any header: odd lengths in micrometres, slopes
    // finer than the field shows, codes the rings do not list.
    void headerRoundTripUnedited()
    {
        // The seed changes with every run and is printed, so a failing set of headers can be
        // produced again by putting the printed number here.
        const quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
        qInfo("header seed %u", seed);
        std::mt19937 rng(seed);
        // Both bounds are included, so any(0, 7) below reaches each of the eight objective codes.
        auto any = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
        const uint32_t objectives[] = {0, 473120, 473141, 473142, 473158, 473167, 473143, 473144};
        SetSwitch(CALIB_RBT_HEADER, 1);
        for (int i = 0; i < 60; i++) {
            CalRecord rec;
            // The index mixes known and random codes: at i % 3 == 0 the hardware is the known one,
            // at 1 the objective is taken from the list, at 2 both are random. Odd rounds also use
            // a random table size.
            rec.hwType = i % 3 == 0 ? 472917 : any(0, 0xFFFFFFFFu);
            rec.objType = i % 3 == 1 ? objectives[any(0, 7)] : any(0, 0xFFFFFFFFu);
            rec.serNo = uint16_t(any(0, 65535));
            rec.xfSize = uint16_t(i % 2 ? any(0, 65535) : 1024);
            rec.reserved[0] = uint16_t(any(0, 65535));
            rec.reserved[1] = uint16_t(any(0, 65535));
            rec.umSlope = any(0, 0xFFFFFFFFu);
            // The first round is fixed at 1.001 mm and 0.999 mm. Cutting to whole millimetres or
            // rounding to hundredths on the way through the page would change both.
            rec.umObjectDist = i == 0 ? 1001 : any(0, 10000000);
            rec.umFieldSize = i == 0 ? 999 : any(0, 10000000);
            const Page page = RecordPage(rec);
            sim()->setFlashPage(1, page);
            // The read has to come first: it loads the record into the program, and the write then
            // sends it back from there.
            Click(CALIB_BTN_READXF);
            Click(CALIB_BTN_WRITEXF);
            QCOMPARE(StatusLine(), QString("WRITE calibration-data to XFLASH ... -> Ok!"));
            // Compares the whole page and not just the record. On failure the message names the
            // fields, which is easier to use than two blocks of 512 bytes.
            if (Bytes(sim()->flashPage(1)) != Bytes(page))
                QFAIL(qPrintable(QString("header %1 changed: hw %2 obj %3 slope %4 dist %5 field %6")
                                     .arg(i)
                                     .arg(rec.hwType)
                                     .arg(rec.objType)
                                     .arg(rec.umSlope)
                                     .arg(rec.umObjectDist)
                                     .arg(rec.umFieldSize)));
        }
        // A code the ring does not list is shown as what it is.
        auto *ring = qobject_cast<QComboBox *>(W(CAL2_RING_HW));
        CalRecord rec{123456, 473120, 1, 1024, {0, 0}, 2048000, 500000, 128000};
        sim()->setFlashPage(1, RecordPage(rec));
        Click(CALIB_BTN_READXF);
        QCOMPARE(ring->currentText(), QString("123456 (set in sensor)"));
    }

    // A file without a lookup table enables no table write: the sensor's
    // table stays (it used to be replaced by zeros).
    void lookupWithoutTableInFile()
    {
        QFile sample(LCX_SAMPLE_CALFILE);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QByteArray text = sample.readAll();
        text.truncate(text.indexOf("[LOOKUP]"));
        const QString path = ProgramDir() + "/header-only.dat";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing flushes the data to disk before the click below lets the program open the same
        // file.
        f.close();
        Popups().files = QStringList{path};
        Click(CAL2_PICBTN_CALFILE);
        // The file counts as valid although it has no table, so the refusal below is about the
        // missing table and not about a missing file; lookupWithoutFile covers that case.
        QCOMPARE(cal_file_flag, 1);
        for (int i = 2; i <= 5; i++) sim()->setFlashPage(i, Filled(0x77));
        // Choosing the file has added an entry of its own. Without clearing, the comparison with a
        // single message would fail.
        Popups().log.clear();
        const quint64 erases = Frames(ORD_XF_ERASE), writes = Frames(ORD_XF_WRITE);
        SetSwitch(CALIB_RBT_LOOKUP, 1);
        Click(CALIB_BTN_WRITEXF);
        QCOMPARE(Popups().log,
                 QStringList{"Info|The calibration file has no lookup table - the table is not written!"});
        // Not even an erase may be sent, since that alone would destroy the table in the sensor.
        QCOMPARE(Frames(ORD_XF_ERASE), erases);
        QCOMPARE(Frames(ORD_XF_WRITE), writes);
        for (int i = 2; i <= 5; i++) QCOMPARE(Bytes(sim()->flashPage(i)), Bytes(Filled(0x77)));
    }

    // Calibration data from a file made for another sensor: the user is
    // asked with both serial numbers; No writes nothing.
    void fileForAnotherSensorAsks_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("lookup");
        QTest::addColumn<int>("answer");
        // The answer 0 stands for No and 1 for Yes.
        QTest::newRow("header, no") << true << false << 0;
        QTest::newRow("table, no") << false << true << 0;
        QTest::newRow("both, yes") << true << true << 1;
    }
    void fileForAnotherSensorAsks()
    {
        QFETCH(bool, header);
        QFETCH(bool, lookup);
        QFETCH(int, answer);
        QFile sample(LCX_SAMPLE_CALFILE);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QByteArray text = sample.readAll();
        const int at = text.indexOf("1234");
        QVERIFY(at > 0);
        // Replaces the first "1234" by a number of equal length, so nothing else in the file
        // moves. The check of cal.serNo below proves that the serial number was hit.
        text.replace(at, 4, "4711");
        const QString path = ProgramDir() + "/other-sensor.dat";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        Popups().files = QStringList{path};
        Click(CAL2_PICBTN_CALFILE);
        QCOMPARE((int)cal.serNo, 4711);
        // Different markers for the header page and the table pages, both different from an erased
        // page.
        sim()->setFlashPage(1, Filled(0x55));
        for (int i = 2; i <= 5; i++) sim()->setFlashPage(i, Filled(0x77));
        SetSwitch(CALIB_RBT_HEADER, header);
        SetSwitch(CALIB_RBT_LOOKUP, lookup);
        Popups().log.clear();
        Popups().confirm = {answer};
        const quint64 erases = Frames(ORD_XF_ERASE);
        Click(CALIB_BTN_WRITEXF);
        // One question for the whole write, also in the row where header and table are both
        // switched on.
        QCOMPARE(Popups().log.size(), 1);
        QVERIFY2(Popups().log[0].contains("4711") && Popups().log[0].contains("1234"), qPrintable(Popups().log[0]));
        if (answer == 0) {
            // The question has to come before the first erase: after No there is no erase frame,
            // and both markers are still in place.
            QCOMPARE(Frames(ORD_XF_ERASE), erases);
            QCOMPARE(Bytes(sim()->flashPage(1)), Bytes(Filled(0x55)));
            QCOMPARE(Bytes(sim()->flashPage(2)), Bytes(Filled(0x77)));
            QCOMPARE(StatusLine(), QString("XFLASH not written: calibration file is for another sensor!"));
        } else {
            // After Yes the serial number of the file is written as it is, although it does not
            // match the sensor.
            QCOMPARE(RecordOf(sim()->flashPage(1)).serNo, (uint16_t)4711);
            QCOMPARE(Bytes(sim()->flashPage(2)), TableChunk(0));
        }
        // init() does not clear the prepared answers, so they are removed here to keep one from
        // serving a question in a later test.
        Popups().confirm.clear();
    }

    void lookupWithoutFile()
    {
        Popups().files = QStringList{""};
        Click(CAL2_PICBTN_CALFILE);
        // Earlier tests have loaded valid files. The selection made here must drop that state, or
        // the old table would still be written.
        QCOMPARE(cal_file_flag, 0);
        Popups().log.clear();
        const quint64 erases = Frames(ORD_XF_ERASE), writes = Frames(ORD_XF_WRITE);
        SetSwitch(CALIB_RBT_LOOKUP, 1);
        Click(CALIB_BTN_WRITEXF);
        QCOMPARE(Popups().log, QStringList{"Info|No valid calibration file selected!"});
        QCOMPARE(Frames(ORD_XF_ERASE), erases);
        QCOMPARE(Frames(ORD_XF_WRITE), writes);
    }

    // A failed step anywhere ends with a status line that says so.
    void writeFailures_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("lookup");
        QTest::addColumn<int>("failingOrder");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("headerWrites");
        QTest::addColumn<int>("pageWrites");
        // headerWrites counts ORD_WRITE_CALIB_XF frames and pageWrites counts ORD_XF_WRITE frames.
        // A failed erase stops the header before its write, so both are 0.
        QTest::newRow("header: erase fails, write skipped")
            << true << false << (int)ORD_XF_ERASE << "XFLASH write failed: HEADER!" << 0 << 0;
        QTest::newRow("header: write fails") << true << false << (int)ORD_WRITE_CALIB_XF
                                             << "XFLASH write failed: HEADER!" << 1 << 0;
        // The table is still written in full after the header has failed, but its success must not
        // cover up the header error in the status line.
        QTest::newRow("header fails, lookup succeeds") << true << true << (int)ORD_WRITE_CALIB_XF
                                                       << "XFLASH write failed: HEADER!" << 1 << 4;
        // In contrast to the header, a page whose erase failed is still written: all four page
        // writes are expected.
        QTest::newRow("lookup: an erase fails") << false << true << (int)ORD_XF_ERASE
                                                << "XFLASH write failed: LOOKUP-TABLE!" << 0 << 4;
        QTest::newRow("lookup: a page write fails") << false << true << (int)ORD_XF_WRITE
                                                    << "XFLASH write failed: LOOKUP-TABLE!" << 0 << 4;
    }
    void writeFailures()
    {
        QFETCH(bool, header);
        QFETCH(bool, lookup);
        QFETCH(int, failingOrder);
        QFETCH(QString, status);
        QFETCH(int, headerWrites);
        QFETCH(int, pageWrites);
        LoadSampleFile();
        // 1024 words of two bytes fill four pages of 512 bytes, the number the pageWrites column
        // counts on.
        Type(CAL2_NUM_XFSIZE, "1024");
        for (int i = 2; i <= 5; i++) sim()->setFlashPage(i, Filled(0x77));
        SetSwitch(CALIB_RBT_HEADER, header);
        SetSwitch(CALIB_RBT_LOOKUP, lookup);
        const quint64 calWrites = Frames(ORD_WRITE_CALIB_XF), writes = Frames(ORD_XF_WRITE);
        // Set last, right before the write, so that the single error meets the exchange under
        // test.
        sim()->addFault(ErrorOnce(failingOrder));

        Click(CALIB_BTN_WRITEXF);
        QCOMPARE(StatusLine(), status);
        QCOMPARE(QString(szStatus), status);
        QCOMPARE(Frames(ORD_WRITE_CALIB_XF) - calWrites, quint64(headerWrites));
        // Every page is still tried after a failure.
        QCOMPARE(Frames(ORD_XF_WRITE) - writes, quint64(pageWrites));
        if (failingOrder == ORD_XF_WRITE) {
            QCOMPARE(Bytes(sim()->flashPage(2)), Bytes(Filled(0xFF)));  // erased, its write refused
            // The fault used itself up on the first page, so the last page must hold its part of
            // the table.
            QCOMPARE(Bytes(sim()->flashPage(5)), TableChunk(3));
        }
    }

    // Flash controls do not start exchanges while RUN owns the link.
    void refusedDuringRun()
    {
        // With the header switched on the write would have work to do, so the refusal can only
        // come from RUN.
        SetSwitch(CALIB_RBT_HEADER, 1);
        const quint64 reads = Frames(ORD_READ_CALIB_XF), erases = Frames(ORD_XF_ERASE);
        QString readStatus, writeStatus;
        Script s;
        // The step waits until RUN is active, with stop_flag at 0, and a measured value has
        // arrived, so the clicks fall into a running transfer.
        s.Add([] { return stop_flag == 0 && raw.mValue != 0; },
              [&] {
                  Click(CALIB_BTN_READXF);
                  // The status line is saved at once because the next click replaces it. The
                  // comparisons are made after RUN has ended.
                  readStatus = StatusLine();
                  Click(CALIB_BTN_WRITEXF);
                  writeStatus = StatusLine();
                  Click(PANEL_BTN_STOP);
              });
        // The script must be started before RUN is clicked: Finished() is checked as soon as that
        // click returns, so the steps, including the STOP, have to run while it is in progress.
        s.Start();
        Click(PANEL_BTN_RUN);
        QVERIFY(s.Finished());
        const QString refused = "XFLASH access not possible while data-transfer runs: press STOP!";
        QCOMPARE(readStatus, refused);
        QCOMPARE(writeStatus, refused);
        QCOMPARE(Frames(ORD_READ_CALIB_XF), reads);
        QCOMPARE(Frames(ORD_XF_ERASE), erases);
        QCOMPARE(stop_flag, 1);
    }

    void addressRules()
    {
        unsigned char two[2] = {0x12, 0x34};
        const quint64 writes = Frames(ORD_XF_WRITE), erases = Frames(ORD_XF_ERASE);
        // Writes are accepted from 0x1000 to 0x1FFF. The list holds the nearest address on either
        // side and both ends of the 16-bit range; each returns -2, and the counts below show that
        // no frame is sent.
        for (unsigned short a : {0x0FFF, 0x2000, 0x0000, 0xFFFF}) {
            QCOMPARE(WriteXFLASH(a, two, 2), -2);
            QCOMPARE(StatusLine(), QString("XFLASH write-error -2:address out of range!"));
            QCOMPARE(QString(szStatus), QString());
        }
        // An erase needs the start of a page. 0x1180 and 0x1001 lie inside a page; 0x0F00 and
        // 0x2000 are even page starts, but outside the flash.
        for (unsigned short a : {0x1180, 0x0F00, 0x2000, 0x1001}) {
            QCOMPARE(ClearXFLASHpage(a), -1);
            QCOMPARE(StatusLine(), QString("Erase error: no valid XFLASH-Address"));
        }
        QCOMPARE(Frames(ORD_XF_WRITE), writes);
        QCOMPARE(Frames(ORD_XF_ERASE), erases);

        QCOMPARE(XflashPageIndex(0x1000), 0);
        QCOMPARE(XflashPageIndex(0x1F00), 15);
        QCOMPARE(XflashPageIndex(0x1180), -1);
        // Success is 0 here, while WriteXFLASH and ReadXFLASH return 1. The two kinds of result
        // must not be checked in the same way.
        QCOMPARE(ClearXFLASHpage(0x1000), 0);
        QCOMPARE(StatusLine(), QString("Erase XFLASH-PAGE0 -> Ok!"));
        QCOMPARE(ClearXFLASHpage(0x1F00), 0);
        QCOMPARE(StatusLine(), QString("Erase XFLASH-PAGE15 -> Ok!"));
        QCOMPARE(Bytes(sim()->flashPage(15)), Bytes(Filled(0xFF)));

        // The last word of the flash is a valid address.
        QCOMPARE(WriteXFLASH(0x1FFF, two, 2), 1);
        QCOMPARE(StatusLine(), QString("Write XFLASH OK Addr=0x1FFF"));
        const Page last = sim()->flashPage(15);
        QCOMPARE((int)last[510], 0x12);
        QCOMPARE((int)last[511], 0x34);
    }

    // 600 bytes are cut to one page by every operation.
    void lengthRules()
    {
        unsigned char data[600], back[600];
        // The pattern runs 3, 10, 17 and so on. Byte 512 is 3 again, so one byte too many would
        // show both in page 11, filled with 0x33, and in the 0xEE behind the read data.
        for (int i = 0; i < 600; i++) data[i] = (unsigned char)(i * 7 + 3);
        sim()->setFlashPage(10, Filled(0x33));
        sim()->setFlashPage(11, Filled(0x33));
        // Earlier tests may have raised the simulator's counters, and badData has to be 0 at the
        // end of this one.
        sim()->resetCounters();

        QCOMPARE(WriteXFLASH(0x1A00, data, 600), 1);
        QCOMPARE(StatusLine(), QString("Write XFLASH OK Addr=0x1A00"));
        QCOMPARE(Bytes(sim()->flashPage(10)), QByteArray((const char *)data, 512));
        QCOMPARE(Bytes(sim()->flashPage(11)), Bytes(Filled(0x33)));

        memset(back, 0xEE, sizeof back);
        QCOMPARE(ReadXFLASH(0x1A00, back, 600), 1);
        // The read prints the address in lower case and the write in upper case. The comparison is
        // exact, so this difference is part of what is tested.
        QCOMPARE(StatusLine(), QString("Read XFLASH-ADDR: 0x1a00 ... Bytes OK: 512"));
        QCOMPARE(QByteArray((const char *)back, 512), QByteArray((const char *)data, 512));
        QCOMPARE((int)back[512], 0xEE);

        // The next write replaces the sensor's header page with test data. The page is kept here
        // and put back at the end.
        const Page header = sim()->flashPage(1);
        QCOMPARE(WriteCalibDataToXF(data, 600), 1);
        QCOMPARE(StatusLine(), QString("WRITE calibration-data to XFLASH ... -> Ok!"));
        QCOMPARE(Bytes(sim()->flashPage(1)), QByteArray((const char *)data, 512));

        // The sensor answers 28 bytes: the rest of the 512 read are zeros.
        memset(back, 0xEE, sizeof back);
        QCOMPARE(ReadCalibDataFromXF(back, 600), 1);
        QCOMPARE(StatusLine(), QString("Read XFLASH-ADDR: 0x1100 ... Bytes OK: 512"));
        QCOMPARE(QByteArray((const char *)back, 28), QByteArray((const char *)data, 28));
        QCOMPARE(QByteArray((const char *)back + 28, 512 - 28), QByteArray(512 - 28, '\0'));
        QCOMPARE((int)back[512], 0xEE);
        QCOMPARE(sim()->counters().badData, 0ull);
        sim()->setFlashPage(1, header);
    }

    void exchangeFailures()
    {
        unsigned char buf[512] = {};
        // Each fault serves exactly the next call, so every block sets its own right before it.
        sim()->addFault(ErrorOnce(ORD_XF_ERASE));
        QCOMPARE(ClearXFLASHpage(0x1A00), -1);
        QCOMPARE(StatusLine(), QString("Erase-Error:Timeout TCP-Server-error!"));
        // After a failed erase szStatus keeps the name of the step, while the status line carries
        // the reason. 0x1A00 is page 10.
        QCOMPARE(QString(szStatus), QString("Erase XFLASH-PAGE10"));

        sim()->addFault(ErrorOnce(ORD_XF_WRITE));
        QCOMPARE(WriteXFLASH(0x1A00, buf, 512), -1);
        QCOMPARE(StatusLine(), QString("Write XFLASH Error Addr=0x1A00"));

        sim()->addFault(ErrorOnce(ORD_XF_READ));
        // A failed page read returns 0, but a failed header read returns -1. A caller that tests
        // only for negative values would miss the first.
        QCOMPARE(ReadXFLASH(0x1A00, buf, 512), 0);
        QCOMPARE(StatusLine(), QString("XFlash-Read-Error:Timeout TCP-Server-error!"));

        sim()->addFault(ErrorOnce(ORD_WRITE_CALIB_XF));
        // 28 is the size of the calibration record, the length also used for a normal header read.
        QCOMPARE(WriteCalibDataToXF(&cal, 28), -1);
        QCOMPARE(StatusLine(), QString("CALIB-Write-Error:Timeout TCP-Server-error!"));

        sim()->addFault(ErrorOnce(ORD_READ_CALIB_XF));
        QCOMPARE(ReadCalibDataFromXF(buf, 28), -1);
        QCOMPARE(StatusLine(), QString("XFlash-Read-Error:Timeout TCP-Server-error!"));
    }
};

QTEST_APPLESS_MAIN(TestFlashService)
#include "tst_flashservice.moc"
