// Test driver for tst_reckill: the whole program against the in-process
// simulator, recording at interval 0 into the file argv[1] until it is
// killed. Prints its program directory and the calibration record, then the
// sample count the recorder page shows, every 20 ms.
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "apphost.h"
#include "globals.h"
#include "recfixture.h"
#include "ui.h"
#include "uir.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    if (!apphost::Start({"--motion", "static"}) || err_flag != 0) return 3;
    printf("dir %s\n", apphost::ProgramDir().toLocal8Bit().constData());
    printf("cal %u %u %u\n", cal.umSlope, cal.umObjectDist, cal.umFieldSize);
    fflush(stdout);
    rec::ShowRecorderPage();
    rec::ChooseFile(QString::fromLocal8Bit(argv[1]));
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [] {
        printf("count %d\n", rec::Value(pRec, REC_NUM_COUNT));
        fflush(stdout);
    });
    report.start(20);
    rec::Record(30000, "0");
    printf("ended\n");
    return 0;
}
