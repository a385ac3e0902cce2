// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/x11_watch.h"

// Xlib's headers define None, Bool, Status, True and False as macros: they stay in this file.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace retrace::x11_watch {

namespace {

// Who ends the program if the server goes: while opening, the one thread there is; while the show
// runs, the show's thread once it has finished (the window's thread is held); after that, whichever
// thread notices.
enum class Phase { Opening, ShowRunning, Lost, ShowOver };
std::atomic<Phase> g_phase{Phase::Opening};
std::atomic<pid_t> g_window_thread{0};
std::atomic<bool> g_destroyed{false};
std::atomic<unsigned long> g_window{0};
Display* g_display = nullptr;
// Set and read on the window's thread only (the one thread that talks to the server).
XErrorHandler g_previous_handler = nullptr;

// Where a local server listens (Xlib tries the abstract name first, then the file), and which
// process it is, for a fault to ask whether that server is still there (another may have taken its
// display number since).
struct ServerSocket {
  sockaddr_un address{};
  socklen_t length = 0;
};
ServerSocket g_server_sockets[2];
pid_t g_server_process = 0;
struct sigaction g_saved_segv {};
struct sigaction g_saved_bus {};

// How long the window may take to be mapped before it is asked for again.
constexpr std::chrono::milliseconds kMapPatience{500};

// SDL_ShowWindow's wait for the window to be mapped, seen from the thread that helps it along.
struct MapWait {
  std::mutex mutex;
  std::condition_variable changed;
  bool showing = false;     // guarded by mutex: SDL_ShowWindow is under way
  bool stop_asked = false;  // guarded by mutex: the wait is to end now
};

// Never destroyed: StopWaitingForMap may be called from the signals' thread as the process exits.
MapWait& TheMapWait() {
  static MapWait* const wait = new MapWait;
  return *wait;
}

// Async-signal-safe, as everything below that a handler calls.
[[noreturn]] void ExitLost() {
  const char prefix[] = "retrace: ";
  (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
  (void)!write(STDERR_FILENO, kLostMessage, sizeof kLostMessage - 1);
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(1);
}

// The window's thread found the server gone, inside the display's libraries.
void OnLoss() {
  Phase phase = Phase::ShowRunning;
  if (gettid() == g_window_thread.load() && g_phase.compare_exchange_strong(phase, Phase::Lost)) {
    // Held here for good; the show ends through its restore steps and then ends the program.
    for (;;) pause();
  }
  // Opening (one thread, nothing started), the show over, or some other thread: nothing to wait for.
  ExitLost();
}

// The process listening on `s`, or 0.
pid_t Listener(const ServerSocket& s) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  pid_t process = 0;
  if (connect(probe, reinterpret_cast<const sockaddr*>(&s.address), s.length) == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) process = peer.pid;
  }
  close(probe);
  return process;
}

// The sockets of a display named ":N" or ":N.S" (or "unix:N"), the form a local server has; false
// for any other.
bool FindLocalServer(const char* name) {
  if (name == nullptr) return false;
  if (std::strncmp(name, "unix:", 5) == 0) name += 4;
  if (name[0] != ':' || name[1] < '0' || name[1] > '9') return false;
  char* end = nullptr;
  const unsigned long number = std::strtoul(name + 1, &end, 10);
  if (*end != '\0' && *end != '.') return false;
  char path[64];
  const int length = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%lu", number);
  for (int abstract = 0; abstract < 2; ++abstract) {
    ServerSocket& s = g_server_sockets[abstract];
    s.address.sun_family = AF_UNIX;
    std::memcpy(s.address.sun_path + abstract, path, static_cast<std::size_t>(length));
    s.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + length);
  }
  return true;
}

// Whether the server the program connected to no longer listens where it did.
bool ServerGone() {
  if (g_server_process == 0) return false;
  for (const ServerSocket& s : g_server_sockets) {
    if (Listener(s) == g_server_process) return false;
  }
  return true;
}

// A library that talks to the server without Xlib (Mesa's GLX does, through XCB) may crash on the
// replies that never came before Xlib has noticed anything.
void OnFault(int signal_number) {
  // A dying server closes the connections to it a moment before its listening sockets: it is given a
  // tenth of a second to be seen gone.
  for (int tries = 0; tries < 50; ++tries) {
    if (ServerGone()) OnLoss();
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  // Not the display's doing: the fault takes its course once this returns and it happens again.
  sigaction(signal_number, signal_number == SIGSEGV ? &g_saved_segv : &g_saved_bus, nullptr);
}

// Xlib calls this on the thread whose request found the connection gone; it does not return.
int OnIoError(Display*) {
  OnLoss();
  return 0;
}

int OnError(Display* display, XErrorEvent* error) {
  // The focus asked for a window that is not viewable (SDL asks for it as the window is shown, where
  // no window manager has said it gives the focus; the window may not be mapped yet, or ever, see
  // ShowWindow): the focus stays where it was, which is no reason to end the program.
  if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
  const unsigned long window = g_window.load();
  // A window that no longer exists is what BadWindow and BadDrawable say; once that is known, every
  // further complaint about it (the requests still on their way, its own destruction) says the same.
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || g_destroyed.load())) {
    g_destroyed.store(true);
    return 0;
  }
  return g_previous_handler(display, error);
}

}  // namespace

void Guard() {
  // Two threads talk to the server at once while the window is being shown (ShowWindow).
  XInitThreads();
  XSetIOErrorHandler(OnIoError);
  if (FindLocalServer(std::getenv("DISPLAY"))) {
    for (const ServerSocket& s : g_server_sockets) {
      g_server_process = Listener(s);
      if (g_server_process != 0) break;
    }
  }
  struct sigaction action {};
  action.sa_handler = OnFault;
  // On the alternate stack where there is one (the sanitizers make one), so that an overflowed stack
  // still reaches the fault's own handling.
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_saved_segv);
  sigaction(SIGBUS, &action, &g_saved_bus);
}

int WatchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* display = info.info.x11.display;
  g_display = display;
  g_window.store(info.info.x11.window);
  // SDL put its own handler in place when it opened the display; what is not about the window goes
  // on to it, as before.
  g_previous_handler = XSetErrorHandler(OnError);
  // The server's own word that the window was destroyed comes as a DestroyNotify, which SDL passes
  // on only as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return ConnectionNumber(display);
}

void ShowWindow(SDL_Window* window) {
  // A connection of its own: SDL's is busy in the wait. Not on an X server, SDL's wait is its own.
  Display* helper = g_display != nullptr ? XOpenDisplay(DisplayString(g_display)) : nullptr;
  if (helper == nullptr) {
    SDL_ShowWindow(window);
    return;
  }
  const Window id = g_window.load();
  MapWait& wait = TheMapWait();
  {
    std::lock_guard<std::mutex> lock(wait.mutex);
    wait.showing = true;
  }
  std::thread helping([helper, id, &wait] {
    std::unique_lock<std::mutex> lock(wait.mutex);
    while (wait.showing) {
      const bool stop = wait.changed.wait_for(lock, kMapPatience, [&wait] { return !wait.showing || wait.stop_asked; });
      if (!wait.showing) break;
      // Never while holding the lock: the server may take its time, and StopWaitingForMap must not.
      lock.unlock();
      if (stop) {
        // The event SDL waits for, sent by us: the wait ends, mapped or not.
        XEvent mapped{};
        mapped.xmap.type = MapNotify;
        mapped.xmap.event = id;
        mapped.xmap.window = id;
        XSendEvent(helper, id, False, StructureNotifyMask, &mapped);
      } else {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(helper, id, &attributes) != 0 && attributes.map_state == IsUnmapped) {
          XMapRaised(helper, id);
        }
      }
      XFlush(helper);
      lock.lock();
      if (stop) wait.changed.wait(lock, [&wait] { return !wait.showing; });
    }
  });
  SDL_ShowWindow(window);
  {
    std::lock_guard<std::mutex> lock(wait.mutex);
    wait.showing = false;
  }
  wait.changed.notify_all();
  helping.join();
  XCloseDisplay(helper);
}

void StopWaitingForMap() {
  MapWait& wait = TheMapWait();
  {
    std::lock_guard<std::mutex> lock(wait.mutex);
    wait.stop_asked = true;
  }
  wait.changed.notify_all();
}

void HoldOnLoss() {
  g_window_thread.store(gettid());
  Phase phase = Phase::Opening;
  g_phase.compare_exchange_strong(phase, Phase::ShowRunning);
}

void Withdraw() {
  if (g_display == nullptr) return;
  XUnmapWindow(g_display, g_window.load());
  XSync(g_display, False);
}

void Settle() {
  if (g_display != nullptr) XSync(g_display, False);
}

bool Lost() { return g_phase.load() == Phase::Lost; }

void ShowOver() {
  // Not stdio: the held thread may have been in the middle of it.
  if (g_phase.exchange(Phase::ShowOver) == Phase::Lost) ExitLost();
}

bool WindowDestroyed() { return g_destroyed.load(); }

namespace {

const XEvent* XEventOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return &event.syswm.msg->msg.x11.event;
}

}  // namespace

void Notice(const SDL_Event& event) {
  const XEvent* x = XEventOf(event);
  if (x != nullptr && x->type == DestroyNotify && x->xdestroywindow.window == g_window.load()) g_destroyed.store(true);
}

bool KeyboardTaken(const SDL_Event& event) {
  const XEvent* x = XEventOf(event);
  return x != nullptr && x->type == FocusOut && x->xfocus.window == g_window.load() && x->xfocus.mode == NotifyGrab;
}

}  // namespace retrace::x11_watch
