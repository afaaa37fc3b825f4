// The user-interface layer driven through real widgets: panels from a binary
// resource bundle, real mouse and key events, graphs and the event loop.
#include "tries.h"
#include "testing.h"
#include "ui.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

#include <malloc.h>
#include <sys/resource.h>

#include <functional>
#include <vector>

namespace {

#define TEST_CONTROLS(X) \
    X(T_TAB) X(T_BTN) X(T_TOGG) X(T_BINSW) X(T_RING) X(T_RING_IDX) X(T_INT) X(T_DBL) X(T_SLIDE) X(T_LED) \
    X(T_TEXT) X(T_STR) X(T_STATUS) X(T_IPADDR) X(T_PIC) X(T_SUBTAB) X(T_SUBBTN) X(T_GRAPH) X(T_STRIP)   \
    X(T_DECO) X(T_HELP) X(T_MISSING)

enum {
#define E(n) n,
    TEST_CONTROLS(E)
#undef E
    N_CONTROLS
};
const char *const kNames[] = {
#define S(n) #n,
    TEST_CONTROLS(S)
#undef S
};

constexpr int kMainPanelCb = -1;
constexpr int kHelpPanelCb = -2;

struct Ev {
    int panel, control, event, data1;
};
std::vector<Ev> g_events;
std::function<void(int control, int event)> g_hook;

int CtrlCb(int panel, int control, int event, void *, int d1, int)
{
    g_events.push_back({panel, control, event, d1});
    if (g_hook) g_hook(control, event);
    return 0;
}
int PanelCb(int panel, int event, void *, int d1, int)
{
    g_events.push_back({panel, kMainPanelCb, event, d1});
    return 0;
}
int HelpCb(int panel, int event, void *, int d1, int)
{
    g_events.push_back({panel, kHelpPanelCb, event, d1});
    return 0;
}

std::vector<int> eventsOf(int control)
{
    std::vector<int> r;
    for (const Ev &e : g_events)
        if (e.control == control) r.push_back(e.event);
    return r;
}

template <class T>
T *widget(int control)
{
    return qobject_cast<T *>(PlatformCtrlWidget(0, control));
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class TestUi : public QObject {
    Q_OBJECT
    int pMain = 0;
    int pHelp = 0;
    QWidget *mainW = nullptr;

private slots:
    void initTestCase()
    {
        RegisterCtrlCallback("CtrlCb", CtrlCb);
        RegisterPanelCallback("PanelCb", PanelCb);
        RegisterPanelCallback("HelpCb", HelpCb);
        RegisterControlNames(kNames, N_CONTROLS);
        pMain = LoadPanel(0, LCX_UI_TEST_BUNDLE, 1);
        QVERIFY(pMain > 0);
        pHelp = LoadPanel(pMain, LCX_UI_TEST_BUNDLE, 2);
        QVERIFY(pHelp > 0);
        mainW = PlatformPanelWidget(pMain);
        QVERIFY(mainW && mainW->isWindow());
        QCOMPARE(mainW->windowTitle(), QStringLiteral("Test panel"));
        DisplayPanel(pMain);
        QVERIFY(QTest::qWaitForWindowActive(mainW));
    }

    void init()
    {
        SetActiveTabPage(pMain, T_TAB, 0);
        settle();
        g_events.clear();
        g_hook = nullptr;
    }

    void noDisplay()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--init-only")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 3);
        QVERIFY(p.readAllStandardError().contains("No display"));
    }

    void loadErrorsAndResolution()
    {
        QVERIFY(LoadPanel(0, "/nonexistent/panels.uir", 1) < 0);
        QVERIFY(LoadPanel(0, LCX_UI_TEST_BUNDLE, 9) < 0);
        QVERIFY(LoadPanel(12345, LCX_UI_TEST_BUNDLE, 2) < 0);

        // A relative path is taken from the program directory. A second help
        // panel must not take over ids already resolved, nor break them when discarded.
        QWidget *help = PlatformCtrlWidget(pHelp, T_HELP);
        QVERIFY(help && PlatformPanelWidget(pHelp)->isAncestorOf(help));
        SetProjectDirOverride(QFileInfo(QStringLiteral(LCX_UI_TEST_BUNDLE)).absolutePath().toLocal8Bit().constData());
        const int extra = LoadPanel(0, "testpanels.uir", 2);
        SetProjectDirOverride("");
        QVERIFY(extra > 0);
        QCOMPARE(DiscardPanel(extra), 0);
        QVERIFY(!PlatformPanelWidget(extra));
        QCOMPARE(PlatformCtrlWidget(pHelp, T_HELP), help);

        for (int id = 0; id < N_CONTROLS; ++id)
            QVERIFY2((PlatformCtrlWidget(pMain, id) != nullptr) == (id != T_MISSING), kNames[id]);
        QVERIFY(SetCtrlVal(pMain, T_MISSING, 1) < 0);
        QVERIFY(SetCtrlVal(pMain, 9999, 1) < 0);
        int v = 0;
        QVERIFY(GetCtrlVal(pMain, -1, &v) < 0);
        QVERIFY(SetCtrlAttribute(pMain, T_MISSING, ATTR_DIMMED, 1) < 0);
        double x = 1, y = 1;
        QVERIFY(PlotXY(pMain, T_BTN, &x, &y, 1, VAL_DOUBLE, VAL_THIN_LINE, 0) < 0);
        QVERIFY(qobject_cast<QCustomPlot *>(PlatformCtrlWidget(pMain, T_GRAPH)));
        QVERIFY(qobject_cast<QCustomPlot *>(PlatformCtrlWidget(pMain, T_STRIP)));

        QWidget *helpW = PlatformPanelWidget(pHelp);
        QCOMPARE(helpW->parentWidget(), mainW);
        QVERIFY(!helpW->isWindow() && helpW->isHidden() && helpW->autoFillBackground());
    }

    void buttonEvents()
    {
        auto *btn = widget<QPushButton>(T_BTN);
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(eventsOf(T_BTN), (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT}));
        int page1 = 0;
        QCOMPARE(GetPanelHandleFromTabPage(pMain, T_TAB, 0, &page1), 0);
        QCOMPARE(g_events.front().panel, page1);

        g_events.clear();
        btn->setFocus();
        QTest::keyClick(btn, Qt::Key_Space);
        QCOMPARE(eventsOf(T_BTN), (std::vector<int>{EVENT_KEYPRESS, EVENT_COMMIT}));
        QCOMPARE(g_events.front().data1, int(Qt::Key_Space));

        // A right press the button ignores travels to the panel: delivered once only.
        g_events.clear();
        QTest::mouseClick(btn, Qt::RightButton);
        QCOMPARE(g_events.size(), size_t(1));
        QCOMPARE(eventsOf(T_BTN), (std::vector<int>{EVENT_RIGHT_CLICK}));

        // A mouse-down callback that waits in the event loop still gets its commit.
        g_events.clear();
        bool committedInsideWait = false;
        g_hook = [&](int control, int event) {
            if (control == T_BTN && event == EVENT_LEFT_CLICK) {
                QTimer::singleShot(0, [btn] { QTest::mouseRelease(btn, Qt::LeftButton); });
                for (int i = 0; i < 5 && eventsOf(T_BTN).size() < 2; ++i) WaitForEventOrTimeout(0.05);
                committedInsideWait = eventsOf(T_BTN).size() == 2;
            }
        };
        QTest::mousePress(btn, Qt::LeftButton);
        QVERIFY(committedInsideWait);
        QCOMPARE(eventsOf(T_BTN), (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT}));
        QVERIFY(!btn->isDown());

        // Hand-made events carry no timestamp: two clicks in a row are still two.
        g_hook = nullptr;
        g_events.clear();
        const QPointF at(5, 5), global = btn->mapToGlobal(QPointF(5, 5));
        for (int i = 0; i < 2; ++i) {
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(btn, &press);
            QApplication::sendEvent(btn, &release);
        }
        QCOMPARE(eventsOf(T_BTN), (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT, EVENT_LEFT_CLICK, EVENT_COMMIT}));
    }

    void togglesAndSwitches()
    {
        QTest::mouseClick(widget<QPushButton>(T_TOGG), Qt::LeftButton);
        QCOMPARE(eventsOf(T_TOGG), (std::vector<int>{EVENT_VAL_CHANGED, EVENT_COMMIT}));
        int v = -1;
        GetCtrlVal(pMain, T_TOGG, &v);
        QCOMPARE(v, 1);

        // onValue/offValue switch: 2 = on, 1 = off.
        QCOMPARE(SetCtrlVal(pMain, T_BINSW, 2), 0);
        QVERIFY(widget<QCheckBox>(T_BINSW)->isChecked());
        QTest::mouseClick(widget<QCheckBox>(T_BINSW), Qt::LeftButton);
        GetCtrlVal(pMain, T_BINSW, &v);
        QCOMPARE(v, 1);
        SetCtrlVal(pMain, T_BINSW, 1);
        QVERIFY(!widget<QCheckBox>(T_BINSW)->isChecked());
    }

    void ringValues()
    {
        auto *ring = widget<QComboBox>(T_RING);
        int v = -1, idx = -1, n = 0;
        char label[64];
        GetCtrlVal(pMain, T_RING, &v);
        QCOMPARE(v, 5);
        QCOMPARE(SetCtrlVal(pMain, T_RING, 9), 0);
        QCOMPARE(ring->currentText(), QStringLiteral("HIGH"));
        // No item has value 8: it is shown as an item of its own and read back,
        // never replaced by another item's value.
        const int items = ring->count();
        QCOMPARE(SetCtrlVal(pMain, T_RING, 8), 0);
        QCOMPARE(ring->currentText(), QStringLiteral("8 (set in sensor)"));
        GetCtrlVal(pMain, T_RING, &v);
        QCOMPARE(v, 8);
        QCOMPARE(ring->count(), items + 1);
        // The next value set takes the extra item away again.
        QCOMPARE(SetCtrlVal(pMain, T_RING, 9), 0);
        QCOMPARE(ring->count(), items);
        GetCtrlVal(pMain, T_RING, &v);
        QCOMPARE(v, 9);
        GetIndexFromValue(pMain, T_RING, &idx, 7);
        QCOMPARE(idx, 1);
        GetIndexFromValue(pMain, T_RING, &idx, 8);
        QCOMPARE(idx, -1);
        GetLabelFromIndex(pMain, T_RING, 2, label);
        QCOMPARE(QByteArray(label), QByteArray("HIGH"));
        QCOMPARE(InsertListItem(pMain, T_RING, -1, "MAX", 11), 0);
        QCOMPARE(SetCtrlVal(pMain, T_RING, 11), 0);
        QCOMPARE(ring->currentText(), QStringLiteral("MAX"));
        QCOMPARE(DeleteListItem(pMain, T_RING, 3, -1), 0);
        GetNumListItems(pMain, T_RING, &n);
        QCOMPARE(n, 3);
        GetCtrlAttribute(pMain, T_RING, ATTR_ITEM_COUNT, &n);
        QCOMPARE(n, 3);
        QVERIFY(eventsOf(T_RING).empty());

        // Items without values: the value is the index.
        QCOMPARE(SetCtrlVal(pMain, T_RING_IDX, 1), 0);
        QCOMPARE(widget<QComboBox>(T_RING_IDX)->currentText(), QStringLiteral("B"));

        SetCtrlVal(pMain, T_RING, 9);
        ring->setFocus();
        QTest::keyClick(ring, Qt::Key_Up);  // the user selects MID
        QCOMPARE(eventsOf(T_RING), (std::vector<int>{EVENT_VAL_CHANGED, EVENT_COMMIT}));
        GetCtrlVal(pMain, T_RING, &v);
        QCOMPARE(v, 7);
    }

    void spinBoxAndMouseEvents()
    {
        auto *sb = widget<QSpinBox>(T_INT);
        sb->setFocus();
        QTest::keyClick(sb, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(sb, "42");
        QTest::keyClick(sb, Qt::Key_Return);
        std::vector<int> ev = eventsOf(T_INT);
        QVERIFY(ev.size() >= 2);
        QCOMPARE(ev.back(), int(EVENT_COMMIT));
        QCOMPARE(std::count(ev.begin(), ev.end(), int(EVENT_COMMIT)), 1L);
        QCOMPARE(std::count(ev.begin(), ev.end(), int(EVENT_VAL_CHANGED)), long(ev.size() - 1));
        int v = 0;
        GetCtrlVal(pMain, T_INT, &v);
        QCOMPARE(v, 42);

        // Leaving after the commit: lost focus, no second commit.
        g_events.clear();
        widget<QLineEdit>(T_STR)->setFocus();
        QCOMPARE(eventsOf(T_INT), (std::vector<int>{EVENT_LOST_FOCUS}));

        // Right clicks on the spin box's own line edit, on a graph, a double click on a frame.
        g_events.clear();
        QTest::mouseClick(sb->findChild<QLineEdit *>(), Qt::RightButton);
        QTest::mouseClick(PlatformCtrlWidget(pMain, T_GRAPH), Qt::RightButton, {}, QPoint(50, 50));
        QTest::mouseDClick(PlatformCtrlWidget(pMain, T_DECO), Qt::LeftButton);
        const std::vector<int> spin = eventsOf(T_INT);  // then lost focus to the graph
        QCOMPARE(spin.front(), int(EVENT_RIGHT_CLICK));
        QCOMPARE(std::count(spin.begin(), spin.end(), int(EVENT_RIGHT_CLICK)), 1L);
        QCOMPARE(eventsOf(T_GRAPH), (std::vector<int>{EVENT_RIGHT_CLICK}));
        const auto graphEv = std::find_if(g_events.begin(), g_events.end(), [](const Ev &e) { return e.control == T_GRAPH; });
        QCOMPARE(graphEv->panel, pMain);
        QCOMPARE(graphEv->data1, 10 + 50);  // y in panel coordinates
        std::vector<int> deco = eventsOf(T_DECO);
        QVERIFY(std::find(deco.begin(), deco.end(), int(EVENT_LEFT_DOUBLE_CLICK)) != deco.end());
        for (const Ev &e : g_events) QVERIFY(e.control >= 0);  // nothing leaked to the panel
    }

    void sliderWithScale()
    {
        auto *sl = widget<QSlider>(T_SLIDE);
        auto *label = sl->parentWidget()->findChild<QLabel *>(QStringLiteral("T_SLIDE_value"));
        QVERIFY(label);
        QCOMPARE(SetCtrlVal(pMain, T_SLIDE, 2.5), 0);
        QCOMPARE(sl->value(), 25);
        QCOMPARE(label->text(), QStringLiteral("2.5"));
        QCOMPARE(label->x(), sl->x() + sl->width() + 4);
        double d = 0;
        GetCtrlVal(pMain, T_SLIDE, &d);
        QCOMPARE(d, 2.5);
        GetCtrlAttribute(pMain, T_SLIDE, ATTR_MAX_VALUE, &d);
        QCOMPARE(d, 10.0);
        QVERIFY(g_events.empty());

        sl->setFocus();
        QTest::keyClick(sl, Qt::Key_Right);
        QCOMPARE(eventsOf(T_SLIDE), (std::vector<int>{EVENT_VAL_CHANGED, EVENT_COMMIT}));
        GetCtrlVal(pMain, T_SLIDE, &d);
        QCOMPARE(d, 2.6);
        g_events.clear();
        QTest::mousePress(sl, Qt::LeftButton, {}, QPoint(sl->width() - 3, sl->height() / 2));
        QTest::mouseRelease(sl, Qt::LeftButton, {}, QPoint(sl->width() - 3, sl->height() / 2));
        QVERIFY(!eventsOf(T_SLIDE).empty());
        QCOMPARE(eventsOf(T_SLIDE).front(), int(EVENT_LEFT_CLICK));
    }

    void programmaticChangesAreSilent()
    {
        SetCtrlVal(pMain, T_INT, 5);
        SetCtrlVal(pMain, T_DBL, 3.25);
        SetCtrlVal(pMain, T_SLIDE, 1.0);
        SetCtrlVal(pMain, T_RING, 7);
        SetCtrlVal(pMain, T_TOGG, 0);
        SetCtrlVal(pMain, T_STR, "text");
        SetCtrlVal(pMain, T_IPADDR, "1.2.3.4");
        SetCtrlVal(pMain, T_TEXT, "line");
        SetCtrlVal(pMain, T_LED, 1);
        SetActiveTabPage(pMain, T_TAB, 1);
        SetActiveTabPage(pMain, T_TAB, 0);
        SetCtrlAttribute(pMain, T_INT, ATTR_MAX_VALUE, 3);  // clamps the value
        SetCtrlAttribute(pMain, T_INT, ATTR_MAX_VALUE, 1000);
        SetPanelSize(pMain, 480, 690);
        SetPanelPos(pMain, 30, 40);
        QTest::qWait(20);
        QVERIFY(g_events.empty());
        int v = 0;
        GetCtrlVal(pMain, T_INT, &v);
        QCOMPARE(v, 3);
        int top = 0, w = 0;
        GetPanelAttribute(pMain, ATTR_TOP, &top);
        GetPanelAttribute(pMain, ATTR_WIDTH, &w);
        QCOMPARE(top, 30);
        QCOMPARE(w, 690);
    }

    void panelEvents()
    {
        QVERIFY(!mainW->close());
        QVERIFY(mainW->isVisible());
        QCOMPARE(g_events.size(), size_t(1));
        QCOMPARE(g_events[0].control, kMainPanelCb);
        QCOMPARE(g_events[0].event, int(EVENT_CLOSE));
        QCOMPARE(g_events[0].panel, pMain);

        // The window system's resize and move (spontaneous events) are the user's.
        g_events.clear();
        QResizeEvent resize(mainW->size() + QSize(10, 10), mainW->size());
        QMoveEvent move(mainW->pos() + QPoint(5, 5), mainW->pos());
        QSpontaneKeyEvent::setSpontaneous(&resize);
        QSpontaneKeyEvent::setSpontaneous(&move);
        qApp->notify(mainW, &resize);  // sendEvent would clear the flag
        qApp->notify(mainW, &move);
        QCOMPARE(g_events.size(), size_t(2));
        QCOMPARE(g_events[0].event, int(EVENT_PANEL_SIZE));
        QCOMPARE(g_events[1].event, int(EVENT_PANEL_MOVE));

        SetPanelAttribute(pMain, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
        int zoom = -1;
        GetPanelAttribute(pMain, ATTR_WINDOW_ZOOM, &zoom);
        QCOMPARE(zoom, int(VAL_MAXIMIZE));
        SetPanelSize(pMain, 548, 780);  // explicit geometry ends the maximised state
        GetPanelAttribute(pMain, ATTR_WINDOW_ZOOM, &zoom);
        QCOMPARE(zoom, int(VAL_NO_ZOOM));
        QCOMPARE(mainW->size(), QSize(780, 548));
        QTest::qWait(20);

        g_events.clear();
        QTest::mouseDClick(mainW, Qt::RightButton, {}, QPoint(600, 450));
        QCOMPARE(g_events.back().control, kMainPanelCb);
        QCOMPARE(g_events.back().event, int(EVENT_RIGHT_DOUBLE_CLICK));

        // The help panel floats over the main panel; a click on it and its
        // loss of focus go to its own callback.
        QCOMPARE(SetPanelPos(pHelp, 50, 60), 0);
        QCOMPARE(DisplayPanel(pHelp), 0);
        QWidget *help = PlatformPanelWidget(pHelp);
        QVERIFY(help->isVisible());
        QCOMPARE(help->pos(), QPoint(60, 50));
        g_events.clear();
        QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(5, 110));
        QTest::mouseClick(help, Qt::RightButton, {}, QPoint(5, 110));
        QVERIFY(help->hasFocus());
        widget<QLineEdit>(T_STR)->setFocus();
        std::vector<int> ev;
        for (const Ev &e : g_events)
            if (e.control == kHelpPanelCb) ev.push_back(e.event);
        QCOMPARE(ev, (std::vector<int>{EVENT_LEFT_CLICK, EVENT_RIGHT_CLICK, EVENT_LOST_FOCUS}));
        HidePanel(pHelp);
        QVERIFY(help->isHidden());
    }

    void textBox()
    {
        ResetTextBox(pMain, T_TEXT, "");
        SetCtrlVal(pMain, T_TEXT, "abc");
        SetCtrlVal(pMain, T_TEXT, "def\n");
        SetCtrlVal(pMain, T_TEXT, "x");
        auto *te = widget<QPlainTextEdit>(T_TEXT);
        QCOMPARE(te->toPlainText(), QStringLiteral("abcdef\nx"));
        QCOMPARE(ReplaceTextBoxLine(pMain, T_TEXT, 4, "L4"), 0);
        QCOMPARE(ReplaceTextBoxLine(pMain, T_TEXT, 0, "first"), 0);
        QCOMPARE(te->toPlainText(), QStringLiteral("first\nx\n\n\nL4"));
        char line[32];
        int n = 0;
        QCOMPARE(GetTextBoxLine(pMain, T_TEXT, 1, line, sizeof line), 0);
        QCOMPARE(QByteArray(line), QByteArray("x"));
        QVERIFY(GetTextBoxLine(pMain, T_TEXT, 5, line, sizeof line) < 0);
        GetNumTextBoxLines(pMain, T_TEXT, &n);
        QCOMPARE(n, 5);
        ResetTextBox(pMain, T_TEXT, "new\xB5");  // single-byte code page: micro sign
        QCOMPARE(te->toPlainText(), QString::fromUtf8("new\xC2\xB5"));
        char all[16];
        GetCtrlVal(pMain, T_TEXT, all, sizeof all);
        QCOMPARE(QByteArray(all), QByteArray("new\xB5"));
        GetCtrlVal(pMain, T_TEXT, all, 3);  // truncated, terminated
        QCOMPARE(QByteArray(all), QByteArray("ne"));
    }

    void stringComboAndLineEdit()
    {
        QCOMPARE(Combo_NewComboBox(pMain, T_IPADDR), 0);
        auto *cb = widget<QComboBox>(T_IPADDR);
        SetCtrlVal(pMain, T_IPADDR, "10.0.0.1");
        QCOMPARE(Combo_InsertComboItem(pMain, T_IPADDR, -1, "192.168.0.1"), 0);
        QCOMPARE(Combo_InsertComboItem(pMain, T_IPADDR, 0, "10.0.0.9"), 0);
        QCOMPARE(cb->currentText(), QStringLiteral("10.0.0.1"));  // the history does not replace the text
        int n = 0, idx = 0;
        char text[64];
        Combo_GetItemCount(pMain, T_IPADDR, &n);
        QCOMPARE(n, 2);
        Combo_GetValueFromIndex(pMain, T_IPADDR, 0, text);
        QCOMPARE(QByteArray(text), QByteArray("10.0.0.9"));
        Combo_GetIndexFromValue(pMain, T_IPADDR, &idx, "192.168.0.1");
        QCOMPARE(idx, 1);
        Combo_GetIndexFromValue(pMain, T_IPADDR, &idx, "192.168.0");
        QCOMPARE(idx, -1);
        QCOMPARE(Combo_DeleteComboItem(pMain, T_IPADDR, 0, -1), 0);
        Combo_GetItemCount(pMain, T_IPADDR, &n);
        QCOMPARE(n, 0);
        QCOMPARE(cb->currentText(), QStringLiteral("10.0.0.1"));
        QVERIFY(g_events.empty());

        for (int id : {T_IPADDR, T_STR}) {
            QWidget *edit = PlatformCtrlWidget(pMain, id);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, "1.2.3.4");
            QTest::keyClick(edit, Qt::Key_Return);
            widget<QPushButton>(T_BTN)->setFocus();  // leaving commits nothing more
            std::vector<int> ev = eventsOf(id);
            QCOMPARE(std::count(ev.begin(), ev.end(), int(EVENT_COMMIT)), 1L);
            GetCtrlVal(pMain, id, text, sizeof text);
            QCOMPARE(QByteArray(text), QByteArray("1.2.3.4"));
        }
    }

    void attributes()
    {
        // A control with a caption is named by it (labelled-by), not by a
        // copy of its own; an LED by its text; value displays keep theirs empty.
        QWidget *count = PlatformCtrlWidget(pMain, T_INT);
        QVERIFY(count->accessibleName().isEmpty());
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(count);
        const auto labels = ai->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("COUNT:"));
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("COUNT:"));  // read from the caption
        QWidget *ring = PlatformCtrlWidget(pMain, T_RING);
        QVERIFY(ring->accessibleName().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(ring)->relations(QAccessible::Label).size(), 1);
        QCOMPARE(PlatformCtrlWidget(pMain, T_LED)->accessibleName(), QStringLiteral("IN0"));
        QVERIFY(PlatformCtrlWidget(pMain, T_STATUS)->accessibleName().isEmpty());

        int v = 0;
        char text[64];
        SetCtrlAttribute(pMain, T_STATUS, ATTR_TEXT_COLOR, VAL_RED);
        QCOMPARE(widget<QLineEdit>(T_STATUS)->palette().color(QPalette::Text), QColor(Qt::red));
        GetCtrlAttribute(pMain, T_STATUS, ATTR_TEXT_COLOR, &v);
        QCOMPARE(v, int(VAL_RED));
        SetCtrlAttribute(pMain, T_DBL, ATTR_TEXT_BGCOLOR, 0x008000);
        QCOMPARE(PlatformCtrlWidget(pMain, T_DBL)->palette().color(QPalette::Base), QColor(0, 0x80, 0));

        QLabel *caption = PlatformCtrlWidget(pMain, T_INT)->parentWidget()->findChild<QLabel *>("lblInt");
        SetCtrlAttribute(pMain, T_INT, ATTR_DIMMED, 1);
        QVERIFY(!PlatformCtrlWidget(pMain, T_INT)->isEnabled() && !caption->isEnabled());
        GetCtrlAttribute(pMain, T_INT, ATTR_DIMMED, &v);
        QCOMPARE(v, 1);
        SetCtrlAttribute(pMain, T_INT, ATTR_DIMMED, 0);
        SetCtrlAttribute(pMain, T_INT, ATTR_VISIBLE, 0);
        QVERIFY(PlatformCtrlWidget(pMain, T_INT)->isHidden() && caption->isHidden());
        SetCtrlAttribute(pMain, T_INT, ATTR_VISIBLE, 1);
        QVERIFY(!caption->isHidden());

        SetCtrlAttribute(pMain, T_INT, ATTR_LABEL_TEXT, "TOTAL:");
        QCOMPARE(caption->text(), QStringLiteral("TOTAL:"));
        SetCtrlAttribute(pMain, T_BTN, ATTR_LABEL_TEXT, "RUN");
        GetCtrlAttribute(pMain, T_BTN, ATTR_LABEL_TEXT, text, sizeof text);
        QCOMPARE(QByteArray(text), QByteArray("RUN"));
        SetCtrlAttribute(pMain, T_DBL, ATTR_PRECISION, 3);
        QCOMPARE(widget<QDoubleSpinBox>(T_DBL)->decimals(), 3);

        // Rectangles relative to the control's own panel (a page for page controls).
        int top = 0, left = 0, h = 0, w = 0;
        GetCtrlBoundingRect(pMain, T_SUBBTN, &top, &left, &h, &w);
        QCOMPARE(QRect(left, top, w, h), QRect(30, 40, 60, 24));
        GetCtrlBoundingRect(pMain, T_GRAPH, &top, &left, &h, &w);
        QCOMPARE(QPoint(left, top), QPoint(440, 10));
        SetCtrlAttribute(pMain, T_DECO, ATTR_CTRL_TOP, 360);
        GetCtrlAttribute(pMain, T_DECO, ATTR_CTRL_TOP, &v);
        QCOMPARE(v, 360);

        // LED: lamp painted in the on colour, dark when off; the caption stays text.
        auto *led = widget<QLabel>(T_LED);
        auto lamp = [led] { return led->grab().toImage().pixelColor(2 + 6, led->height() / 2); };
        SetCtrlVal(pMain, T_LED, 1);
        QCOMPARE(lamp(), QColor(0xFF, 0, 0));
        SetCtrlVal(pMain, T_LED, 0);
        QVERIFY(lamp().red() < 0x60 && lamp().green() < 0x60);
        SetCtrlAttribute(pMain, T_LED, ATTR_LABEL_TEXT, "BTN");
        QCOMPARE(led->text(), QStringLiteral("BTN"));

        int page1 = 0;
        GetPanelHandleFromTabPage(pMain, T_TAB, 0, &page1);
        const int msg = NewCtrlTextMsg(page1, "hello", 300, 10);
        QVERIFY(msg >= N_CONTROLS);
        GetCtrlVal(page1, msg, text, sizeof text);
        QCOMPARE(QByteArray(text), QByteArray("hello"));
        GetCtrlBoundingRect(page1, msg, &top, &left, &h, &w);
        QCOMPARE(QPoint(left, top), QPoint(10, 300));
    }

    // Texts made at run time (the brand banner) are sized in points, as a
    // control from the panel file is; the dialog font is drawn narrow.
    void runTimeTextInPoints()
    {
        const int id = NewCtrlTextMsg(pMain, "Q-VOR-LCX-Pilot", 23, 30);
        QVERIFY(id >= 0);
        QCOMPARE(SetCtrlAttribute(pMain, id, ATTR_TEXT_FONT, "NIDialog"), 0);
        QCOMPARE(SetCtrlAttribute(pMain, id, ATTR_TEXT_POINT_SIZE, 18), 0);
        auto *text = qobject_cast<QLabel *>(PlatformCtrlWidget(pMain, id));
        QVERIFY(text);
        QCOMPARE(text->font().pointSize(), 18);
        QCOMPARE(text->font().pixelSize(), -1);
        QCOMPARE(text->font().family(), QApplication::font().family());
        QCOMPARE(text->font().stretch(), 80);
        int v = 0;
        GetCtrlAttribute(pMain, id, ATTR_TEXT_POINT_SIZE, &v);
        QCOMPARE(v, 18);
        QCOMPARE(text->pos(), QPoint(30, 23));
        QVERIFY(text->width() >= text->sizeHint().width());  // sized to its text
    }

    void tabPages()
    {
        int page2 = 0, sub2 = 0, idx = -1;
        QCOMPARE(GetPanelHandleFromTabPage(pMain, T_TAB, 1, &page2), 0);
        QCOMPARE(PlatformPanelWidget(page2), widget<QTabWidget>(T_TAB)->widget(1));
        QCOMPARE(GetPanelHandleFromTabPage(page2, T_SUBTAB, 1, &sub2), 0);
        QVERIFY(PlatformPanelWidget(sub2)->isAncestorOf(PlatformCtrlWidget(sub2, T_SUBBTN)));
        QVERIFY(GetPanelHandleFromTabPage(pMain, T_TAB, 2, &idx) < 0);

        QTabBar *bar = widget<QTabWidget>(T_TAB)->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(eventsOf(T_TAB), (std::vector<int>{EVENT_ACTIVE_TAB_CHANGE}));
        QCOMPARE(g_events.back().data1, 1);
        GetActiveTabPage(pMain, T_TAB, &idx);
        QCOMPARE(idx, 1);
    }

    void graphPlots()
    {
        auto *plot = widget<QCustomPlot>(T_GRAPH);
        int replots = 0;
        QObject scope;  // the connection ends with the test, as the counter does
        connect(plot, &QCustomPlot::afterReplot, &scope, [&replots] { ++replots; });
        double x[256];
        short y[256];
        unsigned short u[256];
        for (int i = 0; i < 256; ++i) {
            x[i] = 4.0 * i;
            y[i] = short(i - 100);
            u[i] = static_cast<unsigned short>(60000 + i);
        }
        const int h1 = PlotXY(pMain, T_GRAPH, x, y, 256, VAL_SHORT_INTEGER, VAL_FAT_LINE, VAL_RED);
        const int h2 = PlotXY(pMain, T_GRAPH, x, u, 256, VAL_UNSIGNED_SHORT_INTEGER, VAL_THIN_LINE, VAL_DK_GREEN);
        QVERIFY(h1 > 0 && h2 > 0 && h1 != h2);
        QCOMPARE(plot->graph(0)->pen().width(), 3);
        QCOMPARE(plot->graph(0)->pen().color(), QColor(Qt::red));
        QCOMPARE(plot->graph(1)->pen().width(), 1);
        QCOMPARE((plot->graph(0)->data()->constBegin() + 10)->value, -90.0);
        QCOMPARE((plot->graph(1)->data()->constBegin() + 255)->value, 60255.0);
        QCOMPARE((plot->graph(1)->data()->constBegin() + 255)->key, 1020.0);
        settle();
        QCOMPARE(replots, 1);  // plot calls queue one coalesced replot

        // The redraw loop's pattern: delete all, plot again; graphs and buffers are reused.
        const int graphs = plot->graphCount();
        const QCPGraphData *buffer = &*plot->graph(0)->data()->constBegin();
        QCOMPARE(DeleteGraphPlot(pMain, T_GRAPH, -1, VAL_DELAYED_DRAW), 0);
        QVERIFY(!plot->graph(0)->visible() && !plot->graph(1)->visible());
        QCOMPARE(PlotXY(pMain, T_GRAPH, x, u, 256, VAL_UNSIGNED_SHORT_INTEGER, VAL_FAT_LINE, VAL_RED), h1);
        QCOMPARE(plot->graphCount(), graphs);
        QCOMPARE(&*plot->graph(0)->data()->constBegin(), buffer);
        QCOMPARE((plot->graph(0)->data()->constBegin() + 10)->value, 60010.0);
        QCOMPARE(DeleteGraphPlot(pMain, T_GRAPH, h1, VAL_IMMEDIATE_DRAW), 0);
        QVERIFY(DeleteGraphPlot(pMain, T_GRAPH, h1, VAL_IMMEDIATE_DRAW) < 0);
        QVERIFY(DeleteGraphPlot(pMain, T_GRAPH, 99, VAL_IMMEDIATE_DRAW) < 0);
        QVERIFY(PlotXY(pMain, T_GRAPH, x, y, 256, 42, VAL_THIN_LINE, 0) < 0);
        QVERIFY(PlotXY(pMain, T_GRAPH, x, y, 0, VAL_DOUBLE, VAL_THIN_LINE, 0) < 0);

        const int r = PlotRectangle(pMain, T_GRAPH, 600, 0.0, 400, 0.25, VAL_GREEN, VAL_GREEN);
        QVERIFY(r > 0);
        auto *rect = qobject_cast<QCPItemRect *>(plot->item(plot->itemCount() - 1));
        QVERIFY(rect && rect->visible());
        QCOMPARE(rect->topLeft->coords(), QPointF(400, 0.25));
        QCOMPARE(rect->brush().color(), QColor(Qt::green));

        // Without automatic refresh only RefreshGraph redraws.
        settle();
        replots = 0;
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_REFRESH_GRAPH, 0);
        DeleteGraphPlot(pMain, T_GRAPH, -1, VAL_DELAYED_DRAW);
        for (int i = 0; i < 10; ++i) PlotXY(pMain, T_GRAPH, x, y, 256, VAL_SHORT_INTEGER, VAL_FAT_LINE, VAL_RED);
        settle();
        QCOMPARE(replots, 0);
        RefreshGraph(pMain, T_GRAPH);
        settle();
        QCOMPARE(replots, 1);
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_REFRESH_GRAPH, 1);

        // Axes: a manual range needs max > min; autoscale follows the data.
        QCOMPARE(SetAxisScalingMode(pMain, T_GRAPH, VAL_XAXIS, VAL_MANUAL, 1, 1024), 0);
        QVERIFY(SetAxisScalingMode(pMain, T_GRAPH, VAL_XAXIS, VAL_MANUAL, 5, 5) < 0);
        QVERIFY(SetAxisScalingMode(pMain, T_GRAPH, VAL_XAXIS, VAL_MANUAL, 10, 2) < 0);
        QCOMPARE(plot->xAxis->range(), QCPRange(1, 1024));
        DeleteGraphPlot(pMain, T_GRAPH, -1, VAL_DELAYED_DRAW);
        PlotXY(pMain, T_GRAPH, x, y, 256, VAL_SHORT_INTEGER, VAL_THIN_LINE, VAL_RED);
        QCOMPARE(SetAxisScalingMode(pMain, T_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0), 0);
        plot->replot();
        QVERIFY(plot->yAxis->range().lower <= -100 && plot->yAxis->range().upper >= 155);
        QVERIFY(plot->yAxis->range().upper < 1000);  // hidden graphs (60000+) do not count

        SetCtrlAttribute(pMain, T_GRAPH, ATTR_YNAME, "Measurement-Value [pixel]");
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_YPRECISION, 0);
        QCOMPARE(plot->yAxis->label(), QStringLiteral("Measurement-Value [pixel]"));
        QCOMPARE(plot->yAxis->numberPrecision(), 0);

        double cx = 0, cy = 0;
        QCOMPARE(SetGraphCursor(pMain, T_GRAPH, 1, 100, 0.5), 0);
        QCOMPARE(SetGraphCursor(pMain, T_GRAPH, 2, 8, 0.5), 0);
        QCOMPARE(SetGraphCursor(pMain, T_GRAPH, 1, 120, 0.75), 0);
        QVERIFY(SetGraphCursor(pMain, T_GRAPH, 4, 1, 1) < 0);
        GetGraphCursor(pMain, T_GRAPH, 1, &cx, &cy);
        QCOMPARE(cx, 120.0);
        QCOMPARE(cy, 0.75);
        QList<QCPItemStraightLine *> lines;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (auto *l = qobject_cast<QCPItemStraightLine *>(plot->item(i))) lines << l;
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->pen().color(), QColor(Qt::red));
        QCOMPARE(lines[0]->point1->coords().x(), 120.0);
        QCOMPARE(lines[1]->pen().color(), QColor(Qt::blue));
    }

    void stripChart()
    {
        auto *plot = widget<QCustomPlot>(T_STRIP);
        auto trace = [plot](int t) {
            QVector<double> v;
            for (auto it = plot->graph(t)->data()->constBegin(); it != plot->graph(t)->data()->constEnd(); ++it) {
                if (it->key != v.size()) return QVector<double>{-1};  // x = index within the screen
                v << it->value;
            }
            return v;
        };
        QCOMPARE(SetCtrlAttribute(pMain, T_STRIP, ATTR_NUM_TRACES, 2), 0);
        QCOMPARE(SetCtrlAttribute(pMain, T_STRIP, ATTR_POINTS_PER_SCREEN, 5), 0);
        const double a[] = {1, 10, 2, 20, 3, 30, 4, 40};
        const double b[] = {5, 50, 6, 60, 7, 70};
        QCOMPARE(PlotStripChart(pMain, T_STRIP, a, 8), 0);
        QCOMPARE(trace(0), (QVector<double>{1, 2, 3, 4}));
        QCOMPARE(PlotStripChart(pMain, T_STRIP, b, 6), 0);
        QCOMPARE(trace(0), (QVector<double>{3, 4, 5, 6, 7}));
        QCOMPARE(trace(1), (QVector<double>{30, 40, 50, 60, 70}));
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 4));
        double many[24];
        for (int i = 0; i < 24; ++i) many[i] = 100 + i;  // 12 points at once
        PlotStripChart(pMain, T_STRIP, many, 24);
        QCOMPARE(trace(0), (QVector<double>{114, 116, 118, 120, 122}));

        // Re-applying the trace count keeps the history; colours per trace.
        SetCtrlAttribute(pMain, T_STRIP, ATTR_NUM_TRACES, 2);
        QCOMPARE(trace(1).size(), 5);
        QCOMPARE(SetTraceAttribute(pMain, T_STRIP, 2, ATTR_TRACE_COLOR, VAL_DK_GREEN), 0);
        QCOMPARE(plot->graph(1)->pen().color(), QColor(0, 0x80, 0));
        QCOMPARE(SetTraceAttribute(pMain, T_STRIP, 6, ATTR_TRACE_COLOR, VAL_BLACK), 0);
        SetCtrlAttribute(pMain, T_STRIP, ATTR_NUM_TRACES, 6);
        QCOMPARE(plot->graph(5)->pen().color(), QColor(Qt::black));
        QCOMPARE(trace(1).size(), 0);  // a new trace layout starts empty
        PlotStripChart(pMain, T_STRIP, many, 24);
        QCOMPARE(trace(5), (QVector<double>{105, 111, 117, 123}));
        ClearStripChart(pMain, T_STRIP);
        QCOMPARE(trace(0).size(), 0);
        QVERIFY(PlotStripChart(pMain, T_GRAPH, many, 24) < 0);
    }

    // Curves and cursors alone are redrawn in their own buffers; whatever
    // else changes (range, label, precision, size) redraws the whole graph.
    // Either way the widget must show what a whole redraw shows.
    void graphRedrawsMatchWholeRedraws()
    {
        auto *plot = widget<QCustomPlot>(T_GRAPH);
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_REFRESH_GRAPH, 1);
        SetAxisScalingMode(pMain, T_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1024);
        SetAxisScalingMode(pMain, T_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -200, 200);
        int whole = 0;
        QObject scope;  // the connection ends with the test, as the counter does
        connect(plot, &QCustomPlot::afterReplot, &scope, [&whole] { ++whole; });
        double x[256];
        short y[256];
        auto plotWave = [&](int shift) {
            for (int i = 0; i < 256; ++i) {
                x[i] = 4.0 * i;
                y[i] = short((i * 7 + shift) % 300 - 150);
            }
            DeleteGraphPlot(pMain, T_GRAPH, -1, VAL_DELAYED_DRAW);
            PlotXY(pMain, T_GRAPH, x, y, 256, VAL_SHORT_INTEGER, VAL_THIN_LINE, VAL_RED);
            PlotRectangle(pMain, T_GRAPH, 100 + shift, -50, 300 + shift, 50, VAL_GREEN, VAL_GREEN);
            SetGraphCursor(pMain, T_GRAPH, 1, 500 + shift, 0.5);
        };
        auto shown = [&] {
            QTest::qWait(60);  // past the redraw rate's limit
            settle();
            return plot->grab().toImage();
        };
        auto wholeRedraw = [&] {
            plot->replot();
            return plot->grab().toImage();
        };
        plotWave(0);
        shown();
        const struct {
            const char *what;
            std::function<void()> change;
            bool needsWhole;
        } changes[] = {
            {"new data", [&] { plotWave(37); }, false},
            {"cursor moved", [&] { SetGraphCursor(pMain, T_GRAPH, 1, 100, 0.5); }, false},
            {"x range", [&] { SetAxisScalingMode(pMain, T_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 2048); }, true},
            {"y range and data", [&] {
                 plotWave(90);
                 SetAxisScalingMode(pMain, T_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -400, 400);
             }, true},
            {"label", [&] { SetCtrlAttribute(pMain, T_GRAPH, ATTR_YNAME, "Signal [digits]"); }, true},
            {"precision", [&] { SetCtrlAttribute(pMain, T_GRAPH, ATTR_YPRECISION, 2); }, true},
            {"size", [&] { plot->resize(plot->width() - 40, plot->height()); }, true},
            {"the same range again", [&] { SetAxisScalingMode(pMain, T_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -400, 400); }, false},
        };
        for (const auto &c : changes) {
            whole = 0;
            c.change();
            const QImage seen = shown();
            const bool wasWhole = whole > 0;
            QVERIFY2(seen == wholeRedraw(), c.what);
            QCOMPARE(wasWhole, c.needsWhole);
        }
        plot->resize(plot->width() + 40, plot->height());
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_YNAME, "");
        SetCtrlAttribute(pMain, T_GRAPH, ATTR_YPRECISION, 0);
        settle();
    }

    // A loop posts its display far more often than frames come: the call
    // runs once per frame with the newest state, never twice within one.
    void frameCalls()
    {
        static int runs;
        static int shownValue;
        static int value;
        static QList<qint64> at;
        static QElapsedTimer clock;
        runs = 0;
        at.clear();
        clock.start();
        auto show = [](void *) {
            ++runs;
            shownValue = value;
            at << clock.nsecsElapsed() / 1000000;
        };
        QVERIFY(PostFrameCall(8, show, nullptr) < 0);
        QVERIFY(PostFrameCall(-1, show, nullptr) < 0);
        QVERIFY(PostFrameCall(3, nullptr, nullptr) < 0);

        // 300 ms of a fast loop, the events served between its cycles.
        while (clock.elapsed() < 300) {
            ++value;
            QCOMPARE(PostFrameCall(3, show, nullptr), 0);
            QCoreApplication::processEvents();
        }
        const int last = value;
        QTRY_COMPARE_WITH_TIMEOUT(shownValue, last, 500);
        QVERIFY2(runs >= 3 && runs <= 300 / 14 + 2, qPrintable(QString::number(runs)));
        for (int i = 1; i < at.size(); ++i) QVERIFY2(at[i] - at[i - 1] >= 14, qPrintable(QString::number(at[i] - at[i - 1])));

        // Flushed: runs now, with what is newest; nothing pending runs later.
        QTest::qWait(20);
        ++value;
        PostFrameCall(3, show, nullptr);
        ++value;
        const int before = runs;
        QCOMPARE(FlushFrameCall(3), 1);
        QCOMPARE(runs, before + 1);
        QCOMPARE(shownValue, value);
        QCOMPARE(FlushFrameCall(3), 0);
        QTest::qWait(40);
        QCOMPARE(runs, before + 1);

        // Served by a link right after a request: a due call runs there and
        // then, one that is not due yet waits for its frame.
        QTest::qWait(20);
        ++value;
        PostFrameCall(3, show, nullptr);
        QCOMPARE(ServeDisplayNow(), 1);  // nothing has painted for a frame: due
        QCOMPARE(shownValue, value);
        ++value;
        PostFrameCall(3, show, nullptr);
        QCOMPARE(ServeDisplayNow(), 0);
        QVERIFY(shownValue != value);
        QTRY_COMPARE_WITH_TIMEOUT(shownValue, value, 500);
    }

    void imageFile()
    {
        QTemporaryDir dir;
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(dir.filePath("logo.bmp")));
        SetProjectDirOverride(dir.path().toLocal8Bit().constData());
        const int r = DisplayImageFile(pMain, T_PIC, "logo.bmp");
        SetProjectDirOverride("");
        QCOMPARE(r, 0);
        auto *pic = widget<QLabel>(T_PIC);
        QCOMPARE(pic->pixmap().size(), QSize(8, 6));
        QVERIFY(DisplayImageFile(pMain, T_PIC, dir.filePath("missing.bmp").toLocal8Bit().constData()) < 0);
        QCOMPARE(pic->pixmap().size(), QSize(8, 6));
    }

    void waitForEvent()
    {
        if (QWidget *f = QApplication::focusWidget()) f->clearFocus();  // no cursor blinking
        QTest::qWait(50);
        settle();

        // Never early, in every try; within 50 ms of the deadline and idle
        // (a busy loop takes the whole wait), and woken within 5 ms of an
        // event, in one of five tries (tries.h).
        QElapsedTimer clock;
        bool early = false, wrongResult = false;
        QString seen;
        bool ok = tries::OneOf(5, [&](QString &what) {
            const double cpu0 = cpuSeconds();
            clock.start();
            const int r = WaitForEventOrTimeout(0.3);
            const double wall = clock.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpu0;
            wrongResult = wrongResult || r != 0;
            early = early || wall < 0.299;
            what = QString("idle wait %1 s, CPU %2 s").arg(wall).arg(cpu);
            return wall < 0.35 && cpu < 0.1 * wall;
        }, &seen);
        QVERIFY(!wrongResult);
        QVERIFY(!early);
        QVERIFY2(ok, qPrintable(seen));

        bool lost = false;
        ok = tries::OneOf(5, [&](QString &what) {
            qint64 firedAt = -1;
            QTimer::singleShot(100, Qt::PreciseTimer, [&] { firedAt = clock.nsecsElapsed(); });
            clock.restart();
            const int r = WaitForEventOrTimeout(2.0);
            const qint64 back = clock.nsecsElapsed();
            lost = lost || r != 1 || firedAt <= 0;
            what = QString("woken %1 ms after the timer event").arg((back - firedAt) / 1e6);
            return back - firedAt < 5000000;
        }, &seen);
        QVERIFY(!lost);
        QVERIFY2(ok, qPrintable(seen));

        // A wait inside a callback inside a wait: each keeps its own deadline.
        int inner = -1;
        QTimer::singleShot(20, [&] { inner = WaitForEventOrTimeout(0.1); });
        clock.restart();
        QCOMPARE(WaitForEventOrTimeout(1.0), 1);
        QCOMPARE(inner, 0);
        // After the inner deadline (20 + 100 ms), well before the outer one.
        QVERIFY2(clock.elapsed() >= 115 && clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    }

    void runAndNestedQuit()
    {
        SetWaitCursor(1);
        SetWaitCursor(1);  // balanced: one restore undoes it
        QVERIFY(QApplication::overrideCursor());
        SetWaitCursor(0);
        QVERIFY(!QApplication::overrideCursor());

        // Asked for before the loop runs (start-up not finished): the loop
        // returns at once when it starts.
        QCOMPARE(QuitUserInterface(1), 0);
        QCOMPARE(RunUserInterface(), 1);
        // As the close handler does: quit from a callback nested in a wait,
        // then keep waiting; the loop ends when the outer callback returns.
        bool outerDone = false;
        QElapsedTimer clock;
        QTimer::singleShot(10, [&] {
            QTimer::singleShot(20, [] { QuitUserInterface(7); });
            const double end = clock.elapsed() / 1000.0 + 0.15;
            while (clock.elapsed() / 1000.0 < end) WaitForEventOrTimeout(end - clock.elapsed() / 1000.0);
            outerDone = true;
        });
        clock.start();
        QCOMPARE(RunUserInterface(), 7);
        QVERIFY(outerDone);
        QVERIFY(clock.elapsed() >= 155);
    }

    // Read-only displays written faster than the refresh interval keep the
    // newest value pending (readable at once) and show it within the
    // interval; a display written now and then, and an editable control,
    // show every value at once.
    void displayPacing()
    {
        auto *status = widget<QLineEdit>(T_STATUS);
        auto *dbl = widget<QDoubleSpinBox>(T_DBL);
        auto *str = widget<QLineEdit>(T_STR);
        QTest::qWait(40);  // earlier tests wrote these displays
        char text[64] = "";
        double v = 0;

        QCOMPARE(SetCtrlVal(pMain, T_STATUS, "first"), 0);
        QCOMPARE(status->text(), QString("first"));
        QCOMPARE(SetCtrlVal(pMain, T_STATUS, "second"), 0);
        QCOMPARE(SetCtrlVal(pMain, T_STATUS, "third"), 0);
        QCOMPARE(status->text(), QString("first"));  // held back
        GetCtrlVal(pMain, T_STATUS, text, sizeof text);
        QCOMPARE(QByteArray(text), QByteArray("third"));

        SetCtrlAttribute(pMain, T_DBL, ATTR_PRECISION, 2);
        QTest::qWait(40);
        SetCtrlVal(pMain, T_DBL, 1.0);
        SetCtrlVal(pMain, T_DBL, 2.005001);  // shown rounded to 2 decimals
        QCOMPARE(dbl->value(), 1.0);
        GetCtrlVal(pMain, T_DBL, &v);
        QCOMPARE(v, 2.01);
        GetCtrlVal(pMain, T_DBL, text, sizeof text);
        QCOMPARE(QByteArray(text), QByteArray("2.01"));

        // Editable: never held back.
        SetCtrlVal(pMain, T_STR, "a");
        SetCtrlVal(pMain, T_STR, "b");
        QCOMPARE(str->text(), QString("b"));

        QTRY_COMPARE_WITH_TIMEOUT(dbl->value(), 2.01, 200);
        QCOMPARE(status->text(), QString("third"));

        // A value set at once after a pending one replaces it for good.
        QTest::qWait(40);
        SetCtrlVal(pMain, T_STATUS, "x");
        SetCtrlVal(pMain, T_STATUS, "pending");
        SetDisplayPacing(false);  // shows what is pending, then every value at once
        QCOMPARE(status->text(), QString("pending"));
        SetCtrlVal(pMain, T_STATUS, "direct");
        QCOMPARE(status->text(), QString("direct"));
        QTest::qWait(40);
        QCOMPARE(status->text(), QString("direct"));
        SetDisplayPacing(true);
    }

    // A display that changes colour back and forth all the time (a value in
    // and out of tolerance) must not fill the pixmap cache with a new set of
    // drawn frames on every change.
    void colourTogglingKeepsMemoryFlat()
    {
        QWidget *dbl = PlatformCtrlWidget(pMain, T_DBL);
        auto toggle = [&](int times) {
            for (int i = 0; i < times; ++i) {
                SetCtrlAttribute(pMain, T_DBL, ATTR_TEXT_BGCOLOR, i % 2 ? 0xFF0000 : 0x00C000);
                dbl->grab();  // paints through the style, as the screen would
            }
        };
        toggle(20);
        const size_t before = mallinfo2().uordblks;
        toggle(300);
        const long grown = long(mallinfo2().uordblks) - long(before);
        qInfo("heap growth over 300 colour changes: %ld bytes", grown);
        QVERIFY2(grown < 300 * 1024, qPrintable(QString::number(grown)));
    }

    void popups()
    {
        static QList<QStringList> seen;
        seen.clear();
        SetPopupResponder([](int kind, const char *title, const char *message, char *path) {
            seen << QStringList{QString::number(kind), title, message};
            if (kind == 2 && QByteArray(message) == "new.ini") std::strcpy(path, "/tmp/new.ini");
            return kind == 2 ? int(VAL_NEW_FILE_SELECTED) : 1;
        });
        char path[260] = "junk";
        QCOMPARE(MessagePopup("Title", "Text"), 0);
        QCOMPARE(ConfirmPopup("Sure?", "Really"), 1);
        QCOMPARE(FileSelectPopup("", "new.ini", "*.ini", "Save", VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
                 int(VAL_NEW_FILE_SELECTED));
        QCOMPARE(QByteArray(path), QByteArray("/tmp/new.ini"));
        QCOMPARE(FileSelectPopup("", "other.ini", "*.ini", "Load", VAL_LOAD_BUTTON, 0, 1, 1, 1, path), 0);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0], (QStringList{"0", "Title", "Text"}));
        QCOMPARE(seen[1], (QStringList{"1", "Sure?", "Really"}));
        SetPopupResponder(nullptr);

        // The real dialogs: save mode appends the extension; cancel gives 0.
        QTemporaryDir dir;
        QTimer driver;
        QStringList questions;  // message boxes the dialogs showed
        QString typed = QStringLiteral("record");
        // Look for the dialog among the visible windows: under load the modal
        // stack may not name it yet when the timer fires.
        auto visibleDialog = []() -> QWidget * {
            if (QWidget *m = QApplication::activeModalWidget()) return m;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (qobject_cast<QFileDialog *>(w) || qobject_cast<QMessageBox *>(w))) return w;
            return nullptr;
        };
        QPointer<QFileDialog> typedInto;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = visibleDialog();
            if (auto *d = qobject_cast<QFileDialog *>(modal)) {
                if (typed.isEmpty()) {
                    d->reject();
                } else {
                    // Type the name as a user would: selectFile() leaves a
                    // focused name field alone, so it is no stand-in here.
                    // A user types once, into the focused field of a shown
                    // dialog. Typed without focus, or cleared and typed again,
                    // the dialog's list selection can end up on the folder
                    // (seen under load), and Return then opens the folder
                    // instead of accepting, for good.
                    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    QVERIFY(edit);
                    if (!edit->hasFocus()) {
                        d->activateWindow();
                        return;
                    }
                    if (typedInto != d) {
                        typedInto = d;
                        edit->clear();
                        QTest::keyClicks(edit, typed);
                    }
                    // Once the dialog has read the folder its completion list
                    // may open over the field and keep the Return for itself:
                    // close it first, as a user would with Escape.
                    QAbstractItemView *list = edit->completer() ? edit->completer()->popup() : nullptr;
                    if (list && list->isVisible()) QTest::keyClick(list, Qt::Key_Escape);
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            } else if (auto *m = qobject_cast<QMessageBox *>(modal)) {
                questions << m->text();
                m->accept();
            }
        });
        driver.start(20);
        QCOMPARE(FileSelectPopup(dir.path().toLocal8Bit().constData(), "*.dat", "*.dat", "Record file",
                                 VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
                 int(VAL_NEW_FILE_SELECTED));
        QCOMPARE(QString::fromLocal8Bit(path), dir.filePath("record.dat"));
        QVERIFY(questions.isEmpty());
        // An existing file in save mode: chosen without a question of the
        // dialog's own; the program asks (or replaces it) itself.
        {
            QFile existing(dir.filePath("record.dat"));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        QCOMPARE(FileSelectPopup(dir.path().toLocal8Bit().constData(), "*.dat", "*.dat", "Record file",
                                 VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
                 int(VAL_EXISTING_FILE_SELECTED));
        QCOMPARE(QString::fromLocal8Bit(path), dir.filePath("record.dat"));
        typed = QStringLiteral("record.dat");  // any extension, as for the hardware information file
        QCOMPARE(FileSelectPopup(dir.path().toLocal8Bit().constData(), "HardwareInfoFile.ini", "*.ini",
                                 "Generate Hardware Info File", VAL_OK_BUTTON, 0, 0, 1, 1, path),
                 int(VAL_EXISTING_FILE_SELECTED));
        QVERIFY2(questions.isEmpty(), qPrintable(questions.join(" / ")));
        typed.clear();
        QCOMPARE(FileSelectPopup(dir.path().toLocal8Bit().constData(), "*.dat", "*.dat", "Record file",
                                 VAL_LOAD_BUTTON, 0, 1, 1, 1, path),
                 0);
        QCOMPARE(MessagePopup("Real", "dialog"), 0);
        driver.stop();
    }

    // A quit while a real pop-up waits for the user (a SIGTERM at start-up
    // with a message shown, say): it is cancelled, the code that opened it
    // goes on with "no", and the loop returns at once when it starts.
    void quitCancelsOpenPopups()
    {
        QTimer::singleShot(100, [] { QuitUserInterface(5); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ConfirmPopup("Question", "Overwrite?"), 0);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(RunUserInterface(), 5);
        // A popup shown after that is a normal one again.
        QTimer::singleShot(100, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMessageBox *>(w); m && m->isVisible()) m->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(ConfirmPopup("Question", "Again?"), 1);
    }

    // Idle calls wait until no callback, wait or pop-up encloses them, and
    // run in the order they were posted.
    void idleCallsRunAtTheTopLevel()
    {
        static QStringList ran;
        ran.clear();
        static int levelSeen = -1;
        QCOMPARE(EventNestingLevel(), 0);
        QTimer::singleShot(10, [] {
            PostIdleCall([](void *) { ran << "first"; levelSeen = EventNestingLevel(); }, nullptr);
            PostIdleCall([](void *) { ran << "second"; }, nullptr);
            // Still inside a wait: nothing runs here.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 100) WaitForEventOrTimeout((100 - t.elapsed()) / 1000.0);
            ran << "wait over";
        });
        // The timer fires inside this wait, whose caller counts as a callback.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) WaitForEventOrTimeout((300 - t.elapsed()) / 1000.0);
        QCOMPARE(ran, QStringList({"wait over"}));
        QTRY_COMPARE(ran, QStringList({"wait over", "first", "second"}));
        QCOMPARE(levelSeen, 1);  // an idle call runs like a callback
    }

    void cleanupTestCase()
    {
        QCOMPARE(DiscardPanel(pMain), 0);
        QVERIFY(!PlatformCtrlWidget(pMain, T_BTN));
        QVERIFY(!PlatformPanelWidget(pHelp));  // the help panel lived inside it
        QVERIFY(SetCtrlVal(pMain, T_INT, 1) < 0);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--init-only") return InitCVIRTE(argc, argv) < 0 ? 3 : 0;
    if (InitCVIRTE(argc, argv) < 0) return 1;
    TestUi t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_ui.moc"
