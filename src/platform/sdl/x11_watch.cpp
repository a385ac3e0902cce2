#include "platform/sdl/x11_watch.h"

// Xlib's headers define None, Bool, Status, True and False as macros: they stay in this file.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace retrace::x11_watch {

namespace {

std::atomic<bool> g_watching{false};
std::atomic<bool> g_lost{false};
std::atomic<bool> g_destroyed{false};
std::atomic<unsigned long> g_window{0};
Display* g_display = nullptr;
// Set before the show's thread starts, read on the window's thread only.
XErrorHandler g_previous_handler = nullptr;

// Where a local server listens (Xlib tries the abstract name first, then the file), for a fault
// while opening to ask whether the server is still there.
struct ServerSocket {
  sockaddr_un address{};
  socklen_t length = 0;
};
ServerSocket g_server_sockets[2];
bool g_server_known = false;
struct sigaction g_saved_segv {};
struct sigaction g_saved_bus {};

void ExitLost() {
  // write(), not stdio: this may run in a signal handler.
  const char prefix[] = "retrace: ";
  (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
  (void)!write(STDERR_FILENO, kLostMessage, sizeof kLostMessage - 1);
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(1);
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

// Whether neither of the local server's sockets takes a connection any more. Async-signal-safe.
bool ServerGone() {
  if (!g_server_known) return false;
  for (const ServerSocket& s : g_server_sockets) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool taken = connect(probe, reinterpret_cast<const sockaddr*>(&s.address), s.length) == 0;
    const bool absent = !taken && (errno == ECONNREFUSED || errno == ENOENT);
    close(probe);
    if (!absent) return false;
  }
  return true;
}

void OnOpeningFault(int signal_number) {
  if (ServerGone()) ExitLost();
  // Not the display's doing: the fault takes its course once this returns and it happens again.
  sigaction(signal_number, signal_number == SIGSEGV ? &g_saved_segv : &g_saved_bus, nullptr);
}

// Xlib calls this on the thread whose request found the connection gone; if it returns, Xlib calls
// the display's exit handler next.
int OnIoError(Display*) {
  // Still opening the window, on the one thread there is: nothing to stop or remove, and the
  // libraries in the middle of setting up are better not returned to.
  if (!g_watching.load()) ExitLost();
  g_lost.store(true);
  return 0;
}

// In place of Xlib's exit(): the show ends through its own way out, told by Lost().
void OnIoErrorExit(Display*, void*) { g_lost.store(true); }

int OnError(Display* display, XErrorEvent* error) {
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

OpeningGuard::OpeningGuard() {
  XSetIOErrorHandler(OnIoError);
  g_server_known = FindLocalServer(std::getenv("DISPLAY"));
  struct sigaction action {};
  action.sa_handler = OnOpeningFault;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_saved_segv);
  sigaction(SIGBUS, &action, &g_saved_bus);
}

OpeningGuard::~OpeningGuard() {
  sigaction(SIGSEGV, &g_saved_segv, nullptr);
  sigaction(SIGBUS, &g_saved_bus, nullptr);
}

int Watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* display = info.info.x11.display;
  g_display = display;
  g_window.store(info.info.x11.window);
  // SDL put its own handler in place when it opened the display; what is not about the window goes
  // on to it, as before.
  g_previous_handler = XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
  // The server's own word that the window was destroyed comes as a DestroyNotify, which SDL passes
  // on only as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  g_watching.store(true);
  return ConnectionNumber(display);
}

void Withdraw() {
  if (g_display == nullptr || g_lost.load()) return;
  XUnmapWindow(g_display, g_window.load());
  XSync(g_display, False);
}

void Settle() {
  if (g_display != nullptr && !g_lost.load()) XSync(g_display, False);
}

bool Lost() { return g_lost.load(); }

bool WindowDestroyed() { return g_destroyed.load(); }

void Notice(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == g_window.load()) g_destroyed.store(true);
}

}  // namespace retrace::x11_watch
