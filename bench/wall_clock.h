#pragma once
// The clock the page benchmarks time their steps with, and a span of it in
// milliseconds for their counters.
#include <chrono>

namespace qrd::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace qrd::bench
