// retrace: the show in a desktop window.
#include <csignal>
#include <cstdio>
#include <string>

#include "control/program.h"
#include "platform/sdl/sdl_backend.h"

namespace {

void OnSignal(int) { retrace::SdlBackend::RequestQuit(); }

}  // namespace

// The show takes no command line and reads none.
int main() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  retrace::SdlBackend backend;
  std::string error;
  if (!backend.Open(error)) {
    std::fprintf(stderr, "retrace: %s\n", error.c_str());
    return 1;
  }
  return retrace::RunProgram(backend);
}
