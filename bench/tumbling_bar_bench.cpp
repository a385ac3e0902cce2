// SPDX-License-Identifier: GPL-2.0-or-later
// Frames per CPU second of the tumbling bar scene alone, on the headless backend.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench_clock.h"
#include "control/show_state.h"
#include "headless_refreshes.h"
#include "platform/pc.h"
#include "scenes/tumbling_bar_scene.h"

namespace {

void BM_TumblingBarScene(benchmark::State& state) {
  retrace::bench::CountRefreshesPerCpuSecond(state, [](retrace::HeadlessBackend& backend) {
    retrace::ResetShowState();
    retrace::Pc& pc = retrace::ThePc();
    pc.Attach(&backend);
    pc.SetMode(retrace::VideoMode::Mode13h);
    pc.SetSceneName("TumblingBarScene");
    // Only the scene is counted, not putting the machine in place around it.
    const double start = retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    retrace::tumbling_bar::TumblingBarScene();
    const double cpu = retrace::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    pc.Finish();
    pc.Detach();
    return cpu;
  });
}
BENCHMARK(BM_TumblingBarScene)->Unit(benchmark::kMillisecond);

}  // namespace
