#include "platform/sdl/window_program.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "control/program.h"

namespace retrace {

namespace {

void OnQuitSignal(int) { SdlBackend::RequestQuit(); }

void CatchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int RunInWindow(RefreshObserver* observer) {
  CatchQuitSignals();
  SdlBackend backend;
  std::string error;
  if (!backend.Open(error)) {
    std::fprintf(stderr, "retrace: %s\n", error.c_str());
    return 1;
  }
  backend.set_observer(observer);
  int code = 0;
  std::thread show([&backend, &code] {
    code = RunProgram(backend);
    backend.ShowEnded();
  });
  backend.RunWindow();
  show.join();
  return code;
}

}  // namespace retrace
