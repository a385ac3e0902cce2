// SPDX-License-Identifier: GPL-2.0-or-later
// A window program on a virtual display of its own, and what the window tests compare it with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace retrace::e2e {

using Clock = std::chrono::steady_clock;

// Generous: CI machines have two cores and run several of these at once.
inline constexpr std::chrono::seconds kWindowTimeout{30};
inline constexpr std::chrono::seconds kQuitTimeout{20};
// A screenshot can only show an earlier refresh than the clock says (a busy machine delays the
// show's frames, never hastens them), but the window appears a little after the clock starts.
inline constexpr std::uint32_t kLagAllowance = 140;
inline constexpr std::uint32_t kLeadAllowance = 35;
// Share of compared points that may differ in a screenshot of the right frame.
inline constexpr double kMaxMismatch = 0.005;

// The programs under test were built with AddressSanitizer: slower, so some repeats are fewer.
#ifdef RETRACE_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

std::chrono::milliseconds RefreshTime(std::uint32_t refreshes);
using testing::IsEmptyDirectory;
using testing::ReadWholeFile;

// The recorder's log of the show as the window plays it today, with no keys.
const Recording& PlainShow();

// The recorder's frames that a screenshot taken when the window's clock says `refresh` can show.
Recording FramesAround(std::uint32_t refresh, const ScratchDir& scratch);

struct Shot {
  Image image;
  Rect picture;  // screen coordinates
};

struct WindowRun {
  VirtualDisplay display;
  ScratchDir scratch;
  std::optional<Child> program;
  std::string window;
  Clock::time_point shown_at;

  // Starts `argv` (in `cwd`, or the scratch directory) and waits for its window; shown_at is then
  // (about) the show's refresh 0. Its output goes to stdout.txt and stderr.txt in the scratch
  // directory.
  ::testing::AssertionResult Start(const std::vector<std::string>& argv, const EnvChanges& extra = {},
                                   const fs::path& cwd = {});
  void SleepUntilRefresh(std::uint32_t refresh) const;
  std::uint32_t RefreshNow() const;
  // A screenshot, and where the window's picture is in it.
  Shot TakeShot();
};

// A storm of Alt+Enter typed into the window from outside: kStormPresses presses 10 ms apart, about
// three seconds (closer, and the X server gives two of them the same time, which SDL takes for the
// keyboard's repeat). With no window manager nobody grants fullscreen, and each toggle waits a while
// for it in vain.
inline constexpr int kStormPresses = 150;
// From the storm's start to the moment the show is told to end, or ends by itself: half-way.
inline constexpr std::uint32_t kStormToEnd = 105;
Child StartAltEnterStorm(const VirtualDisplay& display);
// Enter presses that show the storm reached the show before it ended: xdotool types some 75 in the
// first one and a half seconds, a busy machine far fewer.
inline constexpr std::size_t kStormReached = 10;
// The Enter presses that the probe's log shows typed on the PC's keyboard.
std::size_t EntersTyped(const std::vector<LogRow>& rows);
// How long the window may take, in the storm, to let go once the show has finished or after
// SIGTERM, and to pass ESC on. It takes tens of milliseconds; a toggle for every press would keep it
// for seconds. A busy machine (and the sanitizers, two or three times slower) adds the rest.
inline constexpr std::chrono::milliseconds kPrompt{kSanitized ? 2000 : 1000};

std::vector<std::string> Window();
// The window probe, logging to `log`, ended from outside once `max_refreshes` began (0: never).
std::vector<std::string> Probe(const fs::path& log, std::uint32_t max_refreshes = 0);

// Rows of the probe's log and of the recorder's log describe the same refreshes when they agree in
// everything but the refresh number (the window's clock may skip refreshes a busy machine missed).
::testing::AssertionResult SameRefreshes(const std::vector<LogRow>& window, const std::vector<LogRow>& recorded,
                                         std::size_t count);

}  // namespace retrace::e2e
