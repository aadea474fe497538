// The spread of a set of measured times, as the benchmarks print it.
#ifndef BENCHMARKS_LATENCY_SPREAD_H_
#define BENCHMARKS_LATENCY_SPREAD_H_

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchmark_util {

// Reduces measured times to a few order statistics and prints them as one aligned row. An empty
// set yields all zeros with a count of 0, which keeps size() - 1 from wrapping.
struct Spread {
  double median = 0, p90 = 0, p99 = 0, min = 0, max = 0;
  size_t count = 0;
};

inline Spread SpreadOf(std::vector<double> samples) {
  Spread spread;
  spread.count = samples.size();
  if (samples.empty())
    return spread;
  std::sort(samples.begin(), samples.end());
  auto at = [&samples](double fraction) {
    // Rounds to the nearest sample and does not interpolate: with 10 samples, p90 gives 0.9 * 9 +
    // 0.5 = 8.6, so index 8, the ninth smallest.
    const size_t index = static_cast<size_t>(fraction * (samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
  };
  spread.median = at(0.5);
  spread.p90 = at(0.9);
  spread.p99 = at(0.99);
  spread.min = samples.front();
  spread.max = samples.back();
  return spread;
}

inline void PrintSpread(const char* name, const Spread& spread) {
  std::printf("  %-34s median %7.1f ms  p90 %7.1f  p99 %7.1f  min %6.1f  max %7.1f  (%zu)\n", name,
              spread.median, spread.p90, spread.p99, spread.min, spread.max, spread.count);
}

}  // namespace benchmark_util

#endif  // BENCHMARKS_LATENCY_SPREAD_H_
