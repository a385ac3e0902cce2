// retrace: the show in a desktop window.
#include "platform/ending_signals.h"
#include "platform/sdl/window_program.h"

// The show takes no command line and reads none.
int main() {
  // Before any thread: Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end the show through its own way out.
  retrace::HoldEndingSignals([](int) { retrace::SdlBackend::RequestQuit(); });
  return retrace::RunInWindow();
}
