// SPDX-License-Identifier: GPL-2.0-or-later
// retrace in a window, as the real program runs it, with a log of every refresh for the end-to-end
// tests: the log has the recorder's columns, so the two can be compared.
//
//   retrace_window_probe LOG [MAX_REFRESHES]
//
// LOG gets one line per refresh begun: the refresh that ended, the one that began (later when
// refreshes were missed), mode, running scene, whether a frame was presented, CRC-32 of the screen,
// the scan code bytes handed to the keyboard handler, and when it began. A line "exit" describes the
// screen left at exit and when the show finished; a last line "returned" says when the window let go
// and with which code (times in nanoseconds of CLOCK_MONOTONIC). With MAX_REFRESHES the show is ended from outside
// (as by SIGTERM) once that refresh has begun.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_backend.h"
#include "platform/sdl/window_program.h"

namespace {

using retrace::LogModeName;
using retrace::ScreenCrc;

long long MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class Log final : public retrace::RefreshObserver {
 public:
  Log(FILE* out, std::uint32_t limit) : out_(out), limit_(limit) {}

  void RefreshBegun(std::uint32_t ended, std::uint32_t begun, std::int64_t, const retrace::Pc& pc,
                    const std::vector<std::uint8_t>& keys) override {
    std::fprintf(out_, "%u\t%u\t%s\t%s\t%d\t%08x\t", ended, begun, LogModeName(pc.mode()), pc.scene_at_refresh_begin(),
                 pc.presented() ? 1 : 0, ScreenCrc(pc));
    for (std::size_t i = 0; i < keys.size(); ++i) std::fprintf(out_, i == 0 ? "%02x" : " %02x", keys[i]);
    std::fprintf(out_, "\t%lld\n", MonotonicNanos());
    if (limit_ != 0 && begun >= limit_) retrace::SdlBackend::RequestQuit();
  }

  void ShowFinished(const retrace::Pc& pc) override {
    std::fprintf(out_, "exit\t%u\t%s\t%s\t%d\t%08x\t%lld\n", pc.refresh(), LogModeName(pc.mode()), pc.scene_name(),
                 pc.presented() ? 1 : 0, ScreenCrc(pc), MonotonicNanos());
    std::fflush(out_);
  }

 private:
  FILE* out_;
  std::uint32_t limit_;
};

}  // namespace

int main(int argc, char** argv) {
  retrace::HoldWindowEndingSignals();
  if (argc < 2 || argc > 3) {
    std::fputs("usage: retrace_window_probe LOG [MAX_REFRESHES]\n", stderr);
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  Log log(out, argc == 3 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0);
  const int code = retrace::RunInWindow(&log);
  std::fprintf(out, "returned\t%lld\t%d\n", MonotonicNanos(), code);
  std::fclose(out);
  return code;
}
