// Start-up without a sensor: the complete window, the connection page, the
// help panel on a real right click, the brand banner, a clean close.
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

// Starts the whole program once, with TCP settings that lead to a refused port, and checks what
// the user then finds. The tests share that one instance and run in declaration order, so the
// checks of the start state come first and those that click and resize follow. Reactions that pass
// through the event loop are polled for, not read at once. The close comes last, because the
// settings file is checked after it.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QElapsedTimer t;
        t.start();
        QVERIFY(Start({}, {}, /*connect=*/false));
        qInfo("start-up to window shown: %lld ms", (long long)t.elapsed());
    }

    void windowIsCompleteAndOnTheConnectionPage()
    {
        QWidget *main = PlatformPanelWidget(pPA);
        QVERIFY(main && main->isVisible());
        QCOMPARE(main->windowTitle(), QString("Q-VOR-LCX-Series CONTROL-PANEL"));
        auto *tab = qobject_cast<QTabWidget *>(W(PANEL_TAB_MAIN));
        QVERIFY(tab);
        QCOMPARE(tab->count(), 6);
        // Control ids run from 0 without gaps, so a control that was not built is reported by its
        // name.
        for (int id = 0; id < UIR_CONTROL_COUNT; id++)
            QVERIFY2(W(id) != nullptr, kUirControlNames[id]);
        QCOMPARE(ActivePage(), 5);
        // TCP settings pointing at a refused port: the connect error in status line and log.
        QCOMPARE(StatusLine(), QString("FailedToConnect"));
        QVERIFY2(ConnLog().contains("FailedToConnect\n"), qPrintable(ConnLog()));
        QCOMPARE(tcpcon, 0);
        QCOMPARE(stop_flag, 1);
        QCOMPARE(W(CONN_STR_IPADDR)->isVisible(), true);   // TCP layout
        QCOMPARE(W(CONN_NUM_COMPORT)->isVisible(), false);
    }

    void startValues()
    {
        QCOMPARE((int)pset.TeachValue, 512);
        // A slope in Q14 fixed point: 2048000 / 16384 = 125.0 µm.
        QCOMPARE((int)pset.umSlope, 2048000);
        QCOMPARE(cal.hwType, 472917);
        QCOMPARE((int)cal.xfSize, 2048);
        QCOMPARE(hwinfo.pixelCount, (short)4096);
        QCOMPARE((int)ADCMAX, 255);
        QCOMPARE(YSCALE_FAC, 0.126953125);
        QCOMPARE((int)thdArray[0], 102);
        QCOMPARE((int)thdArrayEE[255], 102);
        // Compares addresses, not contents: xARRAY has to point at xArray_pi itself.
        QCOMPARE(xARRAY, (double *)xArray_pi);
        QCOMPARE(xArray_pi[255], 1020.0);
        QCOMPARE(target, RAM);
        QCOMPARE(hide_flag, 1);
        QCOMPARE(QString(szVersion), QString("V4.0"));
    }

    void brandBannerShowsRowOne()
    {
        // Five banner texts: company, telephone, web, program name, version.
        QWidget *main = PlatformPanelWidget(pPA);
        QStringList texts;
        // The banner labels are told from other labels by their common build tooltip, so changing
        // that tooltip makes the count below fail.
        for (QLabel *l : main->findChildren<QLabel *>())
            if (l->toolTip() == "Build: V4.0.0  17/Mar/2016") texts << l->text();
        QCOMPARE(texts.size(), 5);
        QVERIFY(texts.contains("Q-VOR-LCX-Pilot"));
        QVERIFY(texts.contains("V4.0"));
        QWidget *logo = W(PANEL_PIC_LOGO);
        QCOMPARE(logo->geometry().topLeft(), QPoint(700, 10));
    }

    void helpPanelOnRightClickAndHiddenByClick()
    {
        QWidget *help = PlatformPanelWidget(pPH);
        QVERIFY(help && !help->isVisible());
        RightClick(CONN_BTN_CONNECT);
        QTRY_VERIFY(help->isVisible());
        char text[512] = "";
        GetCtrlVal(pPH, HELP_TEXT, text, sizeof text);
        QVERIFY(QString(text).startsWith("CONNECT BUTTON:\nOutputs a serial data-frame"));
        // Fully inside the main window.
        QVERIFY(PlatformPanelWidget(pPA)->rect().contains(help->geometry()));
        // A scroll area receives mouse events on its viewport child, so the click has to go there;
        // a control without such a child is clicked itself.
        QTest::mouseClick(PlatformCtrlWidget(pPH, HELP_TEXT)->findChild<QWidget *>("qt_scrollarea_viewport")
                              ? PlatformCtrlWidget(pPH, HELP_TEXT)->findChild<QWidget *>("qt_scrollarea_viewport")
                              : PlatformCtrlWidget(pPH, HELP_TEXT),
                          Qt::LeftButton);
        QTRY_VERIFY(!help->isVisible());
    }

    void rightDoubleClickRestoresDefaultSize()
    {
        QWidget *main = PlatformPanelWidget(pPA);
        main->resize(900, 700);
        QPoint background(-1, -1);
        // Looks row by row, in steps of 3 pixels, for a spot no child widget covers, since a
        // double click on a child would not go to the panel. The outer loop ends with the first
        // hit.
        for (int y = 2; y < main->height() && background.x() < 0; y += 3)
            for (int x = 2; x < main->width(); x += 3)
                if (!main->childAt(x, y)) {
                    background = QPoint(x, y);
                    break;
                }
        QVERIFY(background.x() >= 0);
        QTest::mouseDClick(main, Qt::RightButton, {}, background);
        QTRY_COMPARE(main->size(), QSize(780, 548));
    }

    void cleanupTestCase()
    {
        Finish();
        QFile ini(ProgramDir() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        // Type 1 is the TCP connection the program was started with; a first run without settings
        // has 0.
        QVERIFY(text.startsWith("[CONNECTION]\r\nCOMM TYPE = 1\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
