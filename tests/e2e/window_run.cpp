// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/window_run.h"

#include <thread>

namespace retrace::e2e {

std::chrono::milliseconds RefreshTime(std::uint32_t refreshes) {
  // The count is widened to 64 bits before the multiplication, so large refresh numbers don't
  // overflow. The division drops the fraction: 105 refreshes give 1500 ms, 100 give 1428 ms.
  return std::chrono::milliseconds(std::int64_t{refreshes} * 1000 / 70);
}

// Both statics are set up on the first call, so later calls in the same process share one
// recording. The range 1 to 0 is empty, unlike the one FramesAround passes, because callers want
// the log.
const Recording& PlainShow() {
  static ScratchDir scratch;
  static const Recording recording = Record({"--date", TodayArgument()}, 1, 0, scratch);
  return recording;
}

Recording FramesAround(std::uint32_t refresh, const ScratchDir& scratch) {
  // The subtraction is unsigned and would wrap for an early refresh, so it stops at 0: refresh 100
  // asks for 0 to 135, refresh 300 for 160 to 335.
  const std::uint32_t from = refresh > kLagAllowance ? refresh - kLagAllowance : 0;
  return Record({"--date", TodayArgument()}, from, refresh + kLeadAllowance, scratch);
}

::testing::AssertionResult WindowRun::Start(const std::vector<std::string>& argv, const EnvChanges& extra,
                                            const fs::path& cwd) {
  if (!display.ok()) return ::testing::AssertionFailure() << "cannot start Xvfb (run scripts/install-deps)";
  EnvChanges env = display.Env();
  // Applied after the display's own variables, so an entry in `extra` wins over one of the same
  // name.
  for (const auto& [k, v] : extra) env[k] = v;
  program.emplace(argv, env, cwd.empty() ? scratch.path() : cwd, scratch / "stdout.txt", scratch / "stderr.txt");
  window = display.WaitForWindow(kWindowTimeout);
  shown_at = Clock::now();
  if (window.empty()) {
    return ::testing::AssertionFailure() << "no window appeared; stderr: " << ReadWholeFile(scratch / "stderr.txt");
  }
  return ::testing::AssertionSuccess();
}

void WindowRun::SleepUntilRefresh(std::uint32_t refresh) const {
  // The deadline counts from shown_at, not from the call, so time spent between calls doesn't add
  // up. A refresh already past returns at once.
  std::this_thread::sleep_until(shown_at + RefreshTime(refresh));
}

std::uint32_t WindowRun::RefreshNow() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shown_at).count();
  // Rounds down like RefreshTime, so going there and back can lose one: refresh 100 is 1428 ms,
  // which gives 99 here.
  return static_cast<std::uint32_t>(elapsed * 70 / 1000);
}

Shot WindowRun::TakeShot() {
  Shot shot;
  shot.image = display.Screenshot(scratch.path());
  if (const auto geometry = display.WindowGeometry(window)) {
    shot.picture = PictureRect(geometry->w, geometry->h);
    // PictureRect is given the window's size alone, so its result is moved by the window's
    // position to get screen coordinates.
    shot.picture.x += geometry->x;
    shot.picture.y += geometry->y;
  }
  return shot;
}

Child StartAltEnterStorm(const VirtualDisplay& display) {
  return Child({"xdotool", "key", "--delay", "10", "--repeat", std::to_string(kStormPresses), "alt+Return"},
               display.Env());
}

std::size_t EntersTyped(const std::vector<LogRow>& rows) {
  std::size_t enters = 0;
  for (const LogRow& row : rows) {
    // Keys are two-digit hex bytes with spaces between, so a match can't straddle two bytes. The
    // release code 9c doesn't match: "1c 9c 1c" counts 2.
    for (std::size_t at = row.keys.find("1c"); at != std::string::npos; at = row.keys.find("1c", at + 2)) ++enters;
  }
  return enters;
}

std::vector<std::string> Window() { return {RETRACE_WINDOW_BINARY}; }

std::vector<std::string> Probe(const fs::path& log, std::uint32_t max_refreshes) {
  std::vector<std::string> argv = {RETRACE_PROBE_BINARY, log.string()};
  // The probe takes a missing argument as no limit.
  if (max_refreshes != 0) argv.push_back(std::to_string(max_refreshes));
  return argv;
}

::testing::AssertionResult SameRefreshes(const std::vector<LogRow>& window, const std::vector<LogRow>& recorded,
                                         std::size_t count) {
  if (window.size() < count || recorded.size() < count) {
    return ::testing::AssertionFailure() << "logs too short: " << window.size() << " and " << recorded.size()
                                         << " rows, " << count << " wanted";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const LogRow& w = window[i];
    const LogRow& r = recorded[i];
    // Rows are paired by position, and the first pair that differs ends the comparison. Rows
    // beyond `count` are not looked at.
    if (w.mode != r.mode || w.scene != r.scene || w.present != r.present || w.crc != r.crc) {
      return ::testing::AssertionFailure() << "refresh " << i << " differs: window " << w.mode << " " << w.scene << " "
                                           << w.present << " " << w.crc << ", recorder " << r.mode << " " << r.scene
                                           << " " << r.present << " " << r.crc;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace retrace::e2e
