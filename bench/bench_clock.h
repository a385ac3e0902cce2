// SPDX-License-Identifier: GPL-2.0-or-later
// The clocks the benchmarks read, as seconds.
#pragma once

#include <ctime>

namespace retrace::bench {

// CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID or CLOCK_MONOTONIC.
inline double ClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace retrace::bench
