// Frames per CPU second of the tumbling bar scene alone, on the headless backend.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench_clock.h"
#include "control/show_state.h"
#include "platform/headless/headless_backend.h"
#include "platform/pc.h"
#include "scenes/scenes.h"

namespace {

double SceneCpuSeconds() { return retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

void BM_TumblingBarScene(benchmark::State& state) {
  std::uint64_t refreshes = 0;
  double cpu = 0;
  for (auto _ : state) {
    retrace::HeadlessOptions options;
    options.date = {1999, 6, 1};
    retrace::HeadlessBackend backend(options);
    retrace::ResetShowState();
    retrace::Pc& pc = retrace::ThePc();
    pc.Attach(&backend);
    pc.SetMode(retrace::VideoMode::Mode13h);
    pc.SetSceneName("TumblingBarScene");
    const double start = SceneCpuSeconds();
    retrace::TumblingBarScene();
    cpu += SceneCpuSeconds() - start;
    pc.Finish();
    pc.Detach();
    refreshes += backend.refreshes_recorded();
  }
  state.counters["refreshes"] = static_cast<double>(refreshes) / static_cast<double>(state.iterations());
  state.counters["refreshes_per_cpu_second"] = static_cast<double>(refreshes) / cpu;
}
BENCHMARK(BM_TumblingBarScene)->Unit(benchmark::kMillisecond);

}  // namespace
