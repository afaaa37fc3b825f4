// The recorder file read back: a full 32 000-sample recording in the viewer
// window (statistics of the whole range, of a zoomed range and in mm), a
// table of damaged files, and every cut-off point of a small recording.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <qcustomplot.h>

#include <cmath>

#include "recview.h"
#include "recviewer.h"
#include "ui.h"

namespace {

// Holds one "title|message" entry for each pop-up of kind 0. A test that checks it clears it
// first, so size and emptiness then speak for that one call of OpenRecordFile.
QStringList g_messages;

// Answers 1 to a pop-up of whatever kind, but logs kind 0 alone, so other kinds leave no trace in
// g_messages.
int Responder(int kind, const char *title, const char *message, char *)
{
    if (kind == 0) g_messages << QString::fromLatin1(title) + "|" + QString::fromLatin1(message);
    return 1;
}

// A recording as the recorder writes it (CR LF, Latin-1 micro sign), with
// M-VALUE 100 + (i mod 50) and M-VAL[mm] one eighth of it.
QByteArray Recording(int samples, double increment)
{
    QByteArray b;
    b += "DATE:\t12-15-2026\r\nTIME:\t23:59:50\r\n";
    b += "TIME-INCREMENT[s]:\t" + QByteArray::number(increment, 'f', 6) + "\r\n";
    b += "NUMBER OF SAMPLES:\t" + QByteArray::number(samples) + "\r\n";
    // The hexadecimal escape ends at B5 because m is no hexadecimal digit, so the micro sign is
    // written as a single byte.
    b += "SLOPE-VALUE [\xB5m/pixel]:\t125.000000\r\nOBJECT-DISTANCE [mm]:\t1000.000000\r\n";
    b += "FIELD-SIZE [mm]:\t500.000000\r\nTIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r\n";
    for (int i = 0; i < samples; i++) {
        const int v = 100 + i % 50;
        // Sample 0 gives 86390, which is 23:59:50 as in the TIME line, and sample 10 wraps to
        // 00:00:00. A recording therefore needs more than ten samples to cross midnight.
        const int s = (86390 + i) % 86400;  // one per second, across midnight
        b += QString::asprintf("%02d:%02d:%02d\t%d\t%d\t%d\t2\t%f\r\n", s / 3600, s / 60 % 60, s % 60, v, v - 10,
                               v + 10, v * 0.125)
                 .toLatin1();
    }
    return b;
}

// An existing file of the same name is truncated, which lets the table rows share one name. The
// bytes are flushed when f is destroyed on return, before a caller opens the path; a failed open
// gives an empty path.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(bytes);
    return path;
}

QWidget *Viewer() { return static_cast<QWidget *>(RecordViewerWindow()); }
// Finds a child of the viewer by type and object name, and gives null when the window or the child
// is absent. Callers that dereference the result at once rely on both being there.
template <class T>
T *Part(const char *name) { return Viewer() ? Viewer()->findChild<T *>(name) : nullptr; }
// A missing label gives an empty text, so the checks on it fail in the ordinary way instead of
// crashing.
QString StatsText() { return Part<QLabel>("RECVIEW_STATS") ? Part<QLabel>("RECVIEW_STATS")->text() : QString(); }

// "NAME value" out of the statistics line.
double StatValue(const QString &text, const QString &name)
{
    // The name goes into the pattern unescaped, so it must hold no characters special to regular
    // expressions; the hyphen in STD-DEV is plain here.
    const QRegularExpression re(name + "\\s+(-?[0-9.]+)");
    const auto m = re.match(text);
    // NaN equals no finite expected value, so a name missing from the line fails the comparison.
    return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
}

}  // namespace

// The slots run in the order declared and share one viewer window. zoomAndPanGiveTheShownRange
// opens no file itself and works on the 32000 samples left by the test before it, so these two
// must stay in this order.
class TstRecView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullRecordingShowsItsStatistics();
    void zoomAndPanGiveTheShownRange();
    void triggeredRecordingUsesTimeStamps();
    void damagedFilesNameTheLine_data();
    void damagedFilesNameTheLine();
    void everyCutOffPointIsReported();
    void aFileThatFailsLeavesTheShownOne();
    void aRecordingWithoutSamplesIsShown();

private:
    QTemporaryDir dir_;
};

void TstRecView::initTestCase()
{
    QVERIFY(dir_.isValid());
    SetPopupResponder(Responder);
}

void TstRecView::fullRecordingShowsItsStatistics()
{
    const QString path = WriteFile(dir_, "RECORD.DAT", Recording(32000, 0.5));
    g_messages.clear();
    QCOMPARE(OpenRecordFile(path.toLocal8Bit().constData()), 1);
    QVERIFY(g_messages.isEmpty());
    QVERIFY(Viewer() && Viewer()->isVisible());
    const RecFileData *d = ViewerData();
    QCOMPARE(d->count, 32000);
    QCOMPARE(d->h.samples, 32000L);
    QCOMPARE(d->h.increment, 0.5);
    QCOMPARE(d->h.slope, 125.0);
    // Time is index times interval here: 31999 * 0.5 = 15999.5. The stamps, one second apart,
    // would have given 31999 instead.
    QCOMPARE(d->t[31999], 15999.5);

    auto *plot = Part<QCustomPlot>("RECVIEW_CHART");
    QVERIFY(plot);
    QCOMPARE(plot->graph(0)->data()->size(), 32000);
    const QString s = StatsText();
    QVERIFY2(s.startsWith("SAMPLES 32000 (1-32000)"), qPrintable(s));
    // 100 + (i mod 50) over 640 whole periods: mean 124.5, min 100, max 149,
    // sample standard deviation sqrt(208.25 * 32000 / 31999) = 14.4311.
    QCOMPARE(StatValue(s, "MEAN"), 124.50);
    // The factor 208.25 is (50 * 50 - 1) / 12, the variance of fifty consecutive integers. In
    // pixels the line shows two decimals, hence 14.43.
    QCOMPARE(StatValue(s, "STD-DEV"), 14.43);
    QCOMPARE(StatValue(s, "MIN"), 100.0);
    QCOMPARE(StatValue(s, "MAX"), 149.0);
    QVERIFY(s.endsWith("[pixel]"));

    // The header values are shown.
    const QString header = Part<QPlainTextEdit>("RECVIEW_HEADER")->toPlainText();
    // The window puts a tab between name and value where the file has a colon and a tab.
    QVERIFY(header.contains("DATE\t12-15-2026"));
    QVERIFY(header.contains("NUMBER OF SAMPLES\t32000"));
    QVERIFY(header.contains(QString::fromLatin1("SLOPE-VALUE [\xB5m/pixel]\t125")));

    // Millimetres: the same samples, one eighth.
    Part<QComboBox>("RECVIEW_UNIT")->setCurrentIndex(1);
    const QString m = StatsText();
    // 124.5 / 8 = 15.5625 and 14.4311 / 8 = 1.8039, so millimetres are shown with four decimals.
    QCOMPARE(StatValue(m, "MEAN"), 15.5625);
    QCOMPARE(StatValue(m, "STD-DEV"), 1.8039);
    QCOMPARE(StatValue(m, "MIN"), 12.5);
    QCOMPARE(StatValue(m, "MAX"), 18.625);
    // The window outlives this test, and the later ones expect pixel values, so the unit is put
    // back.
    Part<QComboBox>("RECVIEW_UNIT")->setCurrentIndex(0);
}

void TstRecView::zoomAndPanGiveTheShownRange()
{
    QVERIFY(Viewer());
    Viewer()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Viewer()));
    auto *plot = Part<QCustomPlot>("RECVIEW_CHART");
    // Home brings back the whole range, so the zoom steps below start from a known width whatever
    // was shown before.
    QTest::keyClick(Viewer(), Qt::Key_Home);
    QCOMPARE(plot->xAxis->range().lower, 0.0);
    // Zoom in three times by key and button, then pan right.
    QTest::keyClick(Viewer(), Qt::Key_Plus);
    QTest::keyClick(Viewer(), Qt::Key_Plus);
    QTest::mouseClick(Part<QPushButton>("RECVIEW_ZOOMIN"), Qt::LeftButton);
    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Right);
    const QCPRange r = plot->xAxis->range();
    // Three halvings of 15999.5 give about 2000 seconds, and panning keeps the width. The limits,
    // about 1778 and 2286, leave room for rounding but not for one step more or less.
    QVERIFY2(r.size() < 15999.5 / 7 && r.size() > 15999.5 / 9, qPrintable(QString::number(r.size())));

    // Expected from the samples' times (i / 2 seconds) and values.
    int first = -1, n = 0;
    double sum = 0, mn = 1e9, mx = -1e9;
    for (int i = 0; i < 32000; i++) {
        const double t = i * 0.5;
        // Samples lying exactly on either edge of the range count as shown.
        if (t < r.lower || t > r.upper) continue;
        if (first < 0) first = i;
        const double v = 100 + i % 50;
        n++;
        sum += v;
        mn = qMin(mn, v);
        mx = qMax(mx, v);
    }
    const QString s = StatsText();
    // The label counts from 1 while first is an index from 0: with first 8000 and n 4000 it must
    // read "SAMPLES 4000 (8001-12000)".
    QVERIFY2(s.startsWith(QString("SAMPLES %1 (%2-%3)").arg(n).arg(first + 1).arg(first + n)), qPrintable(s));
    // The mean is rounded to two decimals as in the label, for example 124.487 to 124.49; the
    // unrounded value would not compare equal.
    QCOMPARE(StatValue(s, "MEAN"), std::round(sum / n * 100) / 100);
    QCOMPARE(StatValue(s, "MIN"), mn);
    QCOMPARE(StatValue(s, "MAX"), mx);

    // Dragged past the end: only the samples that are there count.
    QTest::mouseClick(Part<QPushButton>("RECVIEW_FULL"), Qt::LeftButton);
    QVERIFY(StatsText().startsWith("SAMPLES 32000 "));
}

void TstRecView::triggeredRecordingUsesTimeStamps()
{
    // Interval 0: time from the stamps, one second apart, across midnight.
    const QString path = WriteFile(dir_, "TRIG.DAT", Recording(30, 0.0));
    QCOMPARE(OpenRecordFile(path.toLocal8Bit().constData()), 1);
    const RecFileData *d = ViewerData();
    QCOMPARE(d->count, 30);
    // At i = 10 the stamp falls back to 00:00:00. The time must go on to 10 there and not drop by
    // 86400 seconds.
    for (int i = 0; i < 30; i++) QCOMPARE(d->t[i], double(i));
    QVERIFY(Part<QPlainTextEdit>("RECVIEW_HEADER")->toPlainText().contains("(triggered)"));
}

void TstRecView::damagedFilesNameTheLine_data()
{
    // A result of -1 means the header could not be read, and 0 that reading stopped among the
    // samples. The line counts from 1, and samples is how many were kept before it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("samples");
    const QByteArray good = Recording(5, 1.0);
    // "M-VAL[mm]" and its line end are 11 bytes, so headerEnd is the offset of the first sample
    // line.
    const int headerEnd = good.indexOf("M-VAL[mm]\r\n") + 11;
    QTest::newRow("empty") << QByteArray() << -1 << 1 << 0;
    QTest::newRow("text file") << QByteArray("hello\r\nworld\r\n") << -1 << 1 << 0;
    QByteArray bin(3000, 0);
    for (int i = 0; i < bin.size(); i++) bin[i] = char((i * 37 + 11) & 0xFF);
    QTest::newRow("binary") << bin << -1 << 1 << 0;
    QTest::newRow("parameter file") << QByteArray("[PARAMETER]\r\nPower = 1000\r\n") << -1 << 1 << 0;
    QByteArray slope = good;
    slope.replace("125.000000", "12x5");
    QTest::newRow("slope not a number") << slope << -1 << 5 << 0;
    QTest::newRow("header cut off") << good.left(good.indexOf("OBJECT-DISTANCE") + 10) << -1 << 6 << 0;
    QByteArray cols = good;
    cols.replace("E-RIGHT", "E-RITE");
    QTest::newRow("column names") << cols << -1 << 8 << 0;
    // Sample lines are lines 9 to 13.
    QTest::newRow("first sample cut off") << good.left(headerEnd + 5) << 0 << 9 << 0;
    // This leaves "13.000" of "13.000000" at the end. It still reads as a number, so only the
    // missing line end shows that the line is incomplete, and the sample must not be counted.
    QTest::newRow("last line cut off") << good.left(good.size() - 5) << 0 << 13 << 4;
    QTest::newRow("cut after a tab") << good.left(good.indexOf("\r\n", headerEnd) + 2 + 12) << 0 << 10 << 1;
    QByteArray bad = good;
    const int l3 = bad.indexOf("\r\n", bad.indexOf("\r\n", headerEnd) + 2) + 2;  // start of line 11
    bad.insert(bad.indexOf('\t', l3) + 1, "x");
    QTest::newRow("letter in M-VALUE") << bad << 0 << 11 << 2;
    QByteArray fewer = good;
    const int l2 = fewer.indexOf("\r\n", headerEnd) + 2;  // start of line 10
    fewer.remove(fewer.indexOf('\t', l2), fewer.indexOf("\r\n", l2) - fewer.indexOf('\t', l2));
    QTest::newRow("one field only") << fewer << 0 << 10 << 1;
}

void TstRecView::damagedFilesNameTheLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(int, line);
    QFETCH(int, samples);
    const QString path = WriteFile(dir_, "DAMAGED.DAT", bytes);
    g_messages.clear();
    QCOMPARE(OpenRecordFile(path.toLocal8Bit().constData()), result);
    QCOMPARE(g_messages.size(), 1);
    QVERIFY2(g_messages[0].contains(QString("Reading stopped at line %1:").arg(line)), qPrintable(g_messages[0]));
    QCOMPARE(ViewerData()->count, samples);
    if (result >= 0) {  // the header was read: shown with the samples before the line
        QVERIFY(Viewer()->isVisible());
        QVERIFY(Viewer()->windowTitle().endsWith("DAMAGED.DAT"));
        auto *msg = Part<QLabel>("RECVIEW_MESSAGE");
        QVERIFY(msg->isVisibleTo(Viewer()));
        QVERIFY(msg->text().contains(QString("line %1").arg(line)));
        QCOMPARE(Part<QCustomPlot>("RECVIEW_CHART")->graph(0)->data()->size(), samples);
    }
}

// A recording cut anywhere either reads whole (cut right after a line end)
// or names the line that holds the cut, with every sample before it.
void TstRecView::everyCutOffPointIsReported()
{
    const QByteArray good = Recording(6, 0.25);
    // The text ends with a line feed, so the last entry equals good.size(). Entry 8 is where the
    // samples begin, which is also the shortest length that reads whole.
    QList<int> lineStarts{0};
    for (int i = 0; i < good.size(); i++)
        if (good[i] == '\n') lineStarts << i + 1;
    // One structure serves all cuts, so each parse must reset the count, stop line and message
    // left by the one before.
    static RecFileData d;
    for (int cut = 0; cut <= good.size(); cut++) {
        // The bytes after the cut are still in memory behind the pointer, so the parser must go by
        // the length alone.
        const int r = ParseRecorderText(good.constData(), cut, &d);
        int line = 0;  // line holding the last byte kept
        while (line + 1 < lineStarts.size() && lineStarts[line + 1] <= cut) line++;
        const bool atLineEnd = lineStarts.contains(cut);
        // A cut right after a line end already belongs to the next line. After the first sample
        // line this gives 10, and 10 - 9 is the one sample read.
        const int cutLine = line + 1;  // 1-based line the cut falls into
        if (cut >= lineStarts[8] && atLineEnd) {
            QCOMPARE(r, 1);
            QCOMPARE(d.count, cutLine - 9);
            QCOMPARE(d.stopLine, 0);
        } else {
            QVERIFY2(r == (cutLine <= 8 ? -1 : 0), qPrintable(QString("cut %1 r %2").arg(cut).arg(r)));
            const int expected = cutLine;
            QVERIFY2(d.stopLine == expected, qPrintable(QString("cut %1: %2").arg(cut).arg(d.message)));
            QVERIFY(QString(d.message).startsWith(QString("Reading stopped at line %1:").arg(expected)));
            if (r == 0) QCOMPARE(d.count, cutLine - 9);
        }
    }
}

// The window keeps showing, and counting, the samples of the last good file.
void TstRecView::aFileThatFailsLeavesTheShownOne()
{
    const QString good = WriteFile(dir_, "GOOD.DAT", Recording(120, 1.0));
    QCOMPARE(OpenRecordFile(good.toLocal8Bit().constData()), 1);
    const QString bad = WriteFile(dir_, "BAD.DAT", QByteArray("DATE:\t12-15-2026\r\nnonsense\r\n"));
    g_messages.clear();
    QCOMPARE(OpenRecordFile(bad.toLocal8Bit().constData()), -1);
    QCOMPARE(g_messages.size(), 1);
    QVERIFY(g_messages[0].contains("line 2:"));
    // ViewerData now describes the failed attempt, while the clicks below make the window work out
    // its figures again and must still find 120 samples. The window's statistics therefore cannot
    // come from this structure.
    QCOMPARE(ViewerData()->count, 0);
    QVERIFY(Viewer()->windowTitle().endsWith("GOOD.DAT"));
    QTest::mouseClick(Part<QPushButton>("RECVIEW_ZOOMIN"), Qt::LeftButton);
    QTest::mouseClick(Part<QPushButton>("RECVIEW_FULL"), Qt::LeftButton);
    const QString s = StatsText();
    QVERIFY2(s.startsWith("SAMPLES 120 (1-120)"), qPrintable(s));
    QCOMPARE(StatValue(s, "MIN"), 100.0);
    QCOMPARE(StatValue(s, "MAX"), 149.0);
}

// A run stopped before its first sample leaves the header alone: the window
// shows that file (its header, 0 samples), not the one shown before.
void TstRecView::aRecordingWithoutSamplesIsShown()
{
    const QString good = WriteFile(dir_, "GOOD.DAT", Recording(120, 1.0));
    QCOMPARE(OpenRecordFile(good.toLocal8Bit().constData()), 1);
    QByteArray stopped = Recording(0, 0.5);
    // The header announces 500 samples and none follow. That difference alone is no error: the
    // result is 1 and no pop-up appears.
    stopped.replace("NUMBER OF SAMPLES:\t0", "NUMBER OF SAMPLES:\t500");
    const QString path = WriteFile(dir_, "STOPPED.DAT", stopped);
    g_messages.clear();
    QCOMPARE(OpenRecordFile(path.toLocal8Bit().constData()), 1);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    QVERIFY(Viewer()->isVisible());
    QVERIFY(Viewer()->windowTitle().endsWith("STOPPED.DAT"));
    QCOMPARE(ViewerData()->count, 0);
    const QString header = Part<QPlainTextEdit>("RECVIEW_HEADER")->toPlainText();
    QVERIFY2(header.contains("NUMBER OF SAMPLES\t500") && header.contains("SAMPLES IN FILE\t0") &&
                 header.contains("TIME-INCREMENT [s]\t0.5"),
             qPrintable(header));
    auto *msg = Part<QLabel>("RECVIEW_MESSAGE");
    QVERIFY(msg->isVisibleTo(Viewer()));
    QVERIFY2(msg->text().startsWith("0 samples"), qPrintable(msg->text()));
    // The 120 points of the file shown before must be gone from the chart.
    QCOMPARE(Part<QCustomPlot>("RECVIEW_CHART")->graph(0)->data()->size(), 0);
    // Zoom, pan, full range and unit change each have to cope with an empty chart; the statistics
    // line is read after all four.
    QTest::mouseClick(Part<QPushButton>("RECVIEW_ZOOMIN"), Qt::LeftButton);
    QTest::mouseClick(Part<QPushButton>("RECVIEW_PANRIGHT"), Qt::LeftButton);
    QTest::mouseClick(Part<QPushButton>("RECVIEW_FULL"), Qt::LeftButton);
    Part<QComboBox>("RECVIEW_UNIT")->setCurrentIndex(1);
    QCOMPARE(StatsText(), QString("no samples in the shown range"));
    Part<QComboBox>("RECVIEW_UNIT")->setCurrentIndex(0);

    // A file with samples afterwards replaces it, without the message.
    QCOMPARE(OpenRecordFile(good.toLocal8Bit().constData()), 1);
    QVERIFY(!Part<QLabel>("RECVIEW_MESSAGE")->isVisibleTo(Viewer()));
    QVERIFY(StatsText().startsWith("SAMPLES 120 (1-120)"));
}

QTEST_MAIN(TstRecView)
#include "tst_recview.moc"
