// SPDX-License-Identifier: GPL-2.0-or-later
// The program in a desktop window: what `retrace` runs.
#pragma once

#include "platform/sdl/sdl_backend.h"

namespace retrace {

// The first thing `main` does, before any thread: the ending signals (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM) end the show through its restore steps, as closing the window does. One that comes
// while the window is still being opened, and finds it not open a moment and a half later (a display
// that does not answer), ends the program with one line on stderr, as the signal itself would.
void HoldWindowEndingSignals();

// Opens the window (or prints one line on stderr and returns 1 when there is no display), plays the
// show on a thread of its own while this thread runs the window, and returns the show's exit code.
// A window destroyed by another client ends the show as the ending signals do. A display lost
// during the show ends it the same way, and then the program, from the show's thread, with one line
// on stderr and exit code 1 (it does not return then). Once the show is over, a window that does not
// let go within a second (its thread stuck in the display's libraries) is left behind: the
// program ends with the show's exit code all the same (it does not return then either).
int RunInWindow(RefreshObserver* observer = nullptr);

}  // namespace retrace
