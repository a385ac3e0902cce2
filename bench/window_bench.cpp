// SPDX-License-Identifier: GPL-2.0-or-later
// The whole show in a real window, in real time, measured from outside as a user's desktop meets it
// and from inside as the show's clock keeps it. Needs a display (bench/in-xvfb gives it one).
//
//   retrace_window_bench [--fullscreen]
//
// It starts itself again as a child (`--child`) that plays the show through the same code as
// `retrace` (RunInWindow) with an observer of its refreshes, and watches that child: its processor
// time and peak memory (wait4's rusage), its threads halfway through the show (/proc), how long after
// the exec its window is mapped and first shows something other than black (the window's pixels,
// read from the X server every 2 ms). With --fullscreen it presses Alt+Enter (xdotool) once the
// first picture is there, as a user does, on a desktop with a window manager. The child reports
// missed refreshes and the clock's jitter.
//
// The sound: SDL_AUDIODRIVER as given, else "dummy" (the music is mixed, as with a sound card,
// but goes nowhere), so that the figures do not depend on the machine's sound server.
// Before Xlib, whose None macro would clash with the show's enumerators.
#include "bench_clock.h"
#include "platform/sdl/window_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr double kRefreshNanos = 1e9 / 70.0;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Processor time so far of every thread of the process, by thread name.
std::map<std::string, double> ThreadCpuSeconds() {
  std::map<std::string, double> out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    out[line.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
  }
  return out;
}

double WallSeconds() { return retrace::bench::ClockSeconds(CLOCK_MONOTONIC); }

// Records on the show's thread and the window's; sized for the show and a long hidden part, so that
// recording never allocates while the show runs.
class Timing final : public retrace::RefreshObserver {
 public:
  Timing() {
    begins_.reserve(1 << 20);
    lateness_.reserve(1 << 20);
    presents_.reserve(1 << 20);
  }
  void RefreshBegun(std::uint32_t ended, std::uint32_t begun, std::int64_t nanos, const retrace::Pc&,
                    const std::vector<std::uint8_t>&) override {
    if (begins_.size() == begins_.capacity()) return;
    missed_ += begun - ended - 1;
    begins_.push_back(nanos);
    lateness_.push_back(nanos - static_cast<std::int64_t>(static_cast<double>(begun) * kRefreshNanos));
  }
  void ShowFinished(const retrace::Pc&) override {
    show_thread_cpu_ = CpuSeconds(RUSAGE_THREAD);
    threads_ = ThreadCpuSeconds();
  }
  void Presented(std::int64_t nanos) override {
    if (presents_.size() < presents_.capacity()) presents_.push_back(nanos);
  }

  std::vector<std::int64_t> begins_;
  std::vector<std::int64_t> lateness_;
  std::vector<std::int64_t> presents_;
  std::uint64_t missed_ = 0;
  double show_thread_cpu_ = 0;
  std::map<std::string, double> threads_;
};

// p-th percentile of `values`, in milliseconds.
double PercentileMs(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[at] / 1e6;
}

std::vector<double> IntervalErrors(const std::vector<std::int64_t>& times, double period) {
  std::vector<double> errors;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double interval = static_cast<double>(times[i] - times[i - 1]);
    errors.push_back(interval > period ? interval - period : period - interval);
  }
  return errors;
}

std::vector<double> Intervals(const std::vector<std::int64_t>& times) {
  std::vector<double> out;
  for (std::size_t i = 1; i < times.size(); ++i) out.push_back(static_cast<double>(times[i] - times[i - 1]));
  return out;
}

}  // namespace

namespace {

// --- The child: the show, with its refreshes observed ---------------------------------------------

int RunChild() {
  // Before any thread, as the program's own main: Ctrl+C ends the show through its way out.
  retrace::HoldWindowEndingSignals();
  static Timing timing;
  const double wall_start = WallSeconds();
  const double cpu_start = CpuSeconds(RUSAGE_SELF);
  const int code = retrace::RunInWindow(&timing);
  const double wall = WallSeconds() - wall_start;
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu_start;
  if (code != 0) return code;
  std::vector<double> lateness(timing.lateness_.begin(), timing.lateness_.end());
  const auto begin_errors = IntervalErrors(timing.begins_, kRefreshNanos);
  const auto present_intervals = Intervals(timing.presents_);
  std::printf("window show: %zu refreshes begun in %.2f s (%.2f per second)\n", timing.begins_.size(), wall,
              static_cast<double>(timing.begins_.size()) / wall);
  std::printf("refreshes missed: %llu\n", static_cast<unsigned long long>(timing.missed_));
  std::printf("refresh interval jitter |interval - 1/70 s|: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              PercentileMs(begin_errors, 50), PercentileMs(begin_errors, 99), PercentileMs(begin_errors, 100));
  std::printf("wake-up after the due time: p50 %.3f ms, p99 %.3f ms\n", PercentileMs(lateness, 50),
              PercentileMs(lateness, 99));
  std::printf("window presents: %zu, interval p50 %.3f ms, p99 %.3f ms\n", timing.presents_.size(),
              PercentileMs(present_intervals, 50), PercentileMs(present_intervals, 99));
  std::printf("show CPU, from the window's opening to its closing: %.2f s in %.2f s (%.1f %% of one core); show thread %.2f s\n",
              cpu, wall, 100.0 * cpu / wall, timing.show_thread_cpu_);
  std::printf("processor time by thread (\"show\" plays the show, the one named after the program runs the window):");
  for (const auto& [name, seconds] : timing.threads_) {
    if (seconds >= 0.01) std::printf(" %s %.2f s;", name.c_str(), seconds);
  }
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// --- The parent: the child watched from outside ----------------------------------------------------

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A window that goes away while it is looked at is no failure of the benchmark's.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<long> CardinalProperty(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    if (items == 1 && format == 32) value = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return value;
}

bool Viewable(Display* display, Window window, XWindowAttributes& attributes) {
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The window that process `pid` shows (SDL sets _NET_WM_PID; it also keeps windows of its own that
// are never mapped), found among the root's children and theirs (a window manager's frames); 0 if
// there is none yet.
Window FindWindowOf(Display* display, Window parent, Atom pid_atom, long pid, int depth) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (CardinalProperty(display, children[i], pid_atom) == pid && Viewable(display, children[i], attributes)) {
      found = children[i];
    }
    if (found == 0 && depth > 0) found = FindWindowOf(display, children[i], pid_atom, pid, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether any pixel of the window is other than black (or nearly: below 16 of 255).
bool ShowsSomething(Display* display, Window window, const XWindowAttributes& attributes) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                            static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < image->height && !lit; ++y) {
    for (int x = 0; x < image->width && !lit; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      lit = ((pixel >> 16) & 0xFF) >= 16 || ((pixel >> 8) & 0xFF) >= 16 || (pixel & 0xFF) >= 16;
    }
  }
  XDestroyImage(image);
  return lit;
}

bool WindowManagerRunning(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool present = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                          &type, &format, &items, &after, &data) == Success &&
                       items == 1;
  if (data != nullptr) XFree(data);
  return present;
}

int RunQuiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A value of /proc/PID/status in kB ("VmHWM", "VmRSS") or as a count ("Threads").
long StatusValue(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

// The threads of `pid`, by name with trailing digits dropped ("llvmpipe-" for llvmpipe-0..14).
std::map<std::string, int> ThreadNames(pid_t pid) {
  std::map<std::string, int> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    ++names[name];
  }
  return names;
}

int RunParent(bool fullscreen) {
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  XSetErrorHandler(IgnoreXError);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "retrace_window_bench: no X display (run it under bench/in-xvfb)\n");
    return 1;
  }
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  if (fullscreen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!WindowManagerRunning(display) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WindowManagerRunning(display)) {
      std::fprintf(stderr, "retrace_window_bench: --fullscreen wants a window manager (bench/in-xvfb --wm)\n");
      return 1;
    }
  }
  const char* render_driver = std::getenv("SDL_RENDER_DRIVER");
  std::printf("window bench: screen %dx%d%s, SDL_AUDIODRIVER=%s, SDL_RENDER_DRIVER=%s\n", screen_width, screen_height,
              fullscreen ? ", full screen (Alt+Enter) with a window manager" : "", std::getenv("SDL_AUDIODRIVER"),
              render_driver != nullptr ? render_driver : "(not set)");
  std::fflush(stdout);

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "retrace_window_bench: cannot start the show\n");
    return 1;
  }
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window window = 0;
  std::optional<double> mapped_at, picture_at, fullscreen_at;
  std::optional<double> threads_at;
  std::map<std::string, int> threads_mid_show;
  long threads_most = 0;
  constexpr double kMidShowSeconds = 22.0;
  int status = 0;
  rusage usage{};
  pid_t reaped = 0;
  while ((reaped = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    if (!picture_at) {
      if (window == 0) window = FindWindowOf(display, DefaultRootWindow(display), pid_atom, pid, 2);
      XWindowAttributes attributes{};
      if (window != 0 && Viewable(display, window, attributes)) {
        if (!mapped_at) mapped_at = Since(start);
        if (ShowsSomething(display, window, attributes)) picture_at = Since(start);
      }
      if (!picture_at) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (fullscreen) {
        char id[32];
        std::snprintf(id, sizeof id, "%lu", window);
        bool focused = false;
        for (int attempt = 0; attempt < 100 && !focused; ++attempt) {
          focused = RunQuiet({"xdotool", "windowfocus", "--sync", id}) == 0;
          if (!focused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!focused || RunQuiet({"xdotool", "key", "alt+Return"}) != 0) {
          std::fprintf(stderr, "retrace_window_bench: cannot press Alt+Enter (is xdotool installed?)\n");
        }
      }
    }
    if (fullscreen && !fullscreen_at) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width == screen_width &&
          attributes.height == screen_height) {
        fullscreen_at = Since(start);
      }
    }
    threads_most = std::max(threads_most, StatusValue(pid, "Threads"));
    if (!threads_at && Since(start) >= kMidShowSeconds) {
      threads_at = Since(start);
      threads_mid_show = ThreadNames(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(fullscreen && !fullscreen_at ? 5 : 250));
  }
  const double wall = Since(start);
  XCloseDisplay(display);
  if (reaped != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "retrace_window_bench: the show failed\n");
    return 1;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::printf("whole process, exec to exit: %.2f s of processor time in %.2f s (%.1f %% of one core)\n", cpu, wall,
              100.0 * cpu / wall);
  std::printf("peak resident memory (VmHWM): %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  const auto ms = [](const std::optional<double>& t) { return t ? *t * 1000.0 : -1.0; };
  std::printf("from exec: window mapped after %.0f ms, first picture (not black) after %.0f ms", ms(mapped_at),
              ms(picture_at));
  if (fullscreen) std::printf(", full screen after %.0f ms", ms(fullscreen_at));
  std::printf("\n");
  int count = 0;
  for (const auto& [name, n] : threads_mid_show) count += n;
  std::printf("threads at %.0f s: %d (most seen: %ld):", threads_at.value_or(0), count, threads_most);
  for (const auto& [name, n] : threads_mid_show) std::printf(" %s x%d;", name.c_str(), n);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool fullscreen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--child") return RunChild();
    if (arg == "--fullscreen") {
      fullscreen = true;
    } else {
      std::fprintf(stderr, "usage: retrace_window_bench [--fullscreen]\n");
      return 2;
    }
  }
  return RunParent(fullscreen);
}
