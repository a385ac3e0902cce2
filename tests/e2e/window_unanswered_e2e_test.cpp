// SPDX-License-Identifier: GPL-2.0-or-later
// The window program when its display does not answer: a window manager that takes the request to
// map the window and never maps it (as one just starting up can lose it), or an X server that
// another client has grabbed, so that the window's thread waits inside the display's libraries
// for as long as the grab lasts. An ending signal still ends the program within about two seconds,
// through the show's way out where the show has begun.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "e2e/window_run.h"

// Last: Xlib's macros (None, Bool, True, False) would clash with the headers above.
#include <X11/Xlib.h>

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

// What the window gives itself (a second and a half to open, a second to close once the show is
// over), and what a busy machine adds to it.
constexpr auto kEndBound = kSanitized ? 5s : 3s;

// A window manager of the test's own that takes every request to map a window and maps none of the
// first `lost` (all of them when `lost` is negative).
class MapRequestTaker {
 public:
  MapRequestTaker(const std::string& display_name, int lost) : lost_(lost) {
    display_ = XOpenDisplay(display_name.c_str());
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (display_ == nullptr || wake_ < 0) return;
    // Only one client may take them: this one, the screen having no window manager yet.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
    loop_ = std::thread([this] { Run(); });
  }
  ~MapRequestTaker() {
    if (loop_.joinable()) {
      const std::uint64_t one = 1;
      (void)!write(wake_, &one, sizeof one);
      loop_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  MapRequestTaker(const MapRequestTaker&) = delete;
  MapRequestTaker& operator=(const MapRequestTaker&) = delete;

  bool ok() const { return loop_.joinable(); }
  int requests() const { return requests_.load(); }
  bool WaitForRequest(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (requests() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return requests() > 0;
  }

 private:
  void Run() {
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapRequest) continue;
        const int seen = ++requests_;
        if (lost_ >= 0 && seen > lost_) XMapWindow(display_, event.xmaprequest.window);
        XFlush(display_);
      }
      pollfd waits[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) return;
    }
  }

  int lost_;
  Display* display_ = nullptr;
  int wake_ = -1;
  std::thread loop_;
  std::atomic<int> requests_{0};
};

// The X server grabbed by a client of the test's: no other client is answered until it goes.
class ServerGrab {
 public:
  explicit ServerGrab(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    XGrabServer(display_);
    XSync(display_, False);
  }
  ~ServerGrab() {
    if (display_ == nullptr) return;
    XUngrabServer(display_);
    XCloseDisplay(display_);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_;
};

// `program`, ended by SIGTERM: how long it took to end (nullopt if it did
// not end within kQuitTimeout).
std::optional<std::chrono::milliseconds> EndBySigterm(Child& program) {
  const auto sent = Clock::now();
  program.Signal(SIGTERM);
  if (!program.Wait(kQuitTimeout)) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
}

void ExpectTheShowsWayOut(const fs::path& log) {
  LogRow at_exit;
  ReadProbeLog(log, &at_exit);
  EXPECT_EQ(at_exit.scene, "shutdown");
  EXPECT_EQ(at_exit.mode, "text");
}

TEST(UnansweredMap, SigtermEndsTheShowThroughItsWayOut) {
  WindowRun run;
  ASSERT_TRUE(run.display.ok());
  MapRequestTaker manager(run.display.name(), -1);
  ASSERT_TRUE(manager.ok());
  const fs::path log = run.scratch / "window.tsv";
  EnvChanges env = run.display.Env();
  run.program.emplace(Probe(log), env, run.scratch.path(), fs::path(), run.scratch / "stderr.txt");
  ASSERT_TRUE(manager.WaitForRequest(kWindowTimeout)) << "the window was never asked to be mapped";
  // Long enough for the window to be asked again, to no avail.
  std::this_thread::sleep_for(1500ms);
  EXPECT_GE(manager.requests(), 2);
  const auto took = EndBySigterm(*run.program);
  ASSERT_TRUE(took.has_value()) << "still running long after SIGTERM";
  EXPECT_LT(*took, kEndBound);
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), "");
  ExpectTheShowsWayOut(log);
  std::printf("SIGTERM ended the program %lld ms after it was sent\n", static_cast<long long>(took->count()));
}

TEST(UnansweredMap, AWindowManagerThatLosesTheFirstRequestStillShowsTheWindow) {
  WindowRun run;
  ASSERT_TRUE(run.display.ok());
  MapRequestTaker manager(run.display.name(), 1);
  ASSERT_TRUE(manager.ok());
  ASSERT_TRUE(run.Start(Window()));
  EXPECT_GE(manager.requests(), 2);
  const auto took = EndBySigterm(*run.program);
  ASSERT_TRUE(took.has_value());
  EXPECT_EQ(run.program->exit_code(), 0);
}

TEST(GrabbedDisplay, SigtermDuringTheShowEndsItThroughItsWayOut) {
  WindowRun run;
  const OwnTemporaryPlaces places(run.scratch.path());
  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log), places.AddTo({})));
  run.SleepUntilRefresh(100);
  std::optional<std::chrono::milliseconds> took;
  {
    const ServerGrab grab(run.display.name());
    ASSERT_TRUE(grab.ok());
    // The window's thread is soon waiting on the server, whatever it was doing.
    std::this_thread::sleep_for(300ms);
    took = EndBySigterm(*run.program);
  }
  ASSERT_TRUE(took.has_value()) << "still running long after SIGTERM";
  EXPECT_LT(*took, kEndBound);
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), "retrace: the display did not answer while the window was closed\n");
  ExpectTheShowsWayOut(log);
  EXPECT_TRUE(places.LeftEmpty());
  std::printf("SIGTERM ended the program %lld ms after it was sent\n", static_cast<long long>(took->count()));
}

TEST(GrabbedDisplay, SigtermWhileTheWindowOpensEndsTheProgramAsTheSignalWould) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  const ScratchDir scratch;
  const OwnTemporaryPlaces places(scratch.path());
  const EnvChanges env = places.AddTo(display.Env());
  std::optional<std::chrono::milliseconds> took;
  std::optional<Child> program;
  {
    const ServerGrab grab(display.name());
    ASSERT_TRUE(grab.ok());
    program.emplace(Window(), env, scratch.path(), fs::path(), scratch / "stderr.txt");
    // Well into its start, where it waits for the server's first answer.
    std::this_thread::sleep_for(kSanitized ? 1500ms : 500ms);
    ASSERT_TRUE(program->running());
    took = EndBySigterm(*program);
  }
  ASSERT_TRUE(took.has_value()) << "still running long after SIGTERM";
  EXPECT_LT(*took, kEndBound);
  EXPECT_EQ(program->exit_code(), -SIGTERM);
  EXPECT_EQ(ReadWholeFile(scratch / "stderr.txt"), "retrace: the display did not answer while the window was opened\n");
  EXPECT_TRUE(places.LeftEmpty());
}

}  // namespace
}  // namespace retrace::e2e
