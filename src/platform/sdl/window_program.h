// The program in a desktop window: what `retrace` runs.
#pragma once

#include "platform/sdl/sdl_backend.h"

namespace retrace {

// Opens the window (or prints one line on stderr and returns 1 when there is no display), plays the
// show on a thread of its own while this thread runs the window, and returns the show's exit code.
// SIGINT and SIGTERM end the show through its restore steps, as closing the window does, and so does
// a window destroyed by another client. A display lost during the show ends it the same way, and
// then the program, from the show's thread, with one line on stderr and exit code 1 (it does not
// return then).
int RunInWindow(RefreshObserver* observer = nullptr);

}  // namespace retrace
