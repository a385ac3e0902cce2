#include "platform/sdl/window_program.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "control/program.h"
#include "platform/sdl/x11_watch.h"

namespace retrace {

namespace {

#if !defined(_WIN32)
void OnQuitSignal(int) { SdlBackend::RequestQuit(); }

void CatchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// A write to a display server that has gone would end the program with SIGPIPE; ignored, the write
// fails and the connection reports the loss, which the show ends for.
void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}
#else
// Windows has neither signals for these nor broken pipes that end a program: its console's events
// and the session's end come through the ending signals' and the window's own forms.
void CatchQuitSignals() {}
void IgnoreBrokenPipes() {}
#endif

}  // namespace

int RunInWindow(RefreshObserver* observer) {
  CatchQuitSignals();
  IgnoreBrokenPipes();
  int code = 0;
  {
    SdlBackend backend;
    std::string error;
    if (!backend.Open(error)) {
      std::fprintf(stderr, "retrace: %s\n", error.c_str());
      code = 1;
    } else {
      backend.set_observer(observer);
      std::thread show([&backend, &code] {
        // Told apart from the window's thread in top, perf and gdb.
        pthread_setname_np(pthread_self(), "show");
        code = RunProgram(backend);
        backend.ShowEnded();
        // With the display lost the window's thread is held and never comes back: this ends the
        // program, with one line and exit code 1.
        x11_watch::ShowOver();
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
  return code;
}

}  // namespace retrace
