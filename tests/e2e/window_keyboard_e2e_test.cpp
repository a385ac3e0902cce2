// SPDX-License-Identifier: GPL-2.0-or-later
// The window losing the keyboard while a key is held: the show is told of the key's release then,
// as if it had been let go, rather than going on with the key held (F12 held skips the show to its
// end) until the window has the keyboard again.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e/window_run.h"

// Last: Xlib's macros (None, Bool, True, False) would clash with the headers above.
#include <X11/Xlib.h>

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The keyboard taken by a client of the test's, as a screen locker or a window manager's window
// switcher takes it: every key event goes to it until it lets go.
class KeyboardGrab {
 public:
  explicit KeyboardGrab(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    grabbed_ = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                             CurrentTime) == GrabSuccess;
    XSync(display_, False);
  }
  ~KeyboardGrab() {
    if (display_ == nullptr) return;
    XUngrabKeyboard(display_, CurrentTime);
    XCloseDisplay(display_);
  }
  KeyboardGrab(const KeyboardGrab&) = delete;
  KeyboardGrab& operator=(const KeyboardGrab&) = delete;
  bool ok() const { return grabbed_; }

 private:
  Display* display_;
  bool grabbed_ = false;
};

TEST(KeyboardTaken, AKeyHeldAsAnotherClientTakesTheKeyboardIsReleasedForTheShow) {
  WindowRun run;
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log)));
  ASSERT_TRUE(run.display.Focus(run.window));
  run.SleepUntilRefresh(140);
  ASSERT_TRUE(run.display.KeyDown("F12"));
  std::this_thread::sleep_for(300ms);
  std::int64_t taken_at = 0, given_back_at = 0;
  {
    const KeyboardGrab grab(run.display.name());
    ASSERT_TRUE(grab.ok());
    taken_at = SteadyNanos();
    // Let go while the other client has the keyboard: the release goes to it.
    ASSERT_TRUE(run.display.KeyUp("F12"));
    std::this_thread::sleep_for(1500ms);
    given_back_at = SteadyNanos();
  }
  run.program->Signal(SIGTERM);
  ASSERT_TRUE(run.program->Wait(kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0);
  const auto rows = ReadProbeLog(log, nullptr);
  const auto has = [](const LogRow& row, const char* code) {
    return (" " + row.keys + " ").find(std::string(" ") + code + " ") != std::string::npos;
  };
  const auto pressed = std::find_if(rows.begin(), rows.end(), [&](const LogRow& row) { return has(row, "58"); });
  ASSERT_NE(pressed, rows.end()) << "F12 never reached the show";
  const auto released = std::find_if(pressed, rows.end(), [&](const LogRow& row) { return has(row, "d8"); });
  ASSERT_NE(released, rows.end()) << "F12's release never reached the show";
  EXPECT_GE(released->at_ns, taken_at);
  EXPECT_LT(released->at_ns, given_back_at) << "the show was told of F12's release only once the keyboard was back, "
                                            << (released->at_ns - given_back_at) / 1'000'000 << " ms later";
}

}  // namespace
}  // namespace retrace::e2e
