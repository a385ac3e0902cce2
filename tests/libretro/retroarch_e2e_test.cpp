// SPDX-License-Identifier: GPL-2.0-or-later
// RetroArch itself plays the core, on a virtual X server of its own: its screenshots are the
// recorder's frames, ESC typed on its window ends the show and RetroArch with it, and so does the
// show's own end. Debian's RetroArch aborts without a D-Bus session, so each run has one of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "e2e/e2e_support.h"

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

// RetroArch paced at the core's 70 refreshes a second as on a display that follows it, or free
// running, as fast as it can (for the tests that only look at what it shows).
enum class Pace { Realtime, Unthrottled };

// One RetroArch, with every file it writes (its settings, the core's options, screenshots) in a
// scratch directory, started in a process group of its own with its D-Bus session so that all of it
// is ended with the test.
class RetroArch {
 public:
  // `core` as RetroArch's -L takes it: a path, or a core's name in its libretro_directory, which
  // `settings` may set among other lines of its configuration.
  RetroArch(const VirtualDisplay& display, const ScratchDir& scratch, const std::string& date, Pace pace,
            const std::vector<std::string>& arguments, const std::string& core = RETRACE_LIBRETRO_CORE,
            const std::string& settings = "")
      : log_(scratch / "retroarch.log") {
    const fs::path config = scratch / "retroarch.cfg";
    const fs::path options = scratch / "core-options.cfg";
    const bool realtime = pace == Pace::Realtime;
    testing::WriteWholeFile(options, "retrace_date = \"" + date + "\"\n");
    testing::WriteWholeFile(config,
                            "audio_driver = \"null\"\n"
                            "menu_driver = \"rgui\"\n"
                            "config_save_on_exit = \"false\"\n"
                            "pause_nonactive = \"false\"\n"
                            "gamemode_enable = \"false\"\n"
                            // Keys go to a core that takes a keyboard, not to RetroArch's hotkeys.
                            "input_auto_game_focus = \"2\"\n"
                            // The show's end ends RetroArch, instead of going back to its menu.
                            "load_dummy_on_core_shutdown = \"false\"\n"
                            // Screenshots of the core's own picture, not of the window.
                            "video_gpu_screenshot = \"false\"\n"
                            "global_core_options = \"true\"\n"
                            "core_options_path = \"" +
                                options.string() + "\"\n" + "vrr_runloop_enable = \"" + (realtime ? "true" : "false") +
                                "\"\n" + "video_vsync = \"" + (realtime ? "true" : "false") + "\"\n" + settings);
    EnvChanges env = display.Env();
    env["HOME"] = scratch.path().string();
    env["XDG_CONFIG_HOME"] = (scratch / "config").string();
    env["XDG_RUNTIME_DIR"] = scratch.path().string();
#ifdef RETRACE_RETROARCH_PRELOAD
    env["LD_PRELOAD"] = RETRACE_RETROARCH_PRELOAD;
    env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
    std::vector<std::string> argv = {"setsid",   "dbus-run-session", "--", "retroarch", "--verbose",
                                     "--config", config.string(),    "-L", core};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_.emplace(argv, env, scratch.path(), log_, log_);
    group_ = child_->pid();
  }

  ~RetroArch() {
    child_.reset();
    EndGroup();
  }

  bool started() const { return child_->started(); }
  bool Wait(std::chrono::milliseconds timeout) { return child_->Wait(timeout); }
  int exit_code() const { return child_->exit_code(); }
  std::string log() const { return testing::ReadWholeFile(log_); }
  bool AskedToShutDown() const { return log().find("[Environ]: SHUTDOWN.") != std::string::npos; }

  // Whether every process of the run (RetroArch, its D-Bus session, what that started) has ended,
  // after a moment for the session to close behind RetroArch.
  bool AllEnded() {
    for (int i = 0; i < 50; ++i) {
      if (kill(-group_, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  void EndGroup() {
    if (group_ > 0) kill(-group_, SIGKILL);
  }

  fs::path log_;
  std::optional<Child> child_;
  pid_t group_ = -1;
};

// The share of pixels of the same size pictures that are exactly equal (0 when the sizes differ).
double EqualShare(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 0;
  std::size_t equal = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    if (a.rgb[i] == b.rgb[i] && a.rgb[i + 1] == b.rgb[i + 1] && a.rgb[i + 2] == b.rgb[i + 2]) ++equal;
  }
  return static_cast<double>(equal) / static_cast<double>(a.rgb.size() / 3);
}

// RetroArch's screenshot after `frames` frames is the recorder's frame of refresh `frames` - 1.
void ExpectScreenshotIsTheRecordersFrame(const std::string& date, std::uint32_t frames, int width, int height) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  const ScratchDir scratch("retrace-retroarch");
  const fs::path shot = scratch / "shot.png";
  {
    RetroArch retroarch(
        display, scratch, date, Pace::Unthrottled,
        {"--max-frames=" + std::to_string(frames), "--max-frames-ss", "--max-frames-ss-path=" + shot.string()});
    ASSERT_TRUE(retroarch.started());
    ASSERT_TRUE(retroarch.Wait(120s)) << retroarch.log();
    EXPECT_EQ(retroarch.exit_code(), 0) << retroarch.log();
    EXPECT_TRUE(retroarch.AllEnded());
  }
  const Recording recording = Record({"--date", date}, frames - 1, frames - 1, scratch);
  ASSERT_EQ(recording.exit_code, 0);
  ASSERT_EQ(recording.frames.count(frames - 1), 1u);
  const Image frame = ReadPng(recording.frames.at(frames - 1));
  const Image screenshot = ReadPng(shot);
  ASSERT_EQ(frame.width, width);
  ASSERT_EQ(frame.height, height);
  EXPECT_EQ(screenshot.width, width);
  EXPECT_EQ(screenshot.height, height);
  EXPECT_GE(EqualShare(screenshot, frame), 0.99);
}

TEST(RetroArch, TheScreenshotAtFrame1300IsTheRecordersRefresh1299) {
  ExpectScreenshotIsTheRecordersFrame("1999-06-01", 1300, 320, 200);
}

TEST(RetroArch, OnAGreetingDayTheScreenshotAtFrame60IsTheGreetingsTextScreen) {
  ExpectScreenshotIsTheRecordersFrame("2005-03-15", 60, 720, 400);
}

TEST(RetroArch, EscTypedOnItsWindowEndsTheShowAndRetroArch) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  const ScratchDir scratch("retrace-retroarch");
  RetroArch retroarch(display, scratch, "1999-06-01", Pace::Realtime, {});
  ASSERT_TRUE(retroarch.started());
  const auto start = std::chrono::steady_clock::now();
  std::string window;
  while (window.empty() && std::chrono::steady_clock::now() - start < 30s) {
    window = RunCommand({"xdotool", "search", "--name", "^RetroArch"}, display.Env()).output;
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << retroarch.log();
  // A moment into the show, well before its end.
  std::this_thread::sleep_for(2s);
  ASSERT_FALSE(retroarch.Wait(0ms)) << retroarch.log();
  EXPECT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", window}, display.Env()).exit_code, 0);
  EXPECT_EQ(RunCommand({"xdotool", "key", "Escape"}, display.Env()).exit_code, 0);
  ASSERT_TRUE(retroarch.Wait(15s)) << retroarch.log();
  EXPECT_EQ(retroarch.exit_code(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "ended by ESC, not by the show's end";
  EXPECT_TRUE(retroarch.AskedToShutDown()) << "the show quit and said so";
  EXPECT_TRUE(retroarch.AllEnded());
}

TEST(RetroArch, TheShowsEndShutsRetroArchDown) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  const ScratchDir scratch("retrace-retroarch");
  RetroArch retroarch(display, scratch, "1999-06-01", Pace::Unthrottled, {});
  ASSERT_TRUE(retroarch.started());
  ASSERT_TRUE(retroarch.Wait(120s)) << retroarch.log();
  EXPECT_EQ(retroarch.exit_code(), 0);
  EXPECT_TRUE(retroarch.AskedToShutDown()) << retroarch.log();
  EXPECT_TRUE(retroarch.AllEnded());
}

// With the prefix /usr these are Debian's RetroArch's own directories.
TEST(RetroArch, FindsTheInstalledCoreByNameWithItsInfoFile) {
  const ScratchDir prefix("retrace-retroarch-install");
  ASSERT_EQ(
      RunCommand({CMAKE_COMMAND_PATH, "--install", RETRACE_BINARY_DIR, "--prefix", prefix.path().string()}).exit_code,
      0);
  const fs::path cores = prefix / RETRACE_INSTALL_LIBDIR / "libretro";
  const fs::path infos = prefix / "share/libretro/info";
  ASSERT_TRUE(fs::is_regular_file(cores / "retrace_libretro.so"));
  const std::string info = testing::ReadWholeFile(infos / "retrace_libretro.info");
  for (const char* line : {"display_name = \"retrace\"", "corename = \"retrace\"", "license = \"GPL-2.0-or-later\"",
                           "supports_no_game = \"true\"", "savestate = \"true\"", "core_options = \"true\""}) {
    EXPECT_NE(info.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  const ScratchDir scratch("retrace-retroarch");
  RetroArch retroarch(display, scratch, "1999-06-01", Pace::Unthrottled, {"--max-frames=10"}, "retrace",
                      "libretro_directory = \"" + cores.string() + "\"\nlibretro_info_path = \"" + infos.string() +
                          "\"\ncore_info_cache_enable = \"false\"\n");
  ASSERT_TRUE(retroarch.started());
  ASSERT_TRUE(retroarch.Wait(60s)) << retroarch.log();
  EXPECT_EQ(retroarch.exit_code(), 0) << retroarch.log();
  EXPECT_NE(retroarch.log().find("Loading dynamic libretro core from: \"" + (cores / "retrace_libretro.so").string()),
            std::string::npos)
      << retroarch.log();
  EXPECT_TRUE(retroarch.AllEnded());
}

}  // namespace
}  // namespace retrace::e2e
