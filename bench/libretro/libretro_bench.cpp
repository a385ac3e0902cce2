// SPDX-License-Identifier: GPL-2.0-or-later
// What one retro_run costs: the frontend's wait for a refresh of the core (the show's turn on its
// thread, the picture's colours, the sound), in wall-clock time, as the frontend waits for it. And
// what loading a saved state costs, which plays the show again up to the state's refresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "libretro/core_frontend.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// The core loaded and a show of a day without a greeting started, keeping no pictures.
bool StartShow(retrace::testing::CoreFrontend& frontend, benchmark::State& state) {
  frontend.KeepPictures(false);
  frontend.SetOption("retrace_date", "1999-06-01");
  if (frontend.LoadGame()) return true;
  state.SkipWithError("the core did not load");
  return false;
}

// Whole shows, one retro_run an iteration; between shows (the show asks to shut down) a reset.
void BM_RetroRun(benchmark::State& state) {
  retrace::testing::CoreFrontend frontend;
  if (!StartShow(frontend, state)) return;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  int shutdowns = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    frontend.Run();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    times.push_back(Microseconds(end - start));
    frontend.ClearSound();
    if (frontend.shutdowns() != shutdowns) {
      shutdowns = frontend.shutdowns();
      frontend.api().reset();
    }
  }
  state.counters["median_us"] = Quantile(times, 0.5);
  state.counters["p99_us"] = Quantile(times, 0.99);
  state.counters["max_us"] = *std::max_element(times.begin(), times.end());
  state.counters["shows"] = shutdowns;
}
// Three whole shows of 3,061 refreshes.
BENCHMARK(BM_RetroRun)->Iterations(3 * 3061)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A state saved after `refreshes` refreshes, loaded: the show played again, unseen, to there.
void BM_LoadState(benchmark::State& state) {
  retrace::testing::CoreFrontend frontend;
  if (!StartShow(frontend, state)) return;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    frontend.Run();
    frontend.ClearSound();
  }
  const auto saved = frontend.Serialize();
  for (auto _ : state) {
    if (!frontend.Unserialize(saved)) state.SkipWithError("the state did not load");
  }
}
BENCHMARK(BM_LoadState)->Arg(100)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
