// Unsent edits against the simulator, driven by real keys and clicks: the
// mark beside a control, its caption's tool tip and accessible description,
// the tab counts, and the question before SEND to EEPROM.
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "../params/params_util.h"
#include "link/com232.h"
#include "marks.h"
#include "ui.h"
#include "ui_marks.h"
#include "uir.h"

using namespace apphost;
using namespace params_test;

namespace {

// Finds the caption through Qt's buddy link, searching the control's whole window because the
// label need not share the control's parent. The result is null when no label names the control as
// its buddy, so a caller checks it before use.
QLabel *CaptionOf(int control)
{
    QWidget *w = W(control);
    for (QLabel *l : w->window()->findChildren<QLabel *>())
        if (l->buddy() == w) return l;
    return nullptr;
}

bool Marked(int control) { return GetCtrlEditMark(0, control) == 1; }

QTabWidget *Tabs() { return qobject_cast<QTabWidget *>(W(PANEL_TAB_MAIN)); }

}  // namespace

// Each case starts from the state init() sets up: controls freshly read with GET, no marks and
// plain tab titles. Cases may therefore leave edits behind, as the failed SEND does, without
// disturbing the next one.
class TstMarks : public QObject {
    Q_OBJECT
    QStringList titles_;

private slots:
    void initTestCase()
    {
        QVERIFY(Start({"--serial", "1234", "--motion", "static"}));
        // Taken before any edit, so these are the titles without a count. Later checks build on
        // them, for example titles_[0] + " (1)".
        for (int i = 0; i < 3; i++) titles_ << Tabs()->tabText(i);
    }
    void init()
    {
        Popups().confirm.clear();
        Popups().log.clear();
        // A failing check returns from its case at once, so the EEPROM case can end before it
        // selects RAM again. Choosing the target here keeps that from reaching the next case.
        SelectRamTarget();
        Click(PANEL_BTN_GET);
        for (int c : {PARA1_NUM_TEACH, PARA1_RING_AVERAGE, PARA2_RING_FILTER}) QVERIFY(!Marked(c));
        for (int i = 0; i < 3; i++) QCOMPARE(Tabs()->tabText(i), titles_[i]);
    }
    void cleanupTestCase() { Finish(); }

    void questionText()
    {
        std::vector<FieldEdit> e;
        // Each edit holds field index, old value and new value. With a limit of 3, edits 0 to 2
        // are spelled out and the other 10 - 3 = 7 are only counted.
        for (int i = 0; i < 10; i++) e.push_back({i, i, i + 1});
        const std::string t = EepromQuestionText(e, 3);
        QCOMPARE(QString::fromStdString(t),
                 QString("10 fields change in EEPROM: POWER 0 -> 1, POWER-MODE 1 -> 2, BACKGROUND-COMP-MODE 2 -> 3, "
                         "and 7 more."));
        QCOMPARE(QString::fromStdString(EepromQuestionText({{7, 512, 460}})),
                 QString("1 field changes in EEPROM: TEACH-VALUE 512 -> 460."));
    }

    // Marks follow the edits, back to the sensor's value included.
    void marksFollowEdits()
    {
        ShowPageOf(PARA1_NUM_TEACH);
        const int teach = IntOf(PARA1_NUM_TEACH), average = IntOf(PARA1_RING_AVERAGE);
        Type(PARA1_NUM_TEACH, "460");
        QVERIFY(Marked(PARA1_NUM_TEACH));
        const QString text = QString("sensor: %1, here: 460").arg(teach);
        QLabel *caption = CaptionOf(PARA1_NUM_TEACH);
        QVERIFY(caption);
        QVERIFY2(caption->toolTip().contains(text), qPrintable(caption->toolTip()));
        QVERIFY(W(PARA1_NUM_TEACH)->accessibleDescription().contains("Not sent: " + text));
        QCOMPARE(Tabs()->tabText(0), titles_[0] + " (1)");

        // Picks a value that differs from the present one, 4 becoming 8 and anything else 4, so
        // this is an edit whatever the sensor holds.
        Choose(PARA1_RING_AVERAGE, average == 4 ? 8 : 4);
        QVERIFY(Marked(PARA1_RING_AVERAGE));
        QCOMPARE(Tabs()->tabText(0), titles_[0] + " (2)");
        ShowPageOf(PARA2_RING_FILTER);
        Choose(PARA2_RING_FILTER, IntOf(PARA2_RING_FILTER) == 0 ? 4 : 0);
        QVERIFY(Marked(PARA2_RING_FILTER));
        QCOMPARE(Tabs()->tabText(1), titles_[1] + " (1)");

        ShowPageOf(PARA1_NUM_TEACH);
        Type(PARA1_NUM_TEACH, QString::number(teach));  // back to what the sensor holds
        QVERIFY(!Marked(PARA1_NUM_TEACH));
        QVERIFY(!caption->toolTip().contains("sensor:"));
        QVERIFY(!W(PARA1_NUM_TEACH)->accessibleDescription().contains("Not sent"));
        // The average is still unsent, so the count drops from 2 to 1 and not to the plain title.
        QCOMPARE(Tabs()->tabText(0), titles_[0] + " (1)");

        Click(PANEL_BTN_SEND);  // RAM: the sensor now holds them
        QVERIFY(!Marked(PARA1_RING_AVERAGE) && !Marked(PARA2_RING_FILTER));
        for (int i = 0; i < 3; i++) QCOMPARE(Tabs()->tabText(i), titles_[i]);
        // Cleared marks alone would not prove a transfer, so the panel's values are also compared
        // with the simulator's RAM.
        GetPanelValues();
        QVERIFY(Same(SimRam(), pset));
    }

    // GET gives the controls the sensor's values: no mark stays.
    void getClearsMarks()
    {
        ShowPageOf(PARA1_NUM_TEACH);
        Type(PARA1_NUM_TEACH, IntOf(PARA1_NUM_TEACH) == 460 ? "470" : "460");
        QVERIFY(Marked(PARA1_NUM_TEACH));
        Click(PANEL_BTN_GET);
        QVERIFY(!Marked(PARA1_NUM_TEACH));
        QCOMPARE(Tabs()->tabText(0), titles_[0]);
    }

    // A failed SEND leaves them marked.
    void failedSendKeepsMarks()
    {
        ShowPageOf(PARA1_NUM_TEACH);
        Type(PARA1_NUM_TEACH, IntOf(PARA1_NUM_TEACH) == 460 ? "470" : "460");
        // Set after the typing and for one occurrence only, so it hits the RAM write of the SEND
        // below.
        sim()->addFault({ORD_WRITE_PARA_RAM, lcxsim::FaultKind::Error, lcxsim::FaultMode::Once});
        Click(PANEL_BTN_SEND);
        QCOMPARE(StatusLine(), QString("Transmission error [SEND]!"));
        QVERIFY(Marked(PARA1_NUM_TEACH));
        sim()->clearFaults();
    }

    // The question compares with the EEPROM's own set, not with the RAM the
    // controls came from; No writes nothing.
    void eepromQuestion()
    {
        const ParaSet ram = SimRam();
        ParaSet ee = ram;
        // The average differs between EEPROM and RAM but is never typed, so it must appear in the
        // question although the user made no edit to it. With 4 in RAM, EEPROM gets 8 and the text
        // reads AVERAGE 8 -> 4.
        ee.Average = ram.Average == 4 ? 8 : 4;
        ee.TeachValue = 500;
        SetSimEeprom(ee);
        const ParaSet eeBefore = SimEeprom();
        ShowPageOf(PARA1_NUM_TEACH);
        const int average = ram.Average;
        Type(PARA1_NUM_TEACH, "460");
        if (IntOf(PANEL_RBT_EEPROM) == 0) Click(PANEL_RBT_EEPROM);
        const uint64_t writes = sim()->framesReceived(ORD_WRITE_PARA_EE);
        // Queued answer for the coming question: 0 is No, 1 further down is Yes.
        Popups().confirm = {0};

        Click(PANEL_BTN_SEND);

        QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_EE), writes);
        QVERIFY(Same(SimEeprom(), eeBefore));
        QCOMPARE(StatusLine(), QString("Parameter not sent to EEPROM!"));
        const QString expected = QString("ATTENTION!|2 fields change in EEPROM: TEACH-VALUE 500 -> 460, "
                                         "AVERAGE %1 -> %2.\n\nWrite the parameter set into the EEPROM?")
                                     .arg(ee.Average)
                                     .arg(average);
        QCOMPARE(Popups().log, QStringList{expected});
        QVERIFY(Marked(PARA1_NUM_TEACH));

        Popups().confirm = {1};
        Click(PANEL_BTN_SEND);
        // Exactly one frame beyond the earlier count, which shows that the refused attempt added
        // none.
        QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_EE), writes + 1);
        QCOMPARE((int)SimEeprom().TeachValue, 460);
        QVERIFY(!Marked(PARA1_NUM_TEACH));
        // Nothing left to change: no question.
        Popups().log.clear();
        Click(PANEL_BTN_SEND);
        QVERIFY(Popups().log.isEmpty());
        // An unchanged set is still written, so the count rises again; only the question is left
        // out.
        QCOMPARE(sim()->framesReceived(ORD_WRITE_PARA_EE), writes + 2);
        SelectRamTarget();
    }
};

QTEST_MAIN(TstMarks)
#include "tst_marks.moc"
