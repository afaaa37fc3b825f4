// Statistics of a series of measured values: count, mean, standard
// deviation, minimum and maximum. Value in, value out.
#pragma once

struct ValueStats {
    long count;
    double mean;
    double stddev;  // sample standard deviation (n - 1); 0 for fewer than two values
    double min, max;
};

// Running form (Welford), so that a long run needs no buffer.
struct StatsAccu {
    long n;
    double mean, m2, min, max;
};
void StatsReset(StatsAccu *a);
void StatsAdd(StatsAccu *a, double v);
ValueStats StatsResult(const StatsAccu *a);

ValueStats ComputeStats(const double *values, long count);
