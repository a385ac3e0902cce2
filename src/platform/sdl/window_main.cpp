// SPDX-License-Identifier: GPL-2.0-or-later
// retrace: the show in a desktop window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/parent_console.h"
#include "platform/sdl/window_program.h"

namespace {

constexpr const char* kHelp =
    "usage: retrace [--help | --version]\n"
    "Plays the retrace demo in a window: nine scenes in about 44 seconds, with its music.\n"
    "Keys: ESC ends the show; F12 held skips through the scenes (held for about 3 seconds, to the\n"
    "end); Alt+Enter switches between the window and the full screen.\n"
    "retrace-record records the show as pictures and sound instead.\n";

}  // namespace

// The show takes no command line: every argument is ignored, but for the two that every desktop
// program answers.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      retrace::ReachParentConsole();
      if (arg == "--help") {
        std::fputs(kHelp, stdout);
      } else {
        std::puts("retrace " RETRACE_VERSION);
      }
      // An answer that could not be written (a full disk, a closed pipe) is a failure.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "retrace: cannot write standard output: %s\n", std::strerror(errno));
        return 1;
      }
      return 0;
    }
  }
  // Before any thread: Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end the show through its own way out.
  retrace::HoldWindowEndingSignals();
  return retrace::RunInWindow();
}
