// SIGINT, SIGTERM and SIGHUP end a recording early without cutting its outputs short: they are
// caught, and the recording ends at the next refresh through the show's own way out, so every
// output is finished whole and put in place before the program exits.
#pragma once

#include <atomic>

namespace retrace {

// Catches the ending signals from now on (a handler that only notes the signal). A signal held
// meanwhile, as while the music's temporary file exists, is caught once it is let through.
void CatchEndingSignals();

// The first ending signal caught, 0 while none was.
const std::atomic<int>& CaughtEndingSignal();

}  // namespace retrace
