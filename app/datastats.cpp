// Statistics of measured values.
#include "datastats.h"

#include <cmath>

void StatsReset(StatsAccu *a)
{
    *a = StatsAccu{0, 0.0, 0.0, 0.0, 0.0};
}

void StatsAdd(StatsAccu *a, double v)
{
    a->n++;
    // The first value sets both limits; the zeros from StatsReset would otherwise count as
    // measured.
    if (a->n == 1) {
        a->min = a->max = v;
    } else {
        if (v < a->min) a->min = v;
        if (v > a->max) a->max = v;
    }
    // Welford's update keeps the variance exact for long runs of close values.
    const double d = v - a->mean;
    // For 2 then 4: d is 2, the mean becomes 3 and m2 grows by 2 * 1, so StatsResult gives sqrt(2
    // / 1), about 1.41.
    a->mean += d / (double)a->n;
    a->m2 += d * (v - a->mean);
}

ValueStats StatsResult(const StatsAccu *a)
{
    ValueStats s{a->n, 0.0, 0.0, 0.0, 0.0};
    if (a->n == 0) return s;
    s.mean = a->mean;
    s.min = a->min;
    s.max = a->max;
    s.stddev = a->n > 1 ? std::sqrt(a->m2 / (double)(a->n - 1)) : 0.0;
    return s;
}

ValueStats ComputeStats(const double *values, long count)
{
    StatsAccu a;
    StatsReset(&a);
    for (long i = 0; i < count; i++) StatsAdd(&a, values[i]);
    return StatsResult(&a);
}
