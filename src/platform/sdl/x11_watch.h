// The window's X connection, watched where SDL leaves Xlib's defaults in place. Xlib answers a lost
// server, and an error about a window that another client destroyed, by printing and calling exit()
// from whichever thread noticed: that skips the show's own way out, and two threads in Xlib's exit at
// once can crash. Here both become flags that the window's thread reads and acts on.
#pragma once

#include <SDL.h>

namespace retrace::x11_watch {

// How a lost display is reported on standard error, after "retrace: ".
inline constexpr char kLostMessage[] = "lost the connection to the display";

// While it lives (SDL opening the display and making the window), a server lost ends the program
// with that one line and exit code 1: nothing has started yet that needs its own way out. That holds
// also where a library crashes on the replies that never came (Mesa's GLX does): a fault while the
// local server no longer takes connections is taken for the lost display.
class OpeningGuard {
 public:
  OpeningGuard();
  ~OpeningGuard();
  OpeningGuard(const OpeningGuard&) = delete;
  OpeningGuard& operator=(const OpeningGuard&) = delete;
};

// Once the window is ready. From then on a lost server only raises Lost(), and Xlib carries on with
// every further request failing at once. Returns the X connection's descriptor, to wait on for its
// events, or -1 when the window is not on an X server (nothing is watched then).
int Watch(SDL_Window* window);

// Any thread.
bool Lost();
// Whether another client destroyed the window (as the server told, or an error about it showed).
bool WindowDestroyed();

// Main thread, before SDL destroys the window: takes it off the screen at once. SDL leaves fullscreen
// before it destroys a window, and for a window on the screen it then waits a tenth of a second for
// a window manager to act, which with none never comes.
void Withdraw();

// Main thread, once the window is gone and before SDL closes the display: waits for the server's
// answer to everything asked so far, so that its complaints about a window another client destroyed
// come here, not to Xlib's default handler (which prints them and exits), put back by SDL as it
// closes the display.
void Settle();

// Window thread: an SDL_SYSWMEVENT (Watch enables them) that reports the window's destruction
// raises WindowDestroyed(); any other event is ignored.
void Notice(const SDL_Event& event);

}  // namespace retrace::x11_watch
