// SPDX-License-Identifier: GPL-2.0-or-later
// What each scene costs per frame, and what the recorder achieves when it writes every frame as PNG.
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <string>

#include "bench_clock.h"
#include "headless_refreshes.h"
#include "control/program.h"
#include "platform/headless/headless_backend.h"

namespace {

double ThreadCpuSeconds() { return retrace::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// A virtual clock like the recorder's that records nothing but the processor time the show's flow
// spends between two refreshes, under the scene that was running.
class CostingBackend final : public retrace::Backend {
 public:
  struct Cost {
    double seconds = 0;
    std::uint64_t frames = 0;
  };

  std::uint32_t BeginRefresh(std::uint32_t next, const retrace::Pc& pc, std::vector<std::uint8_t>&) override {
    Charge(pc);
    return next;
  }
  void Finish(const retrace::Pc& pc) override { Charge(pc); }
  retrace::CalendarDate Today() override { return {1999, 6, 1}; }
  retrace::AudioRoute audio_route() const override { return retrace::AudioRoute::None; }

  void Start() { last_ = ThreadCpuSeconds(); }
  const std::map<std::string, Cost>& costs() const { return costs_; }

 private:
  void Charge(const retrace::Pc& pc) {
    const double now = ThreadCpuSeconds();
    Cost& cost = costs_[pc.scene_at_refresh_begin()];
    cost.seconds += now - last_;
    cost.frames += pc.presented() ? 1 : 0;
    last_ = now;
  }

  double last_ = 0;
  std::map<std::string, Cost> costs_;
};

// Mean microseconds of processor time per presented frame, one counter per scene.
void BM_SceneFrameCost(benchmark::State& state) {
  std::map<std::string, CostingBackend::Cost> total;
  for (auto _ : state) {
    CostingBackend backend;
    backend.Start();
    retrace::RunProgram(backend);
    for (const auto& [scene, cost] : backend.costs()) {
      total[scene].seconds += cost.seconds;
      total[scene].frames += cost.frames;
    }
  }
  for (const auto& [scene, cost] : total) {
    if (cost.frames == 0) continue;
    state.counters[scene + "_us"] = 1e6 * cost.seconds / static_cast<double>(cost.frames);
  }
}
BENCHMARK(BM_SceneFrameCost)->Unit(benchmark::kMillisecond);

// The whole show recorded with one indexed PNG per refresh, as for making a video of it.
void BM_RecorderWithPngFrames(benchmark::State& state) {
  const retrace::bench::ScratchDirectory dir(state, "frames");
  if (!dir.made()) return;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    retrace::HeadlessOptions options;
    options.date = {1999, 6, 1};
    options.frames_dir = dir.path();
    retrace::HeadlessBackend backend(options);
    retrace::RunProgram(backend);
    frames += backend.refreshes_recorded();
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecorderWithPngFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
