// Time to open a recorder file of 32 000 samples in the viewer: reading and
// checking the file, building the chart, the first paint of the window.
// Prints "name: value" lines; the median of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "recview.h"
#include "recviewer.h"
#include "ui.h"

namespace {

// Installed through SetPopupResponder before the first open; it ignores its arguments and returns
// 1 each time.
int Quiet(int, const char *, const char *, char *) { return 1; }

QByteArray Recording(int samples)
{
    QByteArray b;
    b += "DATE:\t12-15-2026\r\nTIME:\t10:00:00\r\nTIME-INCREMENT[s]:\t0.100000\r\n";
    b += "NUMBER OF SAMPLES:\t" + QByteArray::number(samples) + "\r\n";
    // The escape ends at B5 because m is no hex digit, so the file gets the single Latin-1 byte
    // for the micro sign.
    b += "SLOPE-VALUE [\xB5m/pixel]:\t125.000000\r\nOBJECT-DISTANCE [mm]:\t1000.000000\r\n";
    b += "FIELD-SIZE [mm]:\t500.000000\r\nTIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r\n";
    char line[128];
    for (int i = 0; i < samples; i++) {
        // Ten samples share each second, matching the 0.1 s increment in the header. The value
        // cycles through 400..699: i = 1 gives 400 + 7919 % 300 = 519, with edges 419 and 619.
        const int s = 36000 + i / 10, v = 400 + (i * 7919) % 300;
        // The last column is the value times the header's slope of 125 um/pixel, in mm: 400 gives
        // 50.000000.
        snprintf(line, sizeof line, "%02d:%02d:%02d\t%d\t%d\t%d\t2\t%f\r\n", s / 3600, s / 60 % 60, s % 60, v,
                 v - 100, v + 100, v * 0.125);
        b += line;
    }
    return b;
}

class PaintProbe : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The filter sees the event before the widget does; returning false lets the widget still
        // paint.
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetPopupResponder(Quiet);
    QTemporaryDir dir;
    const QString path = dir.filePath("RECORD.DAT");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(Recording(32000));
    // Closing flushes QFile's buffer, so the viewer finds the whole recording on disk.
    f.close();

    std::vector<double> open, paint;
    const int runs = argc > 1 ? atoi(argv[1]) : 7;
    for (int r = 0; r < runs; r++) {
        // Hiding the window and draining its events before the timer starts keeps that work out of
        // the figures.
        HideRecordViewer();
        app.processEvents();
        QElapsedTimer t;
        t.start();
        if (OpenRecordFile(path.toLocal8Bit().constData()) != 1) return 1;
        open.push_back(t.nsecsElapsed() / 1e6);
        auto *w = static_cast<QWidget *>(RecordViewerWindow());
        PaintProbe probe;
        const auto all = w->findChildren<QWidget *>();
        for (QWidget *c : all) c->installEventFilter(&probe);
        while (!probe.painted && t.elapsed() < 10000) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The timer was not restarted, so this figure includes the opening time.
        paint.push_back(t.nsecsElapsed() / 1e6);
        for (QWidget *c : all) c->removeEventFilter(&probe);
    }
    std::sort(open.begin(), open.end());
    std::sort(paint.begin(), paint.end());
    printf("file: %d samples, %lld bytes\n", ViewerData()->count, (long long)QFile(path).size());
    // With the default 7 runs, index 3 of the sorted times is the median.
    printf("open (read, check, chart) [ms]: %.1f\n", open[open.size() / 2]);
    printf("open to first paint [ms]: %.1f\n", paint[paint.size() / 2]);
    printf("slowest open to first paint [ms]: %.1f\n", paint.back());
    return 0;
}
