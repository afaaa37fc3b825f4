// The running program worked from the keyboard and read by a screen reader:
// the accelerators start and stop the loops from wherever the focus is, Tab
// walks every page in reading order and back with Shift+Tab, and every
// control the focus reaches tells assistive tools what it is.
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMap>
#include <QSlider>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "apphost.h"
#include "globals.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

namespace {

QWidget *Window() { return PlatformPanelWidget(pPA); }

QTabWidget *Tabs(int control) { return qobject_cast<QTabWidget *>(apphost::W(control)); }

// The control (or named part such as a tab bar) a focused widget belongs to.
QString NameOf(QWidget *w)
{
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    return w ? w->objectName() : QStringLiteral("?");
}

// The control of the id table a focused widget is part of (a spin box's
// line edit, a tab control's bar).
QWidget *OwnerControl(QWidget *w)
{
    for (; w; w = w->parentWidget())
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id)
            if (apphost::W(id) == w) return w;
    return nullptr;
}

QList<QWidget *> TabCycle(Qt::Key key)
{
    QList<QWidget *> seq;
    QWidget *start = QApplication::focusWidget();
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *f = QApplication::focusWidget();
        if (!f || f == start) break;
        seq << f;
    }
    return seq;
}

// The page's own controls that take the focus by Tab.
QList<QWidget *> FocusableOn(QWidget *page)
{
    QList<QWidget *> out;
    for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
        QWidget *w = apphost::W(id);
        if (!w || !page->isAncestorOf(w) || !w->isVisible() || !w->isEnabled()) continue;
        if (w->focusPolicy() & Qt::TabFocus) out << w;
    }
    return out;
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(apphost::Start({"--motion", "static"}));
        QVERIFY(Window()->isActiveWindow() || (Window()->activateWindow(), QTest::qWaitForWindowActive(Window())));
    }
    void cleanupTestCase() { apphost::Finish(); }

    void tooltipsShowTheKeys()
    {
        const QList<QPair<int, QStringList>> rows = {
            {PANEL_BTN_RUN, {"F5"}}, {PANEL_BTN_STOP, {"Esc", "F6"}}, {PANEL_BTN_VIDEO, {"F7"}}};
        for (const auto &[button, keys] : rows)
            for (const QString &k : keys)
                QVERIFY2(apphost::W(button)->toolTip().contains(k), qPrintable(NameOf(apphost::W(button)) + " " + k));
    }

    void acceleratorsStartAndStopTheLoops_data()
    {
        QTest::addColumn<int>("startKey");
        QTest::addColumn<int>("stopKey");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("focusOn");
        QTest::newRow("F5 RUN, Esc STOP, focus in E-BEG") << int(Qt::Key_F5) << int(Qt::Key_Escape) << 8 << int(PANEL_NUM_EBEG);
        QTest::newRow("F7 VIDEO, F6 STOP, focus on a ring") << int(Qt::Key_F7) << int(Qt::Key_F6) << 9
                                                            << int(PARA1_RING_EVALMODE);
        QTest::newRow("F5 RUN, F6 STOP, focus on SEND") << int(Qt::Key_F5) << int(Qt::Key_F6) << 8 << int(PANEL_BTN_SEND);
    }

    void acceleratorsStartAndStopTheLoops()
    {
        QFETCH(int, startKey);
        QFETCH(int, stopKey);
        QFETCH(int, order);
        QFETCH(int, focusOn);
        Tabs(PANEL_TAB_MAIN)->setCurrentIndex(0);
        apphost::W(focusOn)->setFocus(Qt::TabFocusReason);
        QTest::qWait(50);
        const quint64 before = apphost::sim()->framesReceived(uint8_t(order));
        bool looping = false, rescued = false;
        quint64 during = 0;
        // The loop runs inside the key's click: look and press the stop key from a timer.
        QTimer::singleShot(800, [&] {
            looping = stop_flag == 0;
            during = apphost::sim()->framesReceived(uint8_t(order));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(stopKey));
        });
        QTimer::singleShot(3000, [&] {
            if (stop_flag == 0) {
                rescued = true;
                apphost::Click(PANEL_BTN_STOP);
            }
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(startKey));
        QTest::qWait(3500);
        QVERIFY2(looping, "the start key did not start the loop");
        QVERIFY2(during > before + 5, qPrintable(QString("%1 requests while looping").arg(during - before)));
        QVERIFY2(!rescued, "the stop key did not stop the loop");
        QCOMPARE(stop_flag, 1);
        const quint64 after = apphost::sim()->framesReceived(uint8_t(order));
        QTest::qWait(300);
        QCOMPARE(apphost::sim()->framesReceived(uint8_t(order)), after);
    }

    void tabWalksEveryPageInReadingOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("calibPage");
        for (int p = 0; p < 6; ++p) QTest::newRow(qPrintable(Tabs(PANEL_TAB_MAIN)->tabText(p))) << p << 0;
        QTest::newRow("XFLASH HEADER") << 3 << 1;
    }

    void tabWalksEveryPageInReadingOrder()
    {
        QFETCH(int, page);
        QFETCH(int, calibPage);
        QTabWidget *tabs = Tabs(PANEL_TAB_MAIN);
        tabs->setCurrentIndex(page);
        Tabs(CALIB_TAB)->setCurrentIndex(calibPage);
        QTest::qWait(50);
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> forward = TabCycle(Qt::Key_Tab);
        QStringList names;
        for (QWidget *w : forward) names << NameOf(w);
        const QString seq = names.join(' ');

        // Every control of the page and of the main panel is reached, once.
        QList<QWidget *> expected = FocusableOn(tabs->currentWidget());
        for (QWidget *w : FocusableOn(Window()))
            if (!tabs->isAncestorOf(w)) expected << w;
        for (QWidget *w : expected) {
            const int hits = int(std::count_if(forward.begin(), forward.end(),
                                               [w](QWidget *f) { return OwnerControl(f) == w; }));
            QVERIFY2(hits == 1, qPrintable(QString("%1 reached %2 times: %3").arg(NameOf(w)).arg(hits).arg(seq)));
        }
        // From the tab bar the focus enters the page, then the main panel.
        QWidget *pageWidget = tabs->currentWidget();
        int firstOutside = int(forward.size());
        for (int i = 0; i < forward.size(); ++i)
            if (!pageWidget->isAncestorOf(forward[i])) {
                firstOutside = i;
                break;
            }
        for (int i = firstOutside; i < forward.size(); ++i)
            QVERIFY2(!pageWidget->isAncestorOf(forward[i]), qPrintable("page and main panel interleave: " + seq));
        // Reading order on the page: never back up the same column, never
        // left along the same row, never up and to the left.
        for (int i = 1; i < firstOutside; ++i) {
            const QPoint a = forward[i - 1]->mapTo(Window(), QPoint(0, 0));
            const QPoint b = forward[i]->mapTo(Window(), QPoint(0, 0));
            const int dx = b.x() - a.x(), dy = b.y() - a.y();
            const bool sameRow = qAbs(dy) < 12, sameColumn = qAbs(dx) < 30;
            const bool wrong = (sameColumn && dy < -12) || (sameRow && dx < 0) || (dx < -30 && dy < -12);
            QVERIFY2(!wrong, qPrintable(NameOf(forward[i - 1]) + " -> " + NameOf(forward[i]) + ": " + seq));
        }
        // Shift+Tab goes the same way back.
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> backward = TabCycle(Qt::Key_Backtab);
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward);
    }

    // Each control is told apart by what a screen reader says of it: its name
    // (a ring's is its caption, through labelled-by) and its description.
    // A control with a caption is named by it, not by a copy of its own, so
    // caption and name are read once.
    void screenReaderNamesAreUnique()
    {
        QMap<QString, QString> seen;  // name|description -> control
        QStringList clashes, copies;
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
            QWidget *w = apphost::W(id);
            QVERIFY(w);
            if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy()) continue;  // a caption: read with its control
            QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(w);
            QVERIFY(ai);
            const auto labels = ai->relations(QAccessible::Label);
            const bool button = qobject_cast<QAbstractButton *>(w) != nullptr;
            if (!labels.isEmpty() && !button) {
                if (!w->accessibleName().isEmpty()) copies << NameOf(w);
                if (!qobject_cast<QComboBox *>(w) &&
                    ai->text(QAccessible::Name) != labels.first().first->text(QAccessible::Name))
                    copies << NameOf(w) + " (name is not its caption)";
            }
            QString name = qobject_cast<QComboBox *>(w) && !labels.isEmpty()
                               ? labels.first().first->text(QAccessible::Name)
                               : ai->text(QAccessible::Name);
            if (name.trimmed().isEmpty()) continue;  // value labels, decorations
            const QString key = name + "|" + ai->text(QAccessible::Description);
            if (seen.contains(key)) clashes << seen[key] + "/" + NameOf(w) + " (" + name + ")";
            seen.insert(key, NameOf(w));
        }
        QVERIFY2(copies.isEmpty(), qPrintable("named by a copy of the caption: " + copies.join(' ')));
        QVERIFY2(clashes.isEmpty(), qPrintable("read the same: " + clashes.join(", ")));
        QCOMPARE(QAccessible::queryAccessibleInterface(apphost::W(REC_BTN_STOP))->text(QAccessible::Name),
                 QStringLiteral("STOP RECORDING"));
    }

    // The exposure slider steps in 0.1 ms: assistive tools get milliseconds.
    void exposureSliderSpeaksMilliseconds()
    {
        auto *slider = qobject_cast<QSlider *>(apphost::W(PARA2_SLIDE_EXPOSURE));
        QVERIFY(slider);
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(slider);
        QAccessibleValueInterface *value = ai->valueInterface();
        QVERIFY(value);
        const int before = slider->value();
        slider->setValue(25);
        QCOMPARE(value->currentValue().toDouble(), 2.5);
        QCOMPARE(ai->text(QAccessible::Value), QStringLiteral("2.5"));
        QCOMPARE(value->maximumValue().toDouble(), slider->maximum() / 10.0);
        QCOMPARE(value->minimumValue().toDouble(), slider->minimum() / 10.0);
        QCOMPARE(value->minimumStepSize().toDouble(), slider->singleStep() / 10.0);
        value->setCurrentValue(3.2);
        QCOMPARE(slider->value(), 32);
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("EXPOSURE-TIME [ms]"));
        // A slider that counts whole units reports them as they are.
        auto *power = qobject_cast<QSlider *>(apphost::W(PARA2_SLIDE_POWER));
        QCOMPARE(QAccessible::queryAccessibleInterface(power)->valueInterface()->currentValue().toInt(), power->value());
        slider->setValue(before);
    }

    // What a screen reader announces for each stop of the Tab cycle: a name,
    // or for a ring the caption it is labelled by (its name is its item).
    void everyFocusStopHasAName()
    {
        QTabWidget *tabs = Tabs(PANEL_TAB_MAIN);
        QStringList missing;
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QTest::qWait(20);
            tabs->tabBar()->setFocus(Qt::TabFocusReason);
            QList<QWidget *> stops = TabCycle(Qt::Key_Tab);
            stops << tabs->tabBar();
            for (QWidget *w : stops) {
                QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(w);
                QVERIFY(ai);
                if (qobject_cast<QTabBar *>(w)) {
                    for (int i = 0; i < ai->childCount(); ++i)
                        if (ai->child(i)->text(QAccessible::Name).isEmpty()) missing << NameOf(w) + " tab";
                    continue;
                }
                const bool labelled = !ai->relations(QAccessible::Label).isEmpty();
                if (qobject_cast<QComboBox *>(w) ? !labelled : ai->text(QAccessible::Name).trimmed().isEmpty())
                    missing << NameOf(w);
            }
        }
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable("no name for a screen reader: " + missing.join(' ')));
    }
};

QTEST_APPLESS_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
