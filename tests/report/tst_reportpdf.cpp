// The commissioning report of the whole program against the simulator,
// started from the menu bar's shortcut, read back with pdftotext: identity,
// every parameter with its RAM and EEPROM value (differences marked), the
// statistics of the measurement records the simulator sent, the free fields
// (remembered for the next report); A4, no colour; refused while RUN runs.
#include <QtTest>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "apphost.h"
#include "globals.h"
#include "simlog.h"
#include "uir.h"

using namespace apphost;

namespace {

// Fills the report's form when it appears: remembers what it showed first,
// types the given texts (none: leaves them) and presses OK or Cancel.
struct FormFiller {
    // The texts found before any typing, in the order Customer, Site, Engineer; a field that is
    // not found is left out.
    QStringList shown;
    bool seen = false;
};

// A newer filler retires the older ones still waiting.
int g_fillerGeneration = 0;

// Looks for the form by single-shot timers that start one another, which also fire inside the
// event loop of a modal dialog. The lambda copies the pointer f, so the FormFiller must outlive
// the test function; the callers make it static for that reason.
void PollForForm(FormFiller *f, const QStringList &texts, bool ok, int tries, int generation)
{
    QTimer::singleShot(25, qApp, [=] {
        // A retired chain ends here without starting another timer, so it cannot answer a form
        // meant for a later test.
        if (generation != g_fillerGeneration) return;
        // Whatever modal QDialog is active is taken for the form; its title is not looked at.
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            if (tries > 0) PollForForm(f, texts, ok, tries - 1, generation);
            return;
        }
        f->seen = true;
        f->shown.clear();
        const char *names[3] = {"Customer", "Site", "Engineer"};
        for (int i = 0; i < 3; i++) {
            auto *e = dlg->findChild<QLineEdit *>(names[i]);
            if (!e) continue;
            f->shown << e->text();
            if (i < texts.size()) {
                e->setFocus();
                // Selecting all first makes the typed text replace the remembered one instead of
                // being added to it.
                QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(e, texts[i]);
            }
        }
        auto *box = dlg->findChild<QDialogButtonBox *>();
        // The click closes the form, so the old texts must have been read and the new ones typed
        // by now.
        QTest::mouseClick(box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    });
}

// At 25 ms a poll, 400 tries wait about ten seconds for the form. Arm this before the key press
// that opens it, since that call may not return while the form is open.
void FillFormWhenShown(FormFiller *f, const QStringList &texts, bool ok, int tries = 400)
{
    PollForForm(f, texts, ok, tries, ++g_fillerGeneration);
}

QWidget *MainWindow() { return W(PANEL_STATUS)->window(); }

// Keys go where the user's keys go: into the active window, from there to its
// focus widget and the window's shortcuts (as the window system hands them on;
// a key sent to a widget straight missed the menu's Ctrl+R on Windows).
void PressCtrlR()
{
    if (!MainWindow()->isActiveWindow()) {
        MainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(MainWindow())) qWarning("the main window did not become active");
    }
    // The key goes to the QWindow and not to the widget, so Qt itself routes it to the focus
    // widget and the shortcuts.
    QTest::keyClick(MainWindow()->windowHandle(), Qt::Key_R, Qt::ControlModifier);
}

// The text is written beside the PDF. The layout option keeps a table row on one text line, which
// the row patterns need; a tool that is missing or fails gives an empty string.
QString PdfText(const QString &pdf)
{
    const QString txt = pdf + ".txt";
    if (QProcess::execute("pdftotext", {"-layout", pdf, txt}) != 0) return QString();
    QFile f(txt);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool Has(const QString &text, const QString &pattern)
{
    // Multiline lets ^ and $ match at each line, while a dot still stops at the line end. A
    // pattern built from these stays within one row, but \s may run on into the next line.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
}

// Parameter-file keys, the captions their pages show, byte offsets.
struct Param {
    const char *key;
    // The caption is used as a regular expression, so its brackets are escaped here; the key is
    // plain text and is escaped where the pattern is built.
    const char *caption;
    int offset;
};
// The offsets cover the 60-byte block without gaps: 28 values of two bytes at 0 to 54, then one of
// four bytes at 56.
const Param kParams[29] = {
    {"Power", "POWER", 0}, {"Power-Mode", "POWER-MODE", 2}, {"Background-Mode", "BACKGROUND-COMP-MODE", 4},
    {"Polarity", "POLARITY", 6}, {"Eval-Mode", "EVALUATION-MODE", 8}, {"Eval-Begin", "E-BEG", 10},
    {"Eval-End", "E-END", 12}, {"Teach-Value", "TEACH-VALUE \\[Pixel\\]", 14},
    {"Upper-Tolerance", "TOLERANCE-HIGH", 16}, {"Lower-Tolerance", "TOLERANCE-LOW", 18}, {"Average", "AVERAGE", 20},
    {"Ext-Trigger-Mode", "EXT-IN0-TRIG-MODE", 22}, {"Analog-Mode", "ANALOG-OUT", 24},
    {"CCD-OP-Mode", "CCD-OPERATION-MODE", 26}, {"Hardware-Mode", "HARDWARE OPERATION-MODE", 28},
    {"Video-Thd-Mode", "VIDEO-THD-MODE", 30}, {"Video-Thd-Fix", "V-THD \\(FIXED\\)", 32},
    {"Video-Thd-Auto", "V-THD \\(AUTO\\)", 34}, {"RS-232-Mode", "RS-232-MODE", 36},
    {"RS-232-Baudrate", "BAUDRATE", 38}, {"Filter-Type", "SMOOTH-VIDEO-SIGNAL", 40},
    {"Analog-Zoom-Mode", "ZOOM-MODE", 42}, {"Int-Trigger-Mode", "INTERNAL-TRIGGGER-MODE", 44},
    {"Trigger-Pixel", "MIN-TRIGGER-PIXEL", 46}, {"Output-Mode", "ANALOG-OUT-MODE", 48},
    {"Exposure-Time", "EXPOSURE-TIME \\[ms\\]", 50}, {"Tolerance-Mode", "TOLERANCE-MODE", 52},
    {"LED-Source", "LED LIGHT-SOURCE", 54}, {"um-Slope", "SLOPE \\[um/pixel\\]", 56},
};

// Puts a value together with the low byte first: 600 is stored as 88 and 2, and 88 + 2 * 256 =
// 600.
unsigned long Field(const std::array<uint8_t, 60> &p, const Param &f)
{
    unsigned long v = p[f.offset] | (p[f.offset + 1] << 8);
    // Only the last parameter has two more bytes. They are widened before the shift because a byte
    // of 128 or more moved up by 24 bits would not fit a 32-bit int.
    if (f.offset == 56) v |= (unsigned long)p[58] << 16 | (unsigned long)p[59] << 24;
    return v;
}

}  // namespace

// The order of the slots matters: reportFromTheMenu saves the three fields that the next test
// expects to find in the form.
class TstReportPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportFromTheMenu();
    void fieldsAreRememberedAndCancelWritesNothing();
    void refusedWhileRunning();
    void unwritableFileIsReported();

private:
    QTemporaryDir dir_;
    // The simulator's log of frames; the tests compare its count before and after to see what a
    // report asked of the sensor.
    QString log_;
};

void TstReportPdf::initTestCase()
{
    QVERIFY(dir_.isValid());
    log_ = dir_.filePath("frames.log");
    QVERIFY(Start({"--motion", "static", "--log", log_}));
    QCOMPARE(err_flag, 0);
    sim()->setObject(300.0, 700.0);
    // RAM differs from EEPROM in two fields.
    sim()->setRamField(14, 600);
    // Offsets 14 and 32 are Teach-Value and Video-Thd-Fix in kParams. The report test expects
    // exactly two rows marked DIFF, so a further change here must be counted there too.
    sim()->setRamField(32, 45);
}

void TstReportPdf::cleanupTestCase()
{
    Finish();
}

void TstReportPdf::reportFromTheMenu()
{
    const QString pdf = dir_.filePath("report.pdf");
    static FormFiller form;
    form = FormFiller();
    FillFormWhenShown(&form, {"ACME Rolling Mill", "Line 3, Hall B", "J. Doe"}, true);
    // The answer for the file dialog is queued before the key press, because the program asks for
    // the name in the course of the same command.
    Popups().files = QStringList{pdf};
    // Frames logged up to here, from the start-up for instance, are left out of the statistics
    // worked out below.
    const int before = CountSent(log_);
    PressCtrlR();
    QTRY_VERIFY2_WITH_TIMEOUT(form.seen, qPrintable("no form; status line: " + StatusLine()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(StatusLine(), QString("Report written to PDF file!"), 60000);
    QVERIFY(QFileInfo(pdf).size() > 1000);

    // LCX_KEEP_REPORT=FILE keeps a copy (the sample report in docs/ is one).
    if (qEnvironmentVariableIsSet("LCX_KEEP_REPORT")) {
        // QFile::copy does not overwrite, so an older copy has to go first.
        QFile::remove(qEnvironmentVariable("LCX_KEEP_REPORT"));
        QFile::copy(pdf, qEnvironmentVariable("LCX_KEEP_REPORT"));
    }
#ifdef Q_OS_WIN
    // The written document is read with poppler's pdftotext, which a Windows machine has not.
    QSKIP("no pdftotext on Windows: the report was written, its text is read on Linux");
#endif
    const QString text = PdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext gave no text");

    // Identity: the simulator's own.
    QVERIFY(Has(text, "Model\\s+Q-VOR-LCX\\b"));
    QVERIFY(Has(text, "Firmware\\s+Q-VOR-LCX V4\\.0\\.3 17\\.03\\.2016"));
    QVERIFY(Has(text, "Serial number\\s+1234\\b"));
    QVERIFY(Has(text, "Pixel count\\s+1024\\b"));
    QVERIFY(Has(text, "Sensor type\\s+361206\\b"));
    QVERIFY(Has(text, "Objective\\s+\\S+"));
    // The dot before m stands for the micro sign, so the check does not depend on how that
    // character comes out of the PDF.
    QVERIFY(Has(text, "Slope\\s+[0-9]+\\.[0-9]{4} .m/pixel"));

    // Every parameter: page caption, key, RAM and EEPROM value, DIFF where they differ.
    const auto ram = sim()->ramParams(), ee = sim()->eepromParams();
    int diffs = 0;
    for (const Param &p : kParams) {
        const unsigned long r = Field(ram, p), e = Field(ee, p);
        // The word boundaries after the numbers keep 60 from matching 600. Caption and key go in
        // with one arg call, so neither can disturb the other's place marker.
        const QString row = QString("^.*\\s%1\\s+%2\\s+%3\\b.*\\s%4\\b.*$").arg(p.caption, QRegularExpression::escape(p.key)).arg(r).arg(e);
        const auto m = QRegularExpression(row, QRegularExpression::MultilineOption).match(text);
        QVERIFY2(m.hasMatch(), p.key);
        // This checks both ways: DIFF must stand in a row whose values differ and must be absent
        // from one whose values agree.
        QCOMPARE(m.captured(0).contains("DIFF"), r != e);
        diffs += r != e;
    }
    QCOMPARE(diffs, 2);

    // Statistics of the measurement records the simulator sent for the report.
    QList<SentFrame> sent = SentFrames(log_, before);
    bool video = false;
    QVector<double> px, mm, rate;
    for (const SentFrame &f : sent) {
        if (f.order == 9 && f.word == 0) video = true;
        if (f.order != 8) continue;
        px << U16(f.data, 4);
        mm << U32(f.data, 8) / 1000.0;
        // The field at 36 is a time in microseconds, so 2000 gives 500 scans per second. Zero
        // would divide by zero and is left out of the mean.
        if (U32(f.data, 36) > 0) rate << 1e6 / U32(f.data, 36);
    }
    QVERIFY(video);
    QCOMPARE(px.size(), 200);
    auto mean = [](const QVector<double> &v) {
        double s = 0;
        for (double x : v) s += x;
        return s / v.size();
    };
    auto sd = [&](const QVector<double> &v) {
        const double m = mean(v);
        double s = 0;
        for (double x : v) s += (x - m) * (x - m);
        // Division by n - 1 gives the sample standard deviation, so 200 records are divided by
        // 199.
        return std::sqrt(s / (v.size() - 1));
    };
    QVERIFY(Has(text, "Samples\\s+200 in [0-9.]+ s"));
    // The report must average the rates and not invert the average time: 1000 and 2000
    // microseconds give 750 scans per second, not 667.
    QVERIFY(Has(text, QString("Scans/s\\s+%1\\b").arg(mean(rate), 0, 'f', 1)));
    QVERIFY2(Has(text, QString("Mean\\s+%1 pixel = %2 mm").arg(mean(px), 0, 'f', 2).arg(mean(mm), 0, 'f', 4)),
             qPrintable(QString::number(mean(px))));
    QVERIFY(Has(text, QString("Standard deviation\\s+%1 pixel = %2 mm").arg(sd(px), 0, 'f', 2).arg(sd(mm), 0, 'f', 4)));
    // Extremes are single readings, whole pixels and thousandths of a millimetre, so they carry
    // fewer decimals than the mean and the deviation.
    QVERIFY(Has(text, QString("Minimum\\s+%1 pixel = %2 mm")
                          .arg(*std::min_element(px.begin(), px.end()), 0, 'f', 0)
                          .arg(*std::min_element(mm.begin(), mm.end()), 0, 'f', 3)));
    QVERIFY(Has(text, QString("Maximum\\s+%1 pixel = %2 mm")
                          .arg(*std::max_element(px.begin(), px.end()), 0, 'f', 0)
                          .arg(*std::max_element(mm.begin(), mm.end()), 0, 'f', 3)));

    // Free fields, date and time, program version.
    QVERIFY(Has(text, "Customer\\s+ACME Rolling Mill"));
    QVERIFY(Has(text, "Site\\s+Line 3, Hall B"));
    QVERIFY(Has(text, "Engineer\\s+J\\. Doe"));
    QVERIFY(Has(text, "Date\\s+[0-9]{2}-[0-9]{2}-[0-9]{4}"));
    QVERIFY(Has(text, "Time\\s+[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    QVERIFY(Has(text, "Program version\\s+Q-VOR-LCX-Pilot, Build: V4\\.0\\.0"));

    // A4, and nothing in colour.
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(30000));
    // A4 is 595.28 by 841.89 points; the pattern takes these as well as the rounded 595 x 842.
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")));
    const QString prefix = dir_.filePath("page");
    // At 40 dots per inch a page is only about 331 by 468 pixels, which keeps the loop over each
    // pixel short.
    QCOMPARE(QProcess::execute("pdftoppm", {"-r", "40", "-png", pdf, prefix}), 0);
    int pages = 0;
    for (const QFileInfo &fi : QDir(dir_.path()).entryInfoList({"page*.png"})) {
        const QImage img(fi.filePath());
        QVERIFY(!img.isNull());
        pages++;
        for (int y = 0; y < img.height(); y++)
            for (int x = 0; x < img.width(); x++) {
                const QColor c = img.pixelColor(x, y);
                // Grey has three equal channels. Neighbouring channels may differ by up to 23, so
                // 120, 120, 130 passes and 200, 0, 0 fails.
                QVERIFY2(qAbs(c.red() - c.green()) < 24 && qAbs(c.green() - c.blue()) < 24,
                         qPrintable(QString("%1 (%2,%3)").arg(fi.fileName()).arg(x).arg(y)));
            }
    }
    // This also makes sure that the colour loop had pages to look at.
    QVERIFY(pages >= 2);
}

void TstReportPdf::fieldsAreRememberedAndCancelWritesNothing()
{
    QFile ini(ProgramDir() + "/LCX-Report.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString saved = QString::fromLatin1(ini.readAll());
    QVERIFY(saved.contains("ACME Rolling Mill") && saved.contains("J. Doe"));

    const QString pdf = dir_.filePath("second.pdf");
    const int before = CountSent(log_);
    static FormFiller form;
    form = FormFiller();
    FillFormWhenShown(&form, {}, false);
    Popups().files = QStringList{pdf};
    PressCtrlR();
    QTRY_VERIFY_WITH_TIMEOUT(form.seen, 10000);
    QCOMPARE(form.shown, (QStringList{"ACME Rolling Mill", "Line 3, Hall B", "J. Doe"}));
    QVERIFY(!QFile::exists(pdf));
    // The queued name is still there, so nothing took it.
    QCOMPARE(Popups().files.size(), 1);  // no file asked for
    QCOMPARE(CountSent(log_), before);   // and the sensor not asked
    // A name left in the queue would answer the next file dialog of a later test.
    Popups().files.clear();
}

void TstReportPdf::refusedWhileRunning()
{
    static FormFiller form;
    form = FormFiller();
    // An OK would start a report if the form did appear, so this filler would cancel it. Its 200
    // tries last about five seconds, longer than the run and the wait below.
    FillFormWhenShown(&form, {}, false, 200);
    QString during;
    // The timer is set before RUN is clicked, so the key and STOP arrive during the run even if
    // that click returns only once the run has ended.
    QTimer::singleShot(400, qApp, [&] {
        PressCtrlR();
        // Read before STOP is clicked, which could put another text in the status line.
        during = StatusLine();
        Click(PANEL_BTN_STOP);
    });
    Click(PANEL_BTN_RUN);
    QTRY_VERIFY_WITH_TIMEOUT(stop_flag == 1, 10000);
    QCOMPARE(during, QString("Report: press STOP first!"));
    // Gives the filler about eight more polls to notice a form that opens late.
    QTest::qWait(200);
    QVERIFY(!form.seen);
}

void TstReportPdf::unwritableFileIsReported()
{
    static FormFiller form;
    form = FormFiller();
    FillFormWhenShown(&form, {}, true);
    // Opening a file for writing does not create folders, so this path fails at the writing step,
    // after the form was accepted.
    const QString pdf = dir_.filePath("no-such-folder/report.pdf");
    Popups().files = QStringList{pdf};
    PressCtrlR();
    QTRY_VERIFY_WITH_TIMEOUT(form.seen, 10000);
    QCOMPARE(StatusLine(), QString("Report file could not be written!"));
    QVERIFY(!QFile::exists(pdf));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TstReportPdf)
#include "tst_reportpdf.moc"
