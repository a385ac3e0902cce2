// The whole show in a real window, in real time: how well the clock holds 70 refreshes per second and
// what the window costs. Needs a display (run it under Xvfb on a machine without one).
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "platform/sdl/window_program.h"

namespace {

constexpr double kRefreshNanos = 1e9 / 70.0;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Processor time so far of every thread of the process, by thread name.
std::map<std::string, double> ThreadCpuSeconds() {
  std::map<std::string, double> out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    out[line.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
  }
  return out;
}

double WallSeconds() { return retrace::bench::ClockSeconds(CLOCK_MONOTONIC); }

// Records on the show's thread and the window's; sized for the show and a long hidden part, so that
// recording never allocates while the show runs.
class Timing final : public retrace::RefreshObserver {
 public:
  Timing() {
    begins_.reserve(1 << 20);
    lateness_.reserve(1 << 20);
    presents_.reserve(1 << 20);
  }
  void RefreshBegun(std::uint32_t ended, std::uint32_t begun, std::int64_t nanos, const retrace::Pc&,
                    const std::vector<std::uint8_t>&) override {
    if (begins_.size() == begins_.capacity()) return;
    missed_ += begun - ended - 1;
    begins_.push_back(nanos);
    lateness_.push_back(nanos - static_cast<std::int64_t>(static_cast<double>(begun) * kRefreshNanos));
  }
  void ShowFinished(const retrace::Pc&) override {
    show_thread_cpu_ = CpuSeconds(RUSAGE_THREAD);
    threads_ = ThreadCpuSeconds();
  }
  void Presented(std::int64_t nanos) override {
    if (presents_.size() < presents_.capacity()) presents_.push_back(nanos);
  }

  std::vector<std::int64_t> begins_;
  std::vector<std::int64_t> lateness_;
  std::vector<std::int64_t> presents_;
  std::uint64_t missed_ = 0;
  double show_thread_cpu_ = 0;
  std::map<std::string, double> threads_;
};

// p-th percentile of `values`, in milliseconds.
double PercentileMs(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[at] / 1e6;
}

std::vector<double> IntervalErrors(const std::vector<std::int64_t>& times, double period) {
  std::vector<double> errors;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double interval = static_cast<double>(times[i] - times[i - 1]);
    errors.push_back(interval > period ? interval - period : period - interval);
  }
  return errors;
}

std::vector<double> Intervals(const std::vector<std::int64_t>& times) {
  std::vector<double> out;
  for (std::size_t i = 1; i < times.size(); ++i) out.push_back(static_cast<double>(times[i] - times[i - 1]));
  return out;
}

}  // namespace

int main() {
  static Timing timing;
  const double wall_start = WallSeconds();
  const double cpu_start = CpuSeconds(RUSAGE_SELF);
  const int code = retrace::RunInWindow(&timing);
  const double wall = WallSeconds() - wall_start;
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu_start;
  if (code != 0) return code;
  std::vector<double> lateness(timing.lateness_.begin(), timing.lateness_.end());
  const auto begin_errors = IntervalErrors(timing.begins_, kRefreshNanos);
  const auto present_intervals = Intervals(timing.presents_);
  std::printf("window show: %zu refreshes begun in %.2f s (%.2f per second)\n", timing.begins_.size(), wall,
              static_cast<double>(timing.begins_.size()) / wall);
  std::printf("refreshes missed: %llu\n", static_cast<unsigned long long>(timing.missed_));
  std::printf("refresh interval jitter |interval - 1/70 s|: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              PercentileMs(begin_errors, 50), PercentileMs(begin_errors, 99), PercentileMs(begin_errors, 100));
  std::printf("wake-up after the due time: p50 %.3f ms, p99 %.3f ms\n", PercentileMs(lateness, 50),
              PercentileMs(lateness, 99));
  std::printf("window presents: %zu, interval p50 %.3f ms, p99 %.3f ms\n", timing.presents_.size(),
              PercentileMs(present_intervals, 50), PercentileMs(present_intervals, 99));
  std::printf("process CPU: %.2f s in %.2f s of real time (%.1f %% of one core); show thread %.2f s\n", cpu, wall,
              100.0 * cpu / wall, timing.show_thread_cpu_);
  std::printf("processor time by thread (\"show\" plays the show, the one named after the program runs the window):");
  for (const auto& [name, seconds] : timing.threads_) {
    if (seconds >= 0.01) std::printf(" %s %.2f s;", name.c_str(), seconds);
  }
  std::printf("\n");
  return 0;
}
