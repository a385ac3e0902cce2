// Refreshes per CPU second of the headless show: no log, no frames, no sound.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench_clock.h"
#include "control/program.h"
#include "platform/headless/headless_backend.h"

namespace {

double CpuSeconds() { return retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

void BM_HeadlessShow(benchmark::State& state) {
  std::uint64_t refreshes = 0;
  double cpu = 0;
  for (auto _ : state) {
    retrace::HeadlessOptions options;
    options.date = {1999, 6, 1};
    retrace::HeadlessBackend backend(options);
    const double start = CpuSeconds();
    retrace::RunProgram(backend);
    cpu += CpuSeconds() - start;
    refreshes += backend.refreshes_recorded();
  }
  state.counters["refreshes"] = static_cast<double>(refreshes) / static_cast<double>(state.iterations());
  state.counters["refreshes_per_cpu_second"] = static_cast<double>(refreshes) / cpu;
}
BENCHMARK(BM_HeadlessShow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
