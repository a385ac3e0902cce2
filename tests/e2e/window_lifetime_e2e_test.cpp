// SPDX-License-Identifier: GPL-2.0-or-later
// The window program when its desktop gives way under it: the X server killed (once at a known
// moment, then again and again at moments spread over start-up, the module file's short life and the
// first scenes), a storm of Alt+Enter with no window manager to grant fullscreen, and a window made
// as large as X allows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "e2e/window_run.h"

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLostLine[] = "retrace: lost the connection to the display\n";

std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::chrono::milliseconds Millis(std::int64_t nanos) { return std::chrono::milliseconds(nanos / 1'000'000); }

// The largest resident size the process has had, in kB (0 if it cannot be read).
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmHWM:" && status >> value) return value;
  }
  return 0;
}

TEST(LostDisplay, EndsTheShowThroughItsRestoreStepsWithOneLineAndExitOne) {
  const Recording& show = PlainShow();
  WindowRun run;
  const OwnTemporaryPlaces places(run.scratch.path());
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log), places.AddTo({})));
  run.SleepUntilRefresh(300);
  run.display.Kill();
  ASSERT_TRUE(run.program->Wait(kQuitTimeout)) << "still running with its display gone";
  EXPECT_EQ(run.program->exit_code(), 1);
  EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), kLostLine);
  LogRow at_exit;
  const auto rows = ReadProbeLog(log, &at_exit);
  EXPECT_LT(rows.size() + 1, show.rows.size());
  // The exit row is written once the restore steps are done: music stopped, module file removed,
  // text mode back, keyboard handler removed.
  EXPECT_EQ(at_exit.scene, "shutdown");
  EXPECT_EQ(at_exit.mode, "text");
  EXPECT_EQ(at_exit.crc, show.rows.back().crc);
  EXPECT_TRUE(places.LeftEmpty());
}

TEST(LostDisplay, ServerKilledAtAnyMomentNeverCrashesTheProgram) {
  // A hundred runs as released; under the sanitizers fewer, each slower.
  const int runs = kSanitized ? 30 : 100;
  // From before the program has reached the server to well into the show (under the sanitizers
  // start-up alone takes longer).
  const std::chrono::milliseconds first_kill = 30ms, last_kill = kSanitized ? 3000ms : 1500ms;
  // Each run has a server of its own; a few at a time keep the test short.
  constexpr int kAtOnce = 6;

  struct Outcome {
    std::chrono::milliseconds kill_after{};
    bool ended = false;
    int exit_code = 0;
    std::string errors;
    bool left_behind = false;
  };
  std::vector<Outcome> outcomes(static_cast<std::size_t>(runs));
  std::atomic<int> next{0};
  auto play = [&] {
    for (int i = next++; i < runs; i = next++) {
      Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
      outcome.kill_after = first_kill + (last_kill - first_kill) * i / (runs - 1);
      VirtualDisplay display;
      if (!display.ok()) {
        outcome.errors = "cannot start Xvfb";
        continue;
      }
      ScratchDir scratch;
      const OwnTemporaryPlaces places(scratch.path());
      Child program(Window(), places.AddTo(display.Env()), scratch.path(), {}, scratch / "stderr.txt");
      std::this_thread::sleep_for(outcome.kill_after);
      display.Kill();
      outcome.ended = program.Wait(kQuitTimeout);
      outcome.exit_code = program.exit_code();
      outcome.errors = ReadWholeFile(scratch / "stderr.txt");
      outcome.left_behind = !places.LeftEmpty();
    }
  };
  std::vector<std::thread> players;
  for (int k = 0; k < kAtOnce; ++k) players.emplace_back(play);
  for (auto& player : players) player.join();

  int lost = 0;
  for (const Outcome& o : outcomes) {
    const std::string when = "killed " + std::to_string(o.kill_after.count()) + " ms after start: ";
    ASSERT_TRUE(o.ended) << when << "still running";
    // A negative code is a signal: the crash this is about.
    EXPECT_EQ(o.exit_code, 1) << when << o.errors;
    EXPECT_EQ(testing::LineCount(o.errors), 1u) << when << o.errors;
    EXPECT_EQ(o.errors.rfind("retrace: ", 0), 0u) << when << o.errors;
    EXPECT_FALSE(o.left_behind) << when << "something left in the temporary places";
    if (o.errors == kLostLine) ++lost;
  }
  // The rest were killed before the program reached the server ("cannot open a display").
  std::printf("%d of %d runs lost their display, the rest never reached it\n", lost, runs);
}

enum class StormEnd { Sigterm, Escape };

// In the middle of a storm of Alt+Enter the show is told to end. (The show's own end in a storm is
// part of the whole show's run in window_e2e_test.cpp.)
void StormThenEnd(StormEnd end) {
  WindowRun run;
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log)));
  ASSERT_TRUE(run.display.Focus(run.window));
  constexpr std::uint32_t kStormAt = 140;
  run.SleepUntilRefresh(kStormAt);
  Child storm = StartAltEnterStorm(run.display);
  run.SleepUntilRefresh(kStormAt + kStormToEnd);
  ASSERT_TRUE(storm.running()) << "the storm was over too soon";
  const std::int64_t told_at = SteadyNanos();
  if (end == StormEnd::Sigterm) {
    run.program->Signal(SIGTERM);
  } else {
    ASSERT_TRUE(run.display.Key("Escape"));
  }
  ASSERT_TRUE(run.program->Wait(kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0);

  LogRow at_exit;
  ProbeReturn returned;
  const auto rows = ReadProbeLog(log, &at_exit, &returned);
  ASSERT_NE(at_exit.at_ns, 0) << "the show did not finish";
  ASSERT_NE(returned.at_ns, 0) << "the window did not let go";
  // The storm reached the window: Enter presses of its first one and a half seconds were typed on
  // the PC's keyboard before the show ended.
  const std::size_t enters = EntersTyped(rows);
  EXPECT_GE(enters, kStormReached);

  const auto lag = Millis(returned.at_ns - at_exit.at_ns);
  EXPECT_LT(lag, kPrompt) << "the window let go " << lag.count() << " ms after the show finished";
  std::printf("%zu Enter presses typed; the window let go %lld ms after the show finished", enters,
              static_cast<long long>(lag.count()));
  if (end == StormEnd::Sigterm) {
    const auto after = Millis(returned.at_ns - told_at);
    EXPECT_LT(after, kPrompt) << "SIGTERM ended it only after so long";
    std::printf(", %lld ms after SIGTERM", static_cast<long long>(after.count()));
  } else {
    // How long the show then takes to end is its own affair; the window's part is to pass the key on.
    const auto escape = std::find_if(rows.begin(), rows.end(), [](const LogRow& row) {
      return (" " + row.keys + " ").find(" 01 ") != std::string::npos;
    });
    ASSERT_NE(escape, rows.end()) << "ESC never reached the show";
    const auto after = Millis(escape->at_ns - told_at);
    EXPECT_LT(after, kPrompt) << "ESC reached the show only after so long";
    std::printf("; ESC reached the show %lld ms after it was typed", static_cast<long long>(after.count()));
  }
  std::printf("\n");
}

// Plain tests rather than parameters: CTest keeps no timings for names with spaces.
TEST(AltEnterStorm, SigtermStillEndsTheWindowPromptly) { StormThenEnd(StormEnd::Sigterm); }
TEST(AltEnterStorm, EscapeStillReachesTheShowPromptly) { StormThenEnd(StormEnd::Escape); }

TEST(Window, AWindowAsLargeAsXAllowsKeepsItsPictureMemoryBounded) {
  // No window manager: the window takes the size it is given.
  WindowRun run;
  // SDL's own drawing surface for a window this large overflows its size computation; as released,
  // that allocation fails (and SDL draws nothing), and AddressSanitizer is told to let it fail the same
  // way rather than stop the program.
  ASSERT_TRUE(run.Start(Window(), {{"ASAN_OPTIONS", "allocator_may_return_null=1"}}));
  run.SleepUntilRefresh(140);
  const long before = PeakResidentKb(run.program->pid());
  ASSERT_GT(before, 0);
  ASSERT_TRUE(run.display.Resize(run.window, 32767, 32767));
  ASSERT_TRUE(run.display.WaitForWindowSize(run.window, 32767, 32767, 10s));
  // Long enough for many screens drawn at that size.
  std::this_thread::sleep_for(3s);
  const long grown_kb = PeakResidentKb(run.program->pid()) - before;
  EXPECT_LT(grown_kb, 512 * 1024) << "the picture at 32767x32767 took " << grown_kb / 1024 << " MB more";
  std::printf("at 32767x32767 the window's peak memory grew by %ld MB\n", grown_kb / 1024);
  run.program->Signal(SIGTERM);
  ASSERT_TRUE(run.program->Wait(kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0) << ReadWholeFile(run.scratch / "stderr.txt");
}

}  // namespace
}  // namespace retrace::e2e
