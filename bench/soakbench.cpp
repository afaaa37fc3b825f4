// Soak benchmark (bench/soak, not a test): RUN against the sensor simulator
// for MINUTES minutes, the program's memory sampled every minute from
// /proc/self/status (VmRSS now, VmHWM the peak so far), with the measurement
// cycles done. The simulator runs in-process on its own thread (fixed-size
// buffers; its share of the figures does not change over the run).
// Qt's pixmap cache (QPixmapCache, 10 MB by default) keeps the styled frames
// of the numeric displays, a new set whenever a tolerance colour changes; it
// grows to its limit and then stays there. So the heap in use is measured
// twice at the end of warm-up (2 minutes) and at the end: as it is, and with
// that cache emptied. Exit 1 when the heap without the cache grew after
// warm-up by more than 256 kB (a leak), or RUN stopped by itself.
#include <QPixmapCache>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "uir.h"

namespace {

long StatusKb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
    std::fclose(f);
    return kb;
}

// Bytes the allocator has handed out and not got back: a leak grows this,
// fragmentation only the resident size.
long HeapInUseKb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

struct Sample {
    int minute;
    long rssKb, peakKb, heapKb;
    unsigned long long cycles;
};

// Heap in use with the pixmap cache emptied (it fills again afterwards).
long HeapWithoutPixmapCacheKb()
{
    QPixmapCache::clear();
    return HeapInUseKb();
}

}  // namespace

int main(int argc, char **argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    const int warmup = 2;
    if (minutes <= warmup) {
        std::fprintf(stderr, "soak: at least %d minutes\n", warmup + 1);
        return 2;
    }
    if (!apphost::Start({"--motion", "sweep"}) || err_flag != 0) {
        std::fprintf(stderr, "soak: the program did not connect to the simulator\n");
        return 3;
    }
    // LCX_SOAK_MINUTE_S shortens the "minute" for a quick look.
    const int minuteMs = qEnvironmentVariableIsSet("LCX_SOAK_MINUTE_S")
                             ? qEnvironmentVariableIntValue("LCX_SOAK_MINUTE_S") * 1000
                             : 60000;
    std::vector<Sample> samples;
    auto sample = [&](int minute) {
        samples.push_back({minute, StatusKb("VmRSS:"), StatusKb("VmHWM:"), HeapInUseKb(),
                           apphost::sim()->framesReceived(ORD_RAW)});
        const Sample &s = samples.back();
        const unsigned long long before = samples.size() > 1 ? samples[samples.size() - 2].cycles : 0;
        const double rate = (s.cycles - before) / (minuteMs / 1000.0);
        std::printf("minute %3d  VmRSS %7ld kB  VmHWM %7ld kB  heap in use %7ld kB  cycles %10llu  (%.0f/s)\n",
                    minute, s.rssKb, s.peakKb, s.heapKb, s.cycles, rate);
        std::fflush(stdout);
    };

    // Sampled from the RUN loop's own event processing; STOP is a real click.
    int minute = 0;
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    long warmNoCacheKb = 0, endNoCacheKb = 0;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        sample(++minute);
        if (minute == warmup) warmNoCacheKb = HeapWithoutPixmapCacheKb();
        if (minute >= minutes) {
            endNoCacheKb = HeapWithoutPixmapCacheKb();
            clock.stop();
            apphost::Click(PANEL_BTN_STOP);
        }
    });
    sample(0);
    clock.start(minuteMs);
    apphost::Click(PANEL_BTN_RUN);  // returns when the loop has stopped
    const bool stoppedByUser = minute >= minutes && stop_flag == 1;

    const Sample &warm = samples[size_t(warmup)], &end = samples.back();
    const long peakGrowth = end.peakKb - warm.peakKb, rssGrowth = end.rssKb - warm.rssKb;
    const long leakKb = endNoCacheKb - warmNoCacheKb;
    std::printf("after warm-up (minute %d to %d): VmHWM %+ld kB, VmRSS %+ld kB, heap in use %+ld kB; %llu cycles\n",
                warmup, end.minute, peakGrowth, rssGrowth, end.heapKb - warm.heapKb, end.cycles);
    std::printf("heap in use without the pixmap cache: %ld kB at minute %d, %ld kB at minute %d (%+ld kB)\n",
                warmNoCacheKb, warmup, endNoCacheKb, end.minute, leakKb);
    apphost::Finish();
    if (!stoppedByUser) {
        std::printf("soak: RUN ended by itself (status: %s)\n", szStatus);
        return 1;
    }
    return leakKb > 256 ? 1 : 0;
}
