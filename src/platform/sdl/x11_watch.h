// SPDX-License-Identifier: GPL-2.0-or-later
// The window's X connection, watched where SDL leaves Xlib's defaults in place. Xlib answers a lost
// server, and an error about a window that another client destroyed, by printing and calling exit()
// from whichever thread noticed: that skips the show's own way out, and two threads in Xlib's exit at
// once can crash. Here a destroyed window becomes a flag the window's thread acts on, and a lost
// server ends the show through its restore steps, then the program with one line and exit code 1.
//
// A thread that found the server gone is not returned to the libraries it was in: they would go on
// with answers that never came (SDL and Mesa's GLX both crash on them). The window's thread is held
// where it noticed, and the show's thread, once the show has finished, ends the program.
#pragma once

#include <SDL.h>

namespace retrace::x11_watch {

// How a lost display is reported on standard error, after "retrace: ".
inline constexpr char kLostMessage[] = "lost the connection to the display";

// Main thread, before SDL opens the display. Until HoldOnLoss, a lost server (also as a crash of a
// library on the replies that never came, while the local server no longer takes connections) ends
// the program with that one line and exit code 1: nothing has started that needs its own way out.
void Guard();

// Main thread (the window's), once the window is made for good and before it is shown: from the
// moment it can be seen, another client may destroy it, and what is drawn into it then must find
// the complaint answered here rather than by Xlib's default handler. Returns the X connection's
// descriptor, to wait on for its events, or -1 when the window is not on an X server (nothing is
// watched then).
int WatchWindow(SDL_Window* window);

// Main thread, once WatchWindow has: shows the window (SDL_ShowWindow), which waits for the server to
// say it is mapped. A window manager that is just starting can lose the request to map it, and
// the window then never appears while SDL waits for good: the request is made again every half
// second while the wait lasts. StopWaitingForMap ends the wait (the window may not be mapped then).
void ShowWindow(SDL_Window* window);

// Any thread: a ShowWindow under way returns now; one that begins later returns at once.
void StopWaitingForMap();

// Main thread, as the show starts: from then on a lost server holds this thread and raises Lost().
void HoldOnLoss();

// Any thread: the server is gone and the window's thread is held; the show is to end.
bool Lost();

// Show thread, once the show has finished: with the display lost, prints the line and ends the
// program with exit code 1. Otherwise returns, and a server lost from now on (while the window is
// taken down) ends the program at once, the show having nothing more to do.
void ShowOver();

// Any thread: another client destroyed the window (as the server told, or an error about it showed).
bool WindowDestroyed();

// Window thread: an SDL_SYSWMEVENT (WatchWindow enables them) that reports the window's destruction
// raises WindowDestroyed(); any other event is ignored.
void Notice(const SDL_Event& event);

// Window thread: whether `event` (an SDL_SYSWMEVENT) says that another client took the keyboard from
// the window (a grab: a screen locker, a window manager's switcher). SDL then leaves the keys held
// as they were, and learns of their release only once the grab is over.
bool KeyboardTaken(const SDL_Event& event);

// Main thread, before SDL destroys the window: takes it off the screen at once. SDL leaves fullscreen
// before it destroys a window, and for a window on the screen it then waits a tenth of a second for
// a window manager to act, which with none never comes.
void Withdraw();

// Main thread, once the window is gone and before SDL closes the display: waits for the server's
// answer to everything asked so far, so that its complaints about a window another client destroyed
// come here, not to Xlib's default handler (which prints them and exits), put back by SDL as it
// closes the display.
void Settle();

}  // namespace retrace::x11_watch
