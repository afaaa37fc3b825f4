// Every kind of write of the whole program against the simulator, driven by
// real clicks and keys: each makes exactly its journal entries, with old and
// new values as the simulator held them before and after; a failed write
// makes failed entries and changes nothing else; a journal that cannot be
// written gives a message and does not keep the write from the sensor.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>

#include "append.h"
#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "journal.h"
#include "journalviewer.h"
#include "link/com232.h"
#include "../params/params_util.h"
#include "report.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;
using namespace params_test;

namespace {

QString JournalFile() { return ProgramDir() + "/" + kJournalFile; }

std::vector<JournalEntry> All()
{
    std::string bytes;
    ReadFileBytes(JournalFile().toLocal8Bit().constData(), bytes);
    return JournalParse(bytes);
}

// The entries added since a count taken before the action.
std::vector<JournalEntry> Since(size_t count)
{
    const auto all = All();
    return std::vector<JournalEntry>(all.begin() + (long)std::min(count, all.size()), all.end());
}

// One entry per field that differs between the two sets, each with the
// set's values, in the parameter file's order.
void ExpectParaEntries(const std::vector<JournalEntry> &got, const char *target, const ParaSet &before,
                       const ParaSet &after, const char *outcome)
{
    size_t n = 0;
    for (int i = 0; i < ParaFieldCount(); i++) {
        if (ParaFieldValue(before, i) == ParaFieldValue(after, i)) continue;
        QVERIFY2(n < got.size(), ParaFieldKey(i));
        const JournalEntry &e = got[n++];
        QCOMPARE(QString::fromStdString(e.field), QString(ParaFieldKey(i)));
        QCOMPARE(QString::fromStdString(e.target), QString(target));
        QCOMPARE(QString::fromStdString(e.oldValue), QString::number(ParaFieldValue(before, i)));
        QCOMPARE(QString::fromStdString(e.newValue), QString::number(ParaFieldValue(after, i)));
        QCOMPARE(QString::fromStdString(e.outcome), QString(outcome));
        QCOMPARE(QString::fromStdString(e.serial), QString("1234"));
        QCOMPARE(QString::fromStdString(e.program), QString("Q-VOR-LCX-Pilot"));
        QCOMPARE(QString::fromStdString(e.firmware), QString("Q-VOR-LCX V4.0.3 17.03.2016"));
    }
    QCOMPARE(got.size(), n);
}

void ExpectEntry(const JournalEntry &e, const char *target, const char *field, const QString &oldValue,
                 const QString &newValue, const char *outcome)
{
    QCOMPARE(QString::fromStdString(e.target), QString(target));
    QCOMPARE(QString::fromStdString(e.field), QString(field));
    QCOMPARE(QString::fromStdString(e.oldValue), oldValue);
    QCOMPARE(QString::fromStdString(e.newValue), newValue);
    QCOMPARE(QString::fromStdString(e.outcome), QString(outcome));
}

void Select(int radio)
{
    if (IntOf(radio) == 0) Click(radio);
    QCOMPARE(IntOf(radio), 1);
}

void EditTwoFields()
{
    ShowPageOf(PARA1_NUM_TEACH);
    Type(PARA1_NUM_TEACH, QString::number(IntOf(PARA1_NUM_TEACH) == 460 ? 470 : 460));
    Type(PARA1_NUM_TOLHIGH, QString::number(IntOf(PARA1_NUM_TOLHIGH) == 33 ? 34 : 33));
}

}  // namespace

class TstJournalWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--serial", "1234", "--motion", "static"}));
        QCOMPARE(err_flag, 0);
        QVERIFY(!QFile::exists(JournalFile()));  // reading writes nothing
    }
    void init()
    {
        sim()->clearFaults();
        Popups().confirm.clear();
        Popups().log.clear();
        stop_flag = 1;
        SelectRamTarget();
        Click(PANEL_BTN_GET);  // the controls show the sensor's set
    }
    void cleanupTestCase() { Finish(); }

    void send_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("target");
        QTest::newRow("RAM") << (int)PANEL_RBT_RAM << "RAM";
        QTest::newRow("EEPROM") << (int)PANEL_RBT_EEPROM << "EEPROM";
    }
    // The old values are the memory's own, also where it differs from what
    // the controls were loaded from (the EEPROM here).
    void send()
    {
        QFETCH(int, radio);
        QFETCH(QString, target);
        const bool ee = target == "EEPROM";
        ParaSet eeprom = SimEeprom();
        eeprom.Average = eeprom.Average == 4 ? 8 : 4;
        SetSimEeprom(eeprom);
        EditTwoFields();
        Select(radio);
        const ParaSet before = ee ? SimEeprom() : SimRam();
        const size_t count = All().size();

        Click(PANEL_BTN_SEND);

        QCOMPARE(StatusLine(), QString("Transmission successful - Line Ok!"));
        const ParaSet after = ee ? SimEeprom() : SimRam();
        QVERIFY(!Same(before, after));
        ExpectParaEntries(Since(count), ee ? "EEPROM" : "RAM", before, after, "sent");
        // The journal read back as a spreadsheet would: ten columns, the header first.
        QFile f(JournalFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QCOMPARE(lines.first(), QByteArray(kJournalHeader));
        for (const QByteArray &l : lines) QCOMPARE(l.count('\t'), 9);
    }

    void failedSendChangesNothingElse()
    {
        EditTwoFields();
        const ParaSet ram = SimRam(), eeprom = SimEeprom();
        const ParaSet wanted = [] { GetPanelValues(); return pset; }();
        sim()->addFault({ORD_WRITE_PARA_RAM, lcxsim::FaultKind::Error, lcxsim::FaultMode::Once});
        const size_t count = All().size();

        Click(PANEL_BTN_SEND);

        QCOMPARE(StatusLine(), QString("Transmission error [SEND]!"));
        QVERIFY(Same(SimRam(), ram) && Same(SimEeprom(), eeprom));
        ExpectParaEntries(Since(count), "RAM", ram, wanted, "failed");
    }

    void teach()
    {
        sim()->setObject(200, 300);
        ShowPageOf(PARA1_BTN_TEACH);
        const uint16_t before = SimRam().TeachValue;
        const size_t count = All().size();

        Click(PARA1_BTN_TEACH);

        const uint16_t after = SimRam().TeachValue;
        QVERIFY(after != before);
        const auto got = Since(count);
        QCOMPARE(got.size(), (size_t)1);
        ExpectEntry(got[0], "RAM", "Teach-Value", QString::number(before), QString::number(after), "verified");
    }

    void resetMaxMin()
    {
        ShowPageOf(PARA1_RING_ANAMODE);
        Choose(PARA1_RING_ANAMODE, 1);  // shows RESET
        const size_t count = All().size();
        const uint64_t resets = sim()->framesReceived(ORD_RESET);
        Click(PANEL_BTN_RESET);
        QCOMPARE(sim()->framesReceived(ORD_RESET), resets + 1);
        const auto got = Since(count);
        QCOMPARE(got.size(), (size_t)1);
        QCOMPARE(QString::fromStdString(got[0].field), QString("Max-Min-Values"));
        QCOMPARE(QString::fromStdString(got[0].newValue), QString("reset"));
        QCOMPARE(QString::fromStdString(got[0].outcome), QString("sent"));
    }

    void saveVideoThreshold_data()
    {
        QTest::addColumn<int>("targetSwitch");
        QTest::newRow("RAM") << 1;
        QTest::newRow("EEPROM") << 0;
    }
    // To EEPROM the value takes effect in the RAM too: one entry for each.
    void saveVideoThreshold()
    {
        QFETCH(int, targetSwitch);
        ParaSet p = SimRam();
        p.VideoThdMode = 1;
        p.VideoThdAuto = 70;
        SetSimRam(p);
        ParaSet e = SimEeprom();
        e.VideoThdAuto = 65;
        SetSimEeprom(e);
        // The program knows what it has read: both memories, as an engineer would before.
        Select(PANEL_RBT_EEPROM);
        Click(PANEL_BTN_GET);
        Select(PANEL_RBT_RAM);
        Click(PANEL_BTN_GET);
        ShowPageOf(PARA2_BINSW_TARGET);
        if (IntOf(PARA2_BINSW_TARGET) != targetSwitch) Click(PARA2_BINSW_TARGET);
        SlideByKey(PARA2_SLIDE_VTHD, 50, true);
        Popups().confirm = {1};
        const size_t count = All().size();

        Click(PARA2_BTN_SAVEVTHD);

        QCOMPARE((int)SimRam().VideoThdAuto, 50);
        const auto got = Since(count);
        if (targetSwitch == 1) {
            QCOMPARE(got.size(), (size_t)1);
            ExpectEntry(got[0], "RAM", "Video-Thd-Auto", "70", "50", "sent");
            QCOMPARE((int)SimEeprom().VideoThdAuto, 65);
        } else {
            QCOMPARE(got.size(), (size_t)2);
            ExpectEntry(got[0], "RAM", "Video-Thd-Auto", "70", "50", "sent");
            ExpectEntry(got[1], "EEPROM", "Video-Thd-Auto", "65", "50", "sent");
            QCOMPARE((int)SimEeprom().VideoThdAuto, 50);
        }
        p.VideoThdMode = 0;
        SetSimRam(p);
    }

    void flashHeader()
    {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 3);
        QWidget *w = W(CALIB_CAPTION);
        QTest::mouseDClick(w, Qt::RightButton, {}, w->rect().center());  // service mode
        QCOMPARE(hide_flag, 0);
        Click(CALIB_BTN_READXF);
        const uint16_t serial = cal.serNo;
        const int wanted = serial == 4321 ? 4322 : 4321;
        Type(CAL2_NUM_SERNO, QString::number(wanted));
        if (IntOf(CALIB_RBT_HEADER) == 0) Click(CALIB_RBT_HEADER);
        if (IntOf(CALIB_RBT_LOOKUP) == 1) Click(CALIB_RBT_LOOKUP);
        const size_t count = All().size();

        Click(CALIB_BTN_WRITEXF);

        CalRecord now;
        memcpy(&now, sim()->flashPage(1).data(), sizeof now);
        QCOMPARE((int)now.serNo, wanted);
        const auto got = Since(count);
        QCOMPARE(got.size(), (size_t)1);
        ExpectEntry(got[0], "FLASH", "Serial-Number", QString::number(serial), QString::number(wanted), "sent");
        Click(CALIB_RBT_HEADER);
    }

    // The service code on the recorder page unlocks the slope field.
    void calibrationSave()
    {
        ShowPageOf(REC_NUM_INTERVAL);
        Type(REC_NUM_INTERVAL, "8276");
        Type(REC_NUM_INTERVAL, "1");
        ShowPageOf(CAL1_CHK_ACTIVATE);
        QVERIFY(W(CAL1_NUM_SLOPE)->isEnabled());
        const uint32_t before = SimRam().umSlope;
        const size_t count = All().size();
        // Switching calibration on starts the measurement; SAVE goes out
        // through the loop, which then ends.
        QTimer::singleShot(400, [&] {
            Type(CAL1_NUM_SLOPE, before == 1024000 ? "50" : "62.5");
            Click(CAL1_BTN_SAVE);
        });
        QTimer::singleShot(5000, [] { if (stop_flag == 0) Click(PANEL_BTN_STOP); });
        Click(CAL1_CHK_ACTIVATE);
        QTRY_COMPARE_WITH_TIMEOUT(stop_flag, 1, 8000);

        const uint32_t after = SimRam().umSlope;
        QCOMPARE(after, (uint32_t)(before == 1024000 ? 50 * 16384 : 62.5 * 16384));
        const auto got = Since(count);
        QCOMPARE(got.size(), (size_t)1);
        ExpectEntry(got[0], "RAM", "um-Slope", QString::number(before), QString::number(after), "sent");
    }

    // The window asks once and lists the failure in the connection log; the
    // status line keeps the sensor's outcome, and the sensor has the set.
    void unwritableJournal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("read-only") << 0;
        QTest::newRow("a folder in its place") << 1;
        QTest::newRow("full disk") << 2;
    }
    void unwritableJournal()
    {
        QFETCH(int, kind);
        // Before the journal is moved aside: a skip must leave it in place.
        if (kind == 2 && !QFile::exists("/dev/full")) QSKIP("no /dev/full");
        const QString path = JournalFile(), kept = path + ".kept";
        if (!QFile::exists(path)) QCOMPARE(JournalWrite({JournalMake("RAM", "Power", "1", "2", JOURNAL_SENT)}), 1);
        QFile::remove(kept);
        QVERIFY(QFile::rename(path, kept));
        if (kind == 2) {
            QVERIFY(QFile::link("/dev/full", path));
        } else if (kind == 1) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(QFile::copy(kept, path));
            QFile::setPermissions(path, QFile::ReadOwner);
            // Tried, not asked: Wine running as root reports the file read-only
            // and still opens it for writing.
            if (QFile probe(path); probe.open(QIODevice::Append)) {
                probe.close();
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                QFile::remove(path);
                QFile::rename(kept, path);
                QSKIP("running as root: a read-only file can be written");
            }
        }
        const bool file = kind == 0;
        const QByteArray journalBefore = [&] { QFile f(path); return file && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
        EditTwoFields();
        const QString logBefore = ConnLog();

        Click(PANEL_BTN_SEND);

        QCOMPARE(StatusLine(), QString("Transmission successful - Line Ok!"));
        GetPanelValues();
        QVERIFY(Same(SimRam(), pset));
        QVERIFY(ConnLog().size() > logBefore.size());
        QVERIFY(ConnLog().mid(logBefore.size()).contains("CHANGE JOURNAL NOT WRITTEN (" + path));
        // The message comes once a run; later failures are in the log.
        static bool told = false;
        QCOMPARE(Popups().log.size(), told ? 0 : 1);
        if (!told) QVERIFY(Popups().log[0].startsWith("CHANGE JOURNAL|CHANGE JOURNAL NOT WRITTEN"));
        told = true;
        if (file) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), journalBefore);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        QVERIFY(kind == 1 ? QDir().rmdir(path) : QFile::remove(path));
        QVERIFY(QFile::rename(kept, path));
    }

    // FILE -> Change journal... (Ctrl+J): the connected sensor's entries,
    // newest first; emptying the filter shows every sensor's.
    void journalWindow()
    {
        JournalEntry other = JournalMake("RAM", "Power", "1", "2", JOURNAL_SENT);
        other.serial = "77";
        QVERIFY(JournalWrite({other}) == 1);
        const auto all = All();
        int mine = 0;
        for (const JournalEntry &e : all) mine += e.serial == "1234";
        QWidget *main = W(PANEL_BTN_SEND)->window();
        main->activateWindow();
        QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier);
        auto *win = static_cast<QWidget *>(JournalViewerWindow());
        QVERIFY(win && win->isVisible());
        auto *table = win->findChild<QTableWidget *>("JOURNALVIEW_TABLE");
        auto *filter = win->findChild<QLineEdit *>("JOURNALVIEW_SERIAL");
        QCOMPARE(filter->text(), QString("1234"));
        auto visible = [&] {
            QStringList rows;
            for (int r = 0; r < table->rowCount(); r++)
                if (!table->isRowHidden(r)) rows << table->item(r, 3)->text() + " " + table->item(r, 6)->text();
            return rows;
        };
        QCOMPARE(visible().size(), mine);
        QCOMPARE(table->item(0, 6)->text(), QString("Power"));  // newest first: the other sensor's entry
        QVERIFY(table->isRowHidden(0));
        QCOMPARE(visible().first(), QString("1234 ") + QString::fromStdString(all[all.size() - 2].field));
        filter->setFocus();
        QTest::keyClick(filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(filter, Qt::Key_Backspace);
        QCOMPARE(visible().size(), (int)all.size());
        QTest::keyClicks(filter, "77");
        QCOMPARE(visible(), QStringList{"77 Power"});
        win->close();
    }

    // The report's "Changes made": this sensor's entries since the connection.
    void reportChangesMade()
    {
        static ReportData d;
        ReportJournalChanges(&d);
        int mine = 0;
        for (const JournalEntry &e : All()) mine += e.serial == "1234";
        QCOMPARE(d.changes, mine);
        QVERIFY(d.changes > 5);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("r.pdf");
        QCOMPARE(WriteReportPdf(&d, pdf.toLocal8Bit().constData()), 0);
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) QSKIP("pdftotext not available");
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(text.contains("Changes made"));
        QVERIFY(text.contains("Teach-Value"));
        QVERIFY(text.contains("Serial-Number"));
        QVERIFY(text.contains("failed"));
    }
};

QTEST_MAIN(TstJournalWrites)
#include "tst_journal_writes.moc"
