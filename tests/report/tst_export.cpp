// Exports of the whole program against the simulator, from the menu bar:
// the video CSV equals the video record the simulator sent (and the fixed
// threshold of its parameter set), the graphs as PNG at their size, the
// shown values on the clipboard equal the last measurement record sent.
#include <QtTest>

#include <QMenu>
#include <QMenuBar>

#include "apphost.h"
#include "globals.h"
#include "simlog.h"
#include "ui.h"
#include "ui_extras.h"
#include "uir.h"

using namespace apphost;

namespace {

QWidget *MainWindow() { return W(PANEL_STATUS)->window(); }

// Keys go where the user's keys go: to the focus widget of the active window.
void Key(int key, Qt::KeyboardModifiers mods)
{
    if (!MainWindow()->isActiveWindow()) {
        MainWindow()->activateWindow();
        (void)QTest::qWaitForWindowActive(MainWindow());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
}

// Ends a loop after `cycles` whole cycles: the next request of `order` gets an error reply.
void EndAfter(int order, int cycles)
{
    lcxsim::Fault f;
    f.order = order;
    f.kind = lcxsim::FaultKind::Error;
    f.mode = lcxsim::FaultMode::Every;
    f.every = unsigned(cycles + 1);
    sim()->addFault(f);
}

QList<SentFrame> Sent(const QString &log, uint8_t order, uint16_t word)
{
    QList<SentFrame> out;
    for (const SentFrame &f : SentFrames(log))
        if (f.order == order && f.word == word) out << f;
    return out;
}

int CountColour(const QImage &img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

}  // namespace

class TstExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void videoCsvEqualsWhatTheSensorSent();
    void graphsAsPng_data();
    void graphsAsPng();
    void shownValuesToTheClipboard();
    void menuOpensWithTheMouse();

private:
    QTemporaryDir dir_;
    QString log_;
};

void TstExport::initTestCase()
{
    QVERIFY(dir_.isValid());
    log_ = dir_.filePath("frames.log");
    QVERIFY(Start({"--motion", "static", "--log", log_}));
    QCOMPARE(err_flag, 0);
    sim()->setObject(300.0, 700.0);
}

void TstExport::cleanupTestCase()
{
    Finish();
}

void TstExport::videoCsvEqualsWhatTheSensorSent()
{
    SetCtrlVal(pPara2, PARA2_RING_VTHDMODE, 0);
    EndAfter(9, 1);
    Click(PANEL_BTN_VIDEO);
    sim()->clearFaults();
    QCOMPARE(stop_flag, -1);

    const QString csv = dir_.filePath("video.csv");
    Popups().files = QStringList{csv};
    Key(Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(StatusLine(), QString("Video signal saved to CSV file!"));

    const QList<SentFrame> videos = Sent(log_, 9, 0);
    QVERIFY(!videos.isEmpty());
    const QByteArray &last = videos.last().data;
    QCOMPARE(last.size(), 512);
    const auto ram = sim()->ramParams();
    const int fix = ram[32] | (ram[33] << 8);
    const int line = 1024 * fix / 100;  // the simulator's full scale is 1024 counts

    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines[0], QByteArray("pixel,video,threshold\r"));
    QCOMPARE(lines.size(), 258);  // header, 256 samples, nothing after the last line end
    QVERIFY(lines[257].isEmpty());
    for (int i = 0; i < 256; i++) {
        const int video = int16_t(U16(last, 2 * i));
        const QByteArray want = QByteArray::number(4 * i) + "," + QByteArray::number(video) + "," +
                                QByteArray::number(line) + "\r";
        QCOMPARE(lines[i + 1], want);
    }
}

void TstExport::graphsAsPng_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("file");
    QTest::addColumn<uint>("colour");  // a colour the graph draws with
    QTest::newRow("video graph") << int(Qt::Key_V) << int(PANEL_VIDEOGRAPH) << "video.png" << 0xFF0000u;
    QTest::newRow("bar graph") << int(Qt::Key_B) << int(PANEL_BARGRAPH) << "bar.png" << 0x00FF00u;
    QTest::newRow("strip chart") << int(Qt::Key_S) << int(PANEL_STRIPCHART) << "strip.png" << 0x008000u;
}

void TstExport::graphsAsPng()
{
    QFETCH(int, key);
    QFETCH(int, control);
    QFETCH(QString, file);
    QFETCH(uint, colour);
    if (control != PANEL_VIDEOGRAPH) {
        EndAfter(8, 5);
        Click(PANEL_BTN_RUN);
        sim()->clearFaults();
    }
    const QString path = dir_.filePath(file);
    Popups().files = QStringList{path};
    Key(key, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(StatusLine(), QString("Graph saved to PNG file!"));
    const QImage img(path);
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), W(control)->size());
    QVERIFY2(CountColour(img, colour) > 20, qPrintable(file));
}

void TstExport::shownValuesToTheClipboard()
{
    EndAfter(8, 3);
    Click(PANEL_BTN_RUN);
    sim()->clearFaults();
    // The last measurement record the simulator sent before the error reply.
    const QList<SentFrame> raws = Sent(log_, 8, 0);
    QVERIFY(!raws.isEmpty());
    const QByteArray &r = raws.last().data;
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(StatusLine(), QString("Shown values copied to the clipboard!"));
    char text[4096] = "";
    QCOMPARE(ClipboardGetText(text, sizeof text), 0);
    const QStringList lines = QString::fromLatin1(text).split("\r\n", Qt::SkipEmptyParts);
    QMap<QString, QString> values;
    for (const QString &l : lines) values.insert(l.section('\t', 0, 0), l.section('\t', 1));
    QCOMPARE(values.value("M-VALUE [pixel]").toInt(), int(U16(r, 4)));
    QCOMPARE(values.value("E-LEFT").toInt(), int(U16(r, 0)));
    QCOMPARE(values.value("E-RIGHT").toInt(), int(U16(r, 2)));
    // The 512-mm variant shows millimetres with one decimal.
    QCOMPARE(values.value("M-VALUE [mm]"), QString::number(U32(r, 8) / 1000.0, 'f', 1));
    QVERIFY(values.contains("EVAL-MODE"));
    QVERIFY(values.contains("SCANS/s"));
    // Hidden displays are not copied.
    int visible = 1;
    GetCtrlAttribute(pPA, PANEL_NUM_DARKPIX, ATTR_VISIBLE, &visible);
    QCOMPARE(values.contains("DARK-PIXEL"), visible == 1);
}

void TstExport::menuOpensWithTheMouse()
{
    auto *bar = MainWindow()->findChild<QMenuBar *>("MENUBAR");
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // On the banner: the window keeps its size and the bar covers no control of the pages.
    QCOMPARE(MainWindow()->size(), QSize(780, 548));
    QVERIFY(bar->geometry().bottom() < W(PANEL_TAB_MAIN)->mapTo(MainWindow(), QPoint(0, 0)).y());
    QAction *exportMenu = nullptr;
    for (QAction *a : bar->actions())
        if (a->text() == "&EXPORT") exportMenu = a;
    QVERIFY(exportMenu);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(exportMenu).center());
    QMenu *menu = exportMenu->menu();
    QTRY_VERIFY(menu->isVisible());
    QStringList names;
    for (QAction *a : menu->actions()) names << a->text() + "|" + a->shortcut().toString();
    QCOMPARE(names, (QStringList{"Video signal as &CSV...|Ctrl+E", "&Video graph as PNG...|Ctrl+Shift+V",
                                 "&Bar graph as PNG...|Ctrl+Shift+B", "&Strip chart as PNG...|Ctrl+Shift+S",
                                 "Copy shown &values|Ctrl+Shift+C"}));
    QAction *copy = menu->actions().last();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    QTRY_COMPARE(StatusLine(), QString("Shown values copied to the clipboard!"));
}

QTEST_MAIN(TstExport)
#include "tst_export.moc"
