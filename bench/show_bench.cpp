// Refreshes per CPU second of the headless show: no log, no frames, no sound.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench_clock.h"
#include "control/program.h"
#include "headless_refreshes.h"

namespace {

void BM_HeadlessShow(benchmark::State& state) {
  retrace::bench::CountRefreshesPerCpuSecond(state, [](retrace::HeadlessBackend& backend) {
    const double start = retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    retrace::RunProgram(backend);
    return retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
  });
}
BENCHMARK(BM_HeadlessShow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
