// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/window_program.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "control/program.h"
#include "platform/ending_signals.h"
#include "platform/sdl/x11_watch.h"

namespace retrace {

namespace {

using namespace std::chrono_literals;

// How long an ending signal waits for a window that is being opened. Opening takes a fraction of
// this; beyond it, the display is not answering.
constexpr auto kOpeningBound = 1500ms;
// How long the window's thread has to let go once the show is over; it takes a fraction of this.
// On Windows no display server can stop answering, and letting go is the system's own teardown
// (the sound device's above all), slower there but bounded all the same.
#if defined(_WIN32)
constexpr auto kLetGoBound = 5s;
#else
constexpr auto kLetGoBound = 1s;
#endif

enum class Stage { Opening, ShowRunning, Over };

// Where the program is, for the signals' thread and the watch on the window's letting go.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  Stage stage = Stage::Opening;  // guarded by mutex
};

// Never destroyed: the watch on the window's letting go may still be waiting as the process exits.
Progress& TheProgress() {
  static Progress* const progress = new Progress;
  return *progress;
}

void Reach(Stage stage) {
  Progress& progress = TheProgress();
  {
    std::lock_guard<std::mutex> lock(progress.mutex);
    progress.stage = stage;
  }
  progress.changed.notify_all();
}

// Whether the program is past `stage` within `bound`.
bool PassesWithin(Stage stage, std::chrono::milliseconds bound) {
  Progress& progress = TheProgress();
  std::unique_lock<std::mutex> lock(progress.mutex);
  return progress.changed.wait_for(lock, bound, [&progress, stage] { return progress.stage > stage; });
}

// Async-signal-safe and lock-free: the thread that stalls may hold stdio's locks.
void Say(const char* line) {
  (void)!write(STDERR_FILENO, line, static_cast<unsigned>(std::char_traits<char>::length(line)));
}

void OnEndingSignal(int signal_number) {
  SdlBackend::RequestQuit();
  // Once the show runs, its thread takes the request at its next refresh (and ends the program
  // even if the window's thread is stuck). Until then, the window's thread is opening the window.
  if (PassesWithin(Stage::Opening, kOpeningBound)) return;
  // The show has not begun, so there is nothing of it to restore.
  Say("retrace: the display did not answer while the window was opened\n");
  EndByEndingSignal(signal_number);
}

// Show thread, once the show's way out is done: the window's thread is to let go now, and the
// program ends with `code` whether it does or not.
void EndWithinLetGo(int code) {
  std::thread([code] {
    if (PassesWithin(Stage::ShowRunning, kLetGoBound)) return;
    Say("retrace: the display did not answer while the window was closed\n");
    _exit(code);
  }).detach();
}

#if !defined(_WIN32)
// A write to a display server that has gone would end the program with SIGPIPE; ignored, the write
// fails and the connection reports the loss, which the show ends for.
void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}
#else
// Windows has no broken pipes that end a program.
void IgnoreBrokenPipes() {}
#endif

}  // namespace

void HoldWindowEndingSignals() { HoldEndingSignals(OnEndingSignal); }

int RunInWindow(RefreshObserver* observer) {
  IgnoreBrokenPipes();
  int code = 0;
  {
    SdlBackend backend;
    if (!backend.Open()) {
      std::fprintf(stderr, "retrace: %s\n", backend.failure().c_str());
      code = 1;
    } else {
      backend.SetObserver(observer);
      Reach(Stage::ShowRunning);
      std::thread show([&backend, &code] {
        // Told apart from the window's thread in top, perf and gdb.
        pthread_setname_np(pthread_self(), "show");
        code = RunProgram(backend).exit_code;
        backend.ShowEnded();
        // With the display lost the window's thread is held and never comes back: this ends the
        // program, with one line and exit code 1.
        x11_watch::ShowOver();
        EndWithinLetGo(code);
        // What SDL keeps for this thread (the music's audio calls run here) goes with it.
        SDL_TLSCleanup();
      });
      backend.RunWindow();
      show.join();
    }
  }
  // Whatever SDL still holds (the music's audio subsystem, its desktop-bus link) is let go, so
  // that the program leaves nothing behind.
  SDL_Quit();
  Reach(Stage::Over);
  return code;
}

}  // namespace retrace
