// The shape every headless refresh-rate benchmark shares: a fresh recorder backend on a date without
// a greeting, per iteration (with no output unless `options` asks for one), and the refreshes it
// recorded set against the processor time the benchmark counts.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/headless/headless_backend.h"

namespace retrace::bench {

// `run(backend)` plays what is measured on the backend and returns the processor seconds to count.
template <typename Run>
void CountRefreshesPerCpuSecond(benchmark::State& state, Run run, HeadlessOptions options = {}) {
  std::uint64_t refreshes = 0;
  double cpu = 0;
  options.date = {1999, 6, 1};
  for (auto _ : state) {
    HeadlessBackend backend(options);
    cpu += run(backend);
    refreshes += backend.refreshes_recorded();
  }
  state.counters["refreshes"] = static_cast<double>(refreshes) / static_cast<double>(state.iterations());
  state.counters["refreshes_per_cpu_second"] = static_cast<double>(refreshes) / cpu;
}

}  // namespace retrace::bench
