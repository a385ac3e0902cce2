// Refreshes per CPU second of the headless show: no log, no frames, no sound.
#include <benchmark/benchmark.h>

#include <ctime>

#include "control/program.h"
#include "platform/headless/headless_backend.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
