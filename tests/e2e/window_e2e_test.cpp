// SPDX-License-Identifier: GPL-2.0-or-later
// The real programs in a real X server: `retrace` in a window driven from outside with xdotool,
// screenshots taken with ImageMagick and compared with the recorder's frames, and the window probe
// (the same program with a refresh log) compared with the recorder's log.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "e2e/window_run.h"

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

// Refreshes in the middle of the longest unchanging stretch of each of `count` equal parts of the
// show: a screenshot taken near them is not caught between two frames.
std::vector<std::uint32_t> StableMoments(const std::vector<LogRow>& rows, int count) {
  std::vector<std::uint32_t> moments;
  // Not while the window is still appearing, nor so near the end that the show may be over.
  const std::size_t first = std::min<std::size_t>(rows.size(), 70);
  const std::size_t last = std::max<std::size_t>(first, rows.size() > 70 ? rows.size() - 70 : 0);
  const std::size_t part = (last - first) / static_cast<std::size_t>(count);
  for (int p = 0; p < count; ++p) {
    const std::size_t begin = first + part * static_cast<std::size_t>(p), end = begin + part;
    std::size_t best_start = begin, best_length = 0;
    for (std::size_t i = begin; i < end;) {
      std::size_t j = i;
      while (j < end && rows[j].crc == rows[i].crc) ++j;
      if (j - i > best_length) best_start = i, best_length = j - i;
      i = j;
    }
    moments.push_back(rows[best_start + best_length / 2].refresh);
  }
  return moments;
}

// The whole show in real time, once: the window (the probe, the program with a refresh log) shows
// the recorder's frames, plays the recorder's refreshes in order, and ends with the show, in the
// middle of a storm of Alt+Enter that still lets it go at once.
TEST(Window, PlaysTheWholeShowAsRecordedAndEndsWithItInAStormOfAltEnter) {
  const Recording& show = PlainShow();
  ASSERT_EQ(show.exit_code, 0);
  const auto show_length = static_cast<std::uint32_t>(show.rows.size());
  // The typed keys move the raster-time display's counter, so the picture is the recorder's only
  // until the storm.
  const std::uint32_t storm_at = show_length - kStormToEnd;
  const std::vector<LogRow> before_storm(show.rows.begin(), show.rows.begin() + storm_at);
  WindowRun run;
  // Recorded beforehand: a slow recorder must not make a screenshot late.
  std::vector<std::pair<std::uint32_t, Recording>> moments;
  for (const std::uint32_t moment : StableMoments(before_storm, 4)) {
    moments.emplace_back(moment, FramesAround(moment, run.scratch));
  }
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log)));
  // Compared only after the show: comparing takes long enough to make the next screenshot late.
  std::vector<Shot> shots;
  for (const auto& [moment, frames] : moments) {
    run.SleepUntilRefresh(moment);
    shots.push_back(run.TakeShot());
  }
  ASSERT_TRUE(run.display.Focus(run.window));
  run.SleepUntilRefresh(storm_at);
  Child storm = StartAltEnterStorm(run.display);
  ASSERT_TRUE(run.program->Wait(RefreshTime(show_length) + 60s));
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_FALSE(run.display.WindowExists(run.window));

  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Match match = BestMatch(shots[i].image, shots[i].picture, moments[i].second);
    EXPECT_LT(match.mismatch, kMaxMismatch) << "screenshot near refresh " << moments[i].first << ": best frame "
                                            << match.refresh;
  }
  LogRow at_exit;
  ProbeReturn returned;
  const auto rows = ReadProbeLog(log, &at_exit, &returned);
  // The recorder's last row is the screen at exit; every row before it began a refresh.
  ASSERT_EQ(rows.size() + 1, show.rows.size());
  EXPECT_TRUE(SameRefreshes(rows, show.rows, storm_at));
  EXPECT_EQ(at_exit.mode, "text");
  EXPECT_EQ(at_exit.crc, show.rows.back().crc);
  const std::size_t enters = EntersTyped(rows);
  EXPECT_GE(enters, kStormReached) << "the storm did not reach the window";
  ASSERT_NE(returned.at_ns, 0) << "the window did not let go";
  const auto lag = std::chrono::milliseconds((returned.at_ns - at_exit.at_ns) / 1'000'000);
  EXPECT_LT(lag, kPrompt) << "the window let go " << lag.count() << " ms after the show finished";
  std::printf("%zu Enter presses typed; the window let go %lld ms after the show finished\n", enters,
              static_cast<long long>(lag.count()));
}

// What a process has loaded of OpenGL (Mesa's libraries and drivers), and its rasteriser's threads.
struct OpenGlInProcess {
  bool libraries = false;
  bool threads = false;
};

OpenGlInProcess OpenGlIn(pid_t pid) {
  OpenGlInProcess found;
  const std::string maps = ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "maps");
  for (const char* library : {"libGL", "libEGL", "_dri.so", "libgallium", "libLLVM"}) {
    if (maps.find(library) != std::string::npos) found.libraries = true;
  }
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    if (ReadWholeFile(task.path() / "comm").find("llvmpipe") != std::string::npos) found.threads = true;
  }
  return found;
}

struct Renderer {
  const char* name;
  const char* render_driver;  // SDL_RENDER_DRIVER, or null
  bool opengl;                // expected loaded under Xvfb, which has no direct rendering
};

void PrintTo(const Renderer& r, std::ostream* out) { *out << r.name; }

class WithRenderer : public ::testing::TestWithParam<Renderer> {};

// Xvfb offers no graphics hardware: unless OpenGL is asked for by name, it is never loaded (it would
// be drawn by the processor, and its threads would stay for the whole show). Whichever way it is
// drawn, the picture is the recorder's frame.
TEST_P(WithRenderer, ShowsTheRecordersFrameAndLoadsOpenGlOnlyWhenAskedFor) {
  const Renderer& r = GetParam();
  // Mesa's rasteriser under AddressSanitizer: the window program did not end within the time allowed
  // after SIGTERM here (on its own it ends at once, but with leaks LeakSanitizer cannot place: Mesa's
  // unloaded driver). The release build checks this case.
  if (kSanitized && r.opengl) GTEST_SKIP() << "OpenGL drawn by the processor under AddressSanitizer";
  const Recording& show = PlainShow();
  WindowRun run;
  const std::uint32_t moment = StableMoments(show.rows, 4).front();
  const Recording frames = FramesAround(moment, run.scratch);
  EnvChanges env;
  env["SDL_RENDER_DRIVER"] = r.render_driver != nullptr ? std::optional<std::string>(r.render_driver) : std::nullopt;
  ASSERT_TRUE(run.Start(Window(), env));
  run.SleepUntilRefresh(moment);
  const Shot shot = run.TakeShot();
  const OpenGlInProcess gl = OpenGlIn(run.program->pid());
  run.program->Signal(SIGTERM);
  ASSERT_TRUE(run.program->Wait(kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0) << ReadWholeFile(run.scratch / "stderr.txt");
  const Match match = BestMatch(shot.image, shot.picture, frames);
  EXPECT_LT(match.mismatch, kMaxMismatch) << "screenshot near refresh " << moment << ": best frame " << match.refresh;
  EXPECT_EQ(gl.libraries, r.opengl);
  EXPECT_EQ(gl.threads, r.opengl);
}

INSTANTIATE_TEST_SUITE_P(Window, WithRenderer,
                         ::testing::Values(Renderer{"Default", nullptr, false},
                                           Renderer{"SoftwareNamed", "software", false},
                                           Renderer{"OpenGlNamed", "opengl", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Window, EscapeMidShowEndsItWithExitZeroAndClosesTheWindow) {
  const Recording& show = PlainShow();
  const auto escape_at = static_cast<std::uint32_t>(show.rows.size() / 3);
  WindowRun run;
  ASSERT_TRUE(run.Start(Window()));
  ASSERT_TRUE(run.display.Focus(run.window));
  run.SleepUntilRefresh(escape_at);
  ASSERT_TRUE(run.display.Key("Escape"));
  const std::uint32_t pressed_at = run.RefreshNow();
  // The recorder with ESC at the same refresh says how long the rest takes.
  ScratchDir scratch;
  const fs::path keys = scratch / "keys.txt";
  std::ofstream(keys) << pressed_at << " 01 81\n";
  const Recording escaped = Record({"--date", TodayArgument(), "--keys", keys.string()}, 1, 0, scratch);
  ASSERT_LT(escaped.rows.size(), show.rows.size());
  const auto rest = static_cast<std::uint32_t>(escaped.rows.size()) - pressed_at;
  ASSERT_TRUE(run.program->Wait(RefreshTime(rest) + kQuitTimeout))
      << "still running after ESC; stderr: " << ReadWholeFile(run.scratch / "stderr.txt");
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_LT(run.RefreshNow(), show.rows.size()) << "the show ran to its end";
  EXPECT_FALSE(run.display.WindowExists(run.window));
}

TEST(Window, HoldingF12SkipsThroughTheShow) {
  const Recording& show = PlainShow();
  ScratchDir scratch;
  const fs::path keys = scratch / "keys.txt";
  {
    // Held: the keyboard repeats the press (the handler is installed only after a date greeting).
    std::ofstream out(keys);
    for (std::size_t refresh = 1; refresh < show.rows.size(); refresh += 2) out << refresh << " 58\n";
  }
  const Recording skipped = Record({"--date", TodayArgument(), "--keys", keys.string()}, 1, 0, scratch);
  ASSERT_LT(skipped.rows.size() * 2, show.rows.size()) << "F12 held should at least halve the show";
  WindowRun run;
  ASSERT_TRUE(run.Start(Window()));
  ASSERT_TRUE(run.display.Focus(run.window));
  ASSERT_TRUE(run.display.KeyDown("F12"));
  const bool ended = run.program->Wait(RefreshTime(static_cast<std::uint32_t>(skipped.rows.size())) + kQuitTimeout);
  run.display.KeyUp("F12");
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_LT(run.RefreshNow(), show.rows.size() * 3 / 4) << "the show did not skip";
}

TEST(Window, KeepsTheRatioWithBlackBarsAndTogglesFullscreenWithAltEnter) {
  const Recording& show = PlainShow();
  WindowRun run;
  // Desktop fullscreen is the window manager's to grant, as on a user's desktop.
  ASSERT_TRUE(run.display.StartWindowManager()) << "cannot start openbox (run scripts/install-deps)";
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log)));

  // Wider than 4:3: bars left and right, once the window has drawn itself at its new size.
  ASSERT_TRUE(run.display.Move(run.window, 20, 40));
  ASSERT_TRUE(run.display.Resize(run.window, 1200, 600));
  ASSERT_TRUE(run.display.WaitForWindowSize(run.window, 1200, 600, 10s));
  // `taken_at`: the window's clock as the shot began. Read before it, not after: a screenshot takes
  // seconds on a busy machine, and its picture is of its start.
  auto bars_shown = [&run](int bar_w, int bar_h, Shot& shot, std::uint32_t& taken_at) {
    const auto deadline = Clock::now() + 10s;
    do {
      taken_at = run.RefreshNow();
      shot = run.TakeShot();
      const Rect& p = shot.picture;
      const Rect first = bar_w > 0 ? Rect{p.x - bar_w, p.y, bar_w, p.h} : Rect{p.x, p.y - bar_h, p.w, bar_h};
      const Rect second = bar_w > 0 ? Rect{p.x + p.w, p.y, bar_w, p.h} : Rect{p.x, p.y + p.h, p.w, bar_h};
      if (shot.image.width != 0 && IsBlack(shot.image, first) && IsBlack(shot.image, second)) return true;
    } while (Clock::now() < deadline);
    return false;
  };
  Shot resized, fullscreen;
  std::uint32_t resized_at = 0, fullscreen_at = 0;
  EXPECT_TRUE(bars_shown(200, 0, resized, resized_at));
  EXPECT_EQ(resized.picture.w, 800);

  // Alt+Enter: the whole screen, 1280x1024, so bars above and below.
  ASSERT_TRUE(run.display.Focus(run.window));
  ASSERT_TRUE(run.display.Key("alt+Return"));
  ASSERT_TRUE(run.display.WaitForWindowSize(run.window, 1280, 1024, 10s));
  EXPECT_TRUE(bars_shown(0, 32, fullscreen, fullscreen_at));
  EXPECT_EQ(fullscreen.picture.h, 960);
  EXPECT_EQ(fullscreen.picture.y, 32);

  // And in both, the picture is the show's own.
  Match match = BestMatch(resized.image, resized.picture, FramesAround(resized_at, run.scratch));
  EXPECT_LT(match.mismatch, kMaxMismatch) << "resized window, best frame " << match.refresh;
  match = BestMatch(fullscreen.image, fullscreen.picture, FramesAround(fullscreen_at, run.scratch));
  EXPECT_LT(match.mismatch, kMaxMismatch) << "fullscreen, best frame " << match.refresh;

  ASSERT_TRUE(run.display.Key("Escape"));
  ASSERT_TRUE(run.program->Wait(RefreshTime(static_cast<std::uint32_t>(show.rows.size())) + kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0);
  // The keyboard handler saw Alt and Enter typed: both pressed, then both released.
  std::string typed;
  for (const LogRow& row : ReadProbeLog(log, nullptr)) {
    if (!row.keys.empty()) typed += (typed.empty() ? "" : " ") + row.keys;
  }
  const auto pressed = typed.find("38 1c");
  ASSERT_NE(pressed, std::string::npos) << typed;
  EXPECT_NE(typed.find("9c", pressed), std::string::npos) << typed;
  EXPECT_NE(typed.find("b8", pressed), std::string::npos) << typed;
}

enum class Ending { Signal, CloseRequest, Destroyed };

struct OutsideQuit {
  const char* name;
  Ending how;
  int signal_number = 0;
};

void PrintTo(const OutsideQuit& quit, std::ostream* out) { *out << quit.name; }

class QuitFromOutside : public ::testing::TestWithParam<OutsideQuit> {};

TEST_P(QuitFromOutside, RunsTheRestoreStepsAndExitsWithZero) {
  const Recording& show = PlainShow();
  WindowRun run;
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log)));
  run.SleepUntilRefresh(100);
  switch (GetParam().how) {
    case Ending::Signal:
      run.program->Signal(GetParam().signal_number);
      break;
    case Ending::CloseRequest:
      ASSERT_TRUE(run.display.Close(run.window));
      break;
    case Ending::Destroyed:
      // Another client destroys the window: nothing is asked, the window is simply gone.
      ASSERT_TRUE(run.display.Destroy(run.window));
      break;
  }
  ASSERT_TRUE(run.program->Wait(kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), "") << "an ending from outside is no error";
  LogRow at_exit;
  const auto rows = ReadProbeLog(log, &at_exit);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size() + 1, show.rows.size());
  // Up to the quit the window played the show; then the restore steps left a cleared text screen.
  EXPECT_TRUE(SameRefreshes(rows, show.rows, rows.size()));
  EXPECT_EQ(at_exit.scene, "shutdown");
  EXPECT_EQ(at_exit.mode, "text");
  EXPECT_EQ(at_exit.crc, show.rows.back().crc);
  EXPECT_FALSE(run.display.WindowExists(run.window));
}

INSTANTIATE_TEST_SUITE_P(Window, QuitFromOutside,
                         ::testing::Values(OutsideQuit{"SIGTERM", Ending::Signal, SIGTERM},
                                           OutsideQuit{"SIGINT", Ending::Signal, SIGINT},
                                           OutsideQuit{"WindowClosed", Ending::CloseRequest},
                                           OutsideQuit{"WindowDestroyed", Ending::Destroyed}),
                         [](const auto& test) { return std::string(test.param.name); });

// The window destroyed by another client as soon as it can be seen, while the program is still
// drawing its first screen and opening its sound: what it draws into the window that is no longer
// there must not end it with an X error. A few runs, since the moment varies.
TEST(Window, DestroyedTheMomentItIsShownEndsTheShowWithExitZero) {
  constexpr int kRuns = 4;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    WindowRun run;
    ASSERT_TRUE(run.Start(Window()));
    ASSERT_TRUE(run.display.Destroy(run.window));
    ASSERT_TRUE(run.program->Wait(kQuitTimeout));
    EXPECT_EQ(run.program->exit_code(), 0);
    EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), "");
    if (::testing::Test::HasFailure()) break;
  }
}

struct NoDisplayCase {
  const char* name;
  EnvChanges env;
};

void PrintTo(const NoDisplayCase& no_display, std::ostream* out) { *out << no_display.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, PrintsOneLineAndExitsWithAnError) {
  ScratchDir scratch;
  Child program({RETRACE_WINDOW_BINARY}, GetParam().env, scratch.path(), {}, scratch / "stderr.txt");
  ASSERT_TRUE(program.Wait(20s));
  EXPECT_NE(program.exit_code(), 0);
  const std::string errors = ReadWholeFile(scratch / "stderr.txt");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(errors.rfind("retrace: ", 0), 0u) << errors;
  // Nothing left behind in the working directory but the captured message.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Window, NoDisplay,
    ::testing::Values(NoDisplayCase{"Unset", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}},
                      NoDisplayCase{"NoServerThere", {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", std::nullopt}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace retrace::e2e
