// Recorder benchmark: a static-mode run at interval 0 over TCP against the
// in-process simulator, the window shown on the recorder page, as a user
// starts it. Prints the samples written per second and the CPU time per
// sample (the wall-clock figure depends on what else the machine runs).
//
//   QT_QPA_PLATFORM=offscreen bench_recorder [samples, default 5000, at most 32000]
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"

static double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

static QByteArray LoadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0) : QByteArray("?");
}

int main(int argc, char **argv)
{
    const int samples = argc > 1 ? atoi(argv[1]) : 5000;
    if (samples < 1 || samples > REC_MAX_SAMPLES) {
        fprintf(stderr, "samples: 1..%d\n", (int)REC_MAX_SAMPLES);
        return 2;
    }
    if (!apphost::Start({"--motion", "static"}) || err_flag != 0) {
        fprintf(stderr, "the program did not connect to the simulator\n");
        return 1;
    }
    rec::ShowRecorderPage();
    const QString path = apphost::ProgramDir() + "/bench.dat";
    rec::ChooseFile(path);
    apphost::Type(REC_NUM_SAMPLES, QString::number(samples));
    apphost::Type(REC_NUM_INTERVAL, "0");

    const double cpu = CpuSeconds();
    QElapsedTimer t;
    t.start();
    apphost::Click(REC_BTN_START);  // returns when the run has ended
    const double seconds = t.elapsed() / 1000.0;
    const double cpuUsed = CpuSeconds() - cpu;

    const int written = rec::SampleLinesAfterHeader(rec::ReadAll(path), 0, 0.0, (unsigned short)samples);
    apphost::Finish();
    if (written != samples) {
        fprintf(stderr, "the file holds %d sample lines, %d were asked for\n", written, samples);
        return 1;
    }
    printf("recorder, static mode, interval 0, TCP, in-process simulator, window shown: "
           "%d samples in %.2f s = %.0f samples/s written; %.2f ms CPU per sample (load average %s)\n",
           samples, seconds, samples / seconds, cpuUsed * 1000.0 / samples, LoadAverage().constData());
    return 0;
}
