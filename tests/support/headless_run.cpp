// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/headless_run.h"

#include <sstream>
#include <stdexcept>

#include "control/input.h"
#include "control/keyboard.h"
#include "control/program.h"
#include "control/show_state.h"
#include "control/texts.h"
#include "display/display.h"
#include "platform/headless/record_options.h"

namespace retrace::testing {

namespace {

// Plays the whole show or a single routine on a HeadlessBackend and gathers the exit code, refresh
// records and captured screens into a RunResult, whose methods answer questions about scenes from
// the records alone. Both ways of running turn RunOptions into backend options here, with record
// keeping switched on, and end in Collect. The other functions make scripted keys, write them as
// text or read them from a file.
HeadlessOptions ToHeadless(const RunOptions& options) {
  HeadlessOptions headless;
  headless.date = options.date;
  headless.keys = options.keys;
  headless.max_refreshes = options.max_refreshes;
  headless.capture = options.capture;
  headless.log_path = options.log_path;
  headless.keep_records = true;
  return headless;
}

RunResult Collect(const HeadlessBackend& backend, int code) {
  RunResult result;
  result.exit_code = code;
  result.records = backend.records();
  result.captures = backend.captures();
  return result;
}

}  // namespace

int RunResult::PresentedIn(const std::string& scene) const {
  int n = 0;
  for (const auto& r : records) n += (r.present && scene == r.scene) ? 1 : 0;
  return n;
}

std::vector<std::uint32_t> RunResult::PresentRefreshes(const std::string& scene) const {
  std::vector<std::uint32_t> out;
  for (const auto& r : records) {
    if (r.present && scene == r.scene) out.push_back(r.refresh);
  }
  return out;
}

std::vector<SceneSpan> RunResult::Spans() const {
  std::vector<SceneSpan> spans;
  for (const auto& r : records) {
    // A scene that comes back gets a span of its own: a in refreshes 0 and 1, b in 2, a in 3 gives
    // a 0-1, b 2-2, a 3-3.
    if (spans.empty() || spans.back().scene != r.scene) spans.push_back({r.scene, r.refresh, r.refresh});
    spans.back().last = r.refresh;
  }
  return spans;
}

std::vector<std::string> RunResult::SceneOrder() const {
  std::vector<std::string> scenes;
  for (const auto& r : records) scenes.emplace_back(r.scene);
  // Qualified because the member of the same name hides the free function here.
  return testing::SceneOrder(scenes);
}

SceneSpan RunResult::SpanOf(const std::string& scene) const {
  for (const SceneSpan& span : Spans()) {
    if (span.scene == scene) return span;
  }
  throw std::out_of_range(scene + " never ran");
}

std::vector<std::string> SceneOrder(const std::vector<std::string>& scenes) {
  std::vector<std::string> order;
  for (const std::string& scene : scenes) {
    if (scene == "startup" || scene == "shutdown") continue;
    if (order.empty() || order.back() != scene) order.push_back(scene);
  }
  return order;
}

ScriptedKeys HiddenSequenceKeys(std::uint32_t first, std::uint32_t spacing) {
  ScriptedKeys keys;
  for (int i = 0; i < kHiddenCodeLength; ++i) {
    const std::uint32_t press = first + static_cast<std::uint32_t>(i) * spacing;
    keys[press].push_back(HiddenCode[i]);
    // Bit 7 marks a key's release. With first 100 and spacing 3, the first key goes down at 100
    // and up at 102, and the next goes down at 103. A spacing of 0 must not reach the subtraction,
    // which would put the release before its press.
    keys[spacing > 0 ? press + spacing - 1 : press].push_back(static_cast<std::uint8_t>(HiddenCode[i] | 0x80));
  }
  return keys;
}

std::string KeysFileText(const ScriptedKeys& keys) {
  std::ostringstream out;
  for (const auto& [refresh, bytes] : keys) {
    out << refresh;
    // Without int{} the byte would be written as a character; std::dec then restores decimal for
    // the next refresh number. Bytes 0x1e and 0x9e at refresh 16 give "16 1e 9e".
    for (const std::uint8_t b : bytes) out << ' ' << std::hex << int{b} << std::dec;
    out << '\n';
  }
  return out.str();
}

ScriptedKeys ReadKeysFile(const std::filesystem::path& path) {
  ScriptedKeys keys;
  if (const std::string refusal = retrace::ReadKeysFile(path.string(), keys); !refusal.empty()) {
    throw std::runtime_error(refusal);
  }
  return keys;
}

RunResult RunShowHeadless(const RunOptions& options) {
  HeadlessBackend backend(ToHeadless(options));
  const int code = RunProgram(backend).exit_code;
  return Collect(backend, code);
}

RunResult RunRoutineHeadless(const std::function<void()>& body, const RunOptions& options) {
  HeadlessBackend backend(ToHeadless(options));
  ResetShowState();
  UnscrambleTexts();
  Pc& pc = ThePc();
  pc.Attach(&backend);
  pc.InstallKeyboardHandler(KeyboardHandler);
  pc.SetMode(VideoMode::Mode13h);
  // As the scenes find it: the start-up has written the module out and cleared its memory.
  Display.FrameBuffer.fill(0);
  pc.SetSceneName("routine");
  // A routine may end by throwing QuitRequested; catching it here lets the run finish and its
  // records be collected, with exit code 0 either way.
  try {
    body();
  } catch (const QuitRequested&) {
  }
  pc.Finish();
  // The Pc outlives this call but the backend does not, so it must be let go before returning.
  pc.Detach();
  return Collect(backend, 0);
}

}  // namespace retrace::testing
