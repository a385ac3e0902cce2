// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows form of the window's display watch (platform/sdl/x11_watch.h). There is no X
// connection to lose and no other client can destroy the window, so what is watched is the
// session: when the user logs off or Windows shuts down, the window gets WM_ENDSESSION, and the
// process is ended once that message has been answered. The show is asked to quit through its own
// way out (music stopped, temporary file removed), and the answer waits for it to be over, for at
// most a few seconds (Windows waits no longer). WM_CLOSE needs nothing here: SDL makes it the
// window's close, which ends the show as on Linux.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/x11_watch.h"

namespace retrace::x11_watch {

namespace {

constexpr DWORD kSessionEndWaitMs = 4000;

WNDPROC g_sdl_procedure = nullptr;
HANDLE g_show_over = nullptr;  // set once the show's thread is done with the show

LRESULT CALLBACK SessionProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION && w != FALSE) {
    SdlBackend::RequestQuit();
    if (g_show_over != nullptr) WaitForSingleObject(g_show_over, kSessionEndWaitMs);
    return 0;
  }
  return CallWindowProcW(g_sdl_procedure, window, message, w, l);
}

}  // namespace

void Guard() {}

int WatchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return -1;
  g_show_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_sdl_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      info.info.win.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SessionProcedure)));
  return -1;
}

// Windows shows a window when asked; nothing waits for a window manager.
void ShowWindow(SDL_Window* window) { SDL_ShowWindow(window); }

void StopWaitingForMap() {}

void HoldOnLoss() {}

bool Lost() { return false; }

void ShowOver() {
  if (g_show_over != nullptr) SetEvent(g_show_over);
}

bool WindowDestroyed() { return false; }

void Notice(const SDL_Event& /*event*/) {}

// A window that loses the keyboard is told so (SDL_WINDOWEVENT_FOCUS_LOST), which releases the keys.
bool KeyboardTaken(const SDL_Event& /*event*/) { return false; }

void Withdraw() {}

void Settle() {}

}  // namespace retrace::x11_watch
