// SPDX-License-Identifier: GPL-2.0-or-later
// Refreshes per CPU second of the headless show: with no output, and with the refresh log.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench_clock.h"
#include "control/program.h"
#include "headless_refreshes.h"

namespace {

double RunShow(retrace::HeadlessBackend& backend) {
  const double start = retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  retrace::RunProgram(backend);
  return retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
}

void BM_HeadlessShow(benchmark::State& state) { retrace::bench::CountRefreshesPerCpuSecond(state, RunShow); }
BENCHMARK(BM_HeadlessShow)->Unit(benchmark::kMillisecond);

// The refresh log into a file: what a line and the screen's CRC cost each refresh.
void BM_HeadlessShowWithLog(benchmark::State& state) {
  const retrace::bench::ScratchDirectory dir(state, "log");
  if (!dir.made()) return;
  retrace::HeadlessOptions options;
  options.log_path = dir.path() + "/refreshes.log";
  retrace::bench::CountRefreshesPerCpuSecond(state, RunShow, options);
}
BENCHMARK(BM_HeadlessShowWithLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
