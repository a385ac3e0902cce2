// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/pc.h"

namespace retrace {

// How one run of the program ended.
struct ProgramEnd {
  int exit_code = 0;
  // Why the music did not play although the machine had an output for it (the module file could
  // not be made, the library could not load or start it), in one line; empty when it played, and
  // when there was no output at all.
  std::string music_failure;
};

// One run of the program on `backend`: a fresh show state, the PC powered on, the show, and the
// record of the refresh in progress at exit.
ProgramEnd RunProgram(Backend& backend);

}  // namespace retrace
