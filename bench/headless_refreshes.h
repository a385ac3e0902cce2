// SPDX-License-Identifier: GPL-2.0-or-later
// The shape every headless refresh-rate benchmark shares: a fresh recorder backend on a date without
// a greeting, per iteration (with no output unless `options` asks for one), and the refreshes it
// recorded set against the processor time the benchmark counts.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/headless/headless_backend.h"

namespace retrace::bench {

// A fresh directory under /tmp for what a benchmark writes, removed with it when it goes. If it
// cannot be made, the benchmark is skipped with that said.
class ScratchDirectory {
 public:
  ScratchDirectory(benchmark::State& state, const char* what) {
    std::string pattern = std::string("/tmp/retrace-bench-") + what + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    } else {
      state.SkipWithError((std::string("cannot make a directory for the ") + what).c_str());
    }
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
