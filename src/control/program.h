#pragma once

#include "platform/pc.h"

namespace retrace {

// One run of the program on `backend`: a fresh show state, the PC powered on, the show, and the
// record of the refresh in progress at exit. Returns the exit code.
int RunProgram(Backend& backend);

}  // namespace retrace
