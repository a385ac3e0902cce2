// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the show, or one routine of it, on a fresh show state with the headless backend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"

namespace retrace::testing {

// Refreshes first .. last began while `scene` ran.
struct SceneSpan {
  std::string scene;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t length() const { return last - first + 1; }
};

struct RunResult {
  int exit_code = 0;
  std::vector<RefreshRecord> records;
  std::map<std::uint32_t, ScreenState> captures;

  // Number of refreshes of `scene` in which a frame was presented.
  int PresentedIn(const std::string& scene) const;
  // Refresh numbers in which a frame was presented while `scene` ran, in order.
  std::vector<std::uint32_t> PresentRefreshes(const std::string& scene) const;
  // The routines in the order they ran, "startup" and "shutdown" included.
  std::vector<SceneSpan> Spans() const;
  // The scenes in the order they ran, without "startup" and "shutdown".
  std::vector<std::string> SceneOrder() const;
  // The span of `scene`'s first run; throws std::out_of_range when it never ran.
  SceneSpan SpanOf(const std::string& scene) const;
};

// A date with no greeting, so that runs start with the show itself.
inline constexpr CalendarDate kQuietDate{1999, 6, 1};

struct RunOptions {
  CalendarDate date = kQuietDate;
  std::map<std::uint32_t, std::vector<std::uint8_t>> keys;
  std::uint32_t max_refreshes = 0;
  std::set<std::uint32_t> capture;
  // The recorder's refresh log is written to this file when set.
  std::string log_path;
};

using ScriptedKeys = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// The hidden sequence, each key pressed and released: the presses `spacing` refreshes apart from
// `first` on, each release in the last refresh before the next press (with its press when
// `spacing` is 1). A `spacing` of 0 types it all in the refresh `first`.
ScriptedKeys HiddenSequenceKeys(std::uint32_t first, std::uint32_t spacing = 1);

// `keys` as a keys file has them: a line "REFRESH HEX ..." a refresh.
std::string KeysFileText(const ScriptedKeys& keys);

// Scene names in the order they ran, one for each run of the same name, startup and shutdown left
// out.
std::vector<std::string> SceneOrder(const std::vector<std::string>& scenes);

// A keys file, read by retrace-record's own reader (lines "REFRESH HEX [HEX ...]", '#' to the end
// of a line a comment). Throws with the recorder's refusal on a file it would refuse.
ScriptedKeys ReadKeysFile(const std::filesystem::path& path);

// The whole program, as retrace-record runs it.
RunResult RunShowHeadless(const RunOptions& options = {});

// `body` alone, on a fresh show state with the texts unscrambled, the PC in mode 13h with the
// keyboard handler installed (as the scenes find it). Refresh numbers count from the start of `body`.
RunResult RunRoutineHeadless(const std::function<void()>& body, const RunOptions& options = {});

}  // namespace retrace::testing
