// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/e2e_support.h"

// Before Xlib, whose None macro would clash with the show's enumerators.
#include "platform/picture_scaler.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace retrace::e2e {

namespace {

using namespace std::chrono_literals;

// Process options with `changes` made to the test's environment, inherited SDL_ settings included.
testing::ProcessOptions OptionsFor(const EnvChanges& changes) {
  testing::ProcessOptions options;
  options.keep_sdl_settings = true;
  for (const auto& [name, value] : changes) {
    // A change without a value removes the variable. From VirtualDisplay::Env, SDL_AUDIODRIVER
    // becomes the entry "SDL_AUDIODRIVER=dummy", while WAYLAND_DISPLAY goes to the names to unset.
    if (value) {
      options.env.push_back(name + "=" + *value);
    } else {
      options.unset.push_back(name);
    }
  }
  return options;
}

// Splits a log line at its tabs and keeps empty fields, because the log readers go by position and
// count. getline gives nothing for an empty field after the last tab, so that one is added by
// hand: "a", tab, tab, "b", tab yields "a", "", "b", "". An empty line yields no fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

}  // namespace

// --- Scratch directories and children -----------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd,
             const fs::path& stdout_path, const fs::path& stderr_path)
    : Process(argv, [&] {
        testing::ProcessOptions options = OptionsFor(env);
        options.cwd = cwd;
        options.output = stdout_path;
        // Without a path for them, the child's error messages are discarded.
        options.errors = stderr_path.empty() ? fs::path("/dev/null") : stderr_path;
        return options;
      }()) {}

CommandResult RunCommand(const std::vector<std::string>& argv, const EnvChanges& env,
                         std::chrono::milliseconds timeout) {
  return testing::RunForOutput(argv, OptionsFor(env), timeout);
}

// --- Pictures ----------------------------------------------------------------------------------------

Rect PictureRect(int w, int h) {
  // The box comes from the platform's own scaler, so the tests have no second copy of the fitting
  // rule to keep in step.
  const PictureBox box = FitPictureBox(w, h);
  return {box.x, box.y, box.width, box.height};
}

// Returns the share of compared frame pixels, 0 to 1, whose colour in the screenshot is off. Only
// pixels whose eight neighbours have the same colour are compared: scaling may blend colours at an
// edge, but inside a flat area the colour must survive.
double Mismatch(const Image& shot, const Rect& picture, const Image& frame) {
  constexpr int kTolerance = 6;
  std::uint64_t compared = 0, wrong = 0;
  // The outermost rows and columns are left out so that the 3 by 3 neighbourhood stays inside the
  // frame.
  for (int fy = 1; fy + 1 < frame.height; ++fy) {
    for (int fx = 1; fx + 1 < frame.width; ++fx) {
      const std::uint8_t* c = frame.at(fx, fy);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = std::memcmp(frame.at(fx + dx, fy + dy), c, 3) == 0;
      }
      if (!uniform) continue;
      // The frame pixel's centre is mapped, not its corner, so the sample falls in the middle of
      // the enlarged pixel. With a 320 wide frame shown 960 wide from x = 10, pixel 4 gives 4.5 *
      // 3 = 13.5, so column 23, the middle one of columns 22..24.
      const int x = picture.x + static_cast<int>((fx + 0.5) * picture.w / frame.width);
      const int y = picture.y + static_cast<int>((fy + 0.5) * picture.h / frame.height);
      // A point outside the screenshot counts as wrong instead of being skipped, so a picture that
      // is partly off the screen cannot pass for a good match.
      if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
        ++compared;
        ++wrong;
        continue;
      }
      const std::uint8_t* s = shot.at(x, y);
      ++compared;
      for (int k = 0; k < 3; ++k) {
        // A channel may differ by 6 but not by 7. The first bad channel ends the check, so a pixel
        // is counted as wrong once at most.
        if (std::abs(int{s[k]} - int{c[k]}) > kTolerance) {
          ++wrong;
          break;
        }
      }
    }
  }
  // A frame with no flat area gives no evidence, which is reported as a complete mismatch; this
  // also avoids dividing zero by zero.
  return compared == 0 ? 1.0 : static_cast<double>(wrong) / static_cast<double>(compared);
}

// Compares the screenshot with each recorded frame, reading the PNGs one at a time since the
// recording holds only their paths. On a tie the frame met first stays, and with no frames the
// default Match comes back.
Match BestMatch(const Image& shot, const Rect& picture, const Recording& recording) {
  Match best;
  for (const auto& [refresh, frame] : recording.frames) {
    const double m = Mismatch(shot, picture, ReadPng(frame));
    if (m < best.mismatch) best = {refresh, m};
  }
  return best;
}

bool IsBlack(const Image& shot, const Rect& area) {
  // An area that reaches beyond the screenshot is not black, whatever its visible part shows; this
  // also keeps the reads below within the image.
  if (area.x < 0 || area.y < 0 || area.x + area.w > shot.width || area.y + area.h > shot.height) return false;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      const std::uint8_t* p = shot.at(x, y);
      if (p[0] > 2 || p[1] > 2 || p[2] > 2) return false;
    }
  }
  return true;
}

// --- The virtual display -----------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(int width, int height) {
  // Xvfb chooses a display number itself and reports it as a line of text on descriptor 3, which
  // is the write end of this pipe. name_ is set only after a number has arrived, so a failed start
  // leaves it as it was.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  // Auto-repeat as a PC keyboard's typematic: a quarter second, then 30 per second.
  const std::vector<std::string> argv = {
      "Xvfb", "-displayfd", "3", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp", "-noreset", "-ardelay", "250", "-arinterval", "33"};
  testing::ProcessOptions options = OptionsFor({});
  options.errors = "/dev/null";
  options.descriptors = {{pipe_fds[1], 3}};
  server_.emplace(argv, options);
  // The test's own copy of the write end must go: while it is open, the read below would not see
  // the end of the pipe if the server died before it wrote its number.
  close(pipe_fds[1]);
  if (!server_->started()) {
    close(pipe_fds[0]);
    server_.reset();
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    // The short poll lets the loop look at its deadline again ten times a second while the server
    // is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  // Only a string of digits is taken as a display number: "99" becomes the name ":99".
  if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // Frees the display number that Kill may have kept bound. The window manager is then ended
  // before the server it is connected to.
  if (number_holder_ >= 0) close(number_holder_);
  window_manager_.reset();
  if (server_) {
    server_->Signal(SIGTERM);
    // One that does not end by then is killed as it goes.
    (void)server_->Wait(3s);
  }
}

EnvChanges VirtualDisplay::Env() const {
  // SDL's own choice of video driver for this display; sound to nowhere (no music from a
  // developer's speakers), unless a test asks for a sink.
  return {{"DISPLAY", name_},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_VIDEODRIVER", std::nullopt},
          {"SDL_AUDIODRIVER", "dummy"}};
}

// Starts openbox and returns true only once it has announced itself, so that later window requests
// are handled by it. The wait ends early if openbox exits.
bool VirtualDisplay::StartWindowManager() {
  window_manager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, Env());
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return false;
  // An EWMH window manager announces itself with this property on the root window.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  bool managed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!managed && window_manager_->running() && std::chrono::steady_clock::now() < deadline) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A property that is not there yet is no error: the call succeeds with zero items, and the
    // loop tries again. One unit is enough, as only the property's presence matters.
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success) {
      managed = items > 0;
      if (data != nullptr) XFree(data);
    }
    if (!managed) std::this_thread::sleep_for(50ms);
  }
  XCloseDisplay(display);
  return managed;
}

CommandResult VirtualDisplay::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, Env(), 20s);
}

// Returns the window's id as xdotool prints it, in decimal, or an empty string on timeout. The
// deadline is checked after a try, so there is at least one look even with a timeout of zero.
std::string VirtualDisplay::WaitForWindow(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    const CommandResult r = Xdotool({"search", "--onlyvisible", "--name", "^retrace$"});
    if (r.exit_code == 0) {
      std::istringstream lines(r.output);
      std::string id;
      // If several windows match, the first one listed is taken.
      if (lines >> id) return id;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

// An unmapped window still has a geometry, so it counts as existing; WaitForWindow, by contrast,
// finds only visible ones.
bool VirtualDisplay::WindowExists(const std::string& id) { return WindowGeometry(id).has_value(); }

std::optional<Rect> VirtualDisplay::WindowGeometry(const std::string& id) {
  // Asked of the X server directly: under a window manager's frame, only the translation to the root
  // window gives where the window's own pixels are.
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return std::nullopt;
  // Xlib's default handler ends the process on an error such as a bad window id. Here a vanished
  // window is an ordinary answer, so errors are ignored and the failed calls leave the result
  // empty.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const auto window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
  std::optional<Rect> rect;
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  if (XGetWindowAttributes(display, window, &attributes) != 0 &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
    rect = Rect{x, y, attributes.width, attributes.height};
  }
  // Any error still on its way is received while the ignoring handler is in place. The handler
  // belongs to the whole process, so the previous one is put back afterwards.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return rect;
}

// The size is that of the window's own area, without a window manager's frame, and must match
// exactly. A window that does not exist is treated as not there yet, so the wait runs on to its
// timeout.
bool VirtualDisplay::WaitForWindowSize(const std::string& id, int w, int h, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    const auto g = WindowGeometry(id);
    if (g && g->w == w && g->h == h) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool VirtualDisplay::Focus(const std::string& id) {
  // A window that is just being mapped cannot take the focus yet; try again for a while.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    if (Xdotool({"windowfocus", "--sync", id}).exit_code == 0) return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool VirtualDisplay::Key(const std::string& keys) { return Xdotool({"key", keys}).exit_code == 0; }

// The key stays down until KeyUp. Held longer than 250 ms, it repeats about every 33 ms, as the
// server was told at its start.
bool VirtualDisplay::KeyDown(const std::string& key) { return Xdotool({"keydown", key}).exit_code == 0; }

bool VirtualDisplay::KeyUp(const std::string& key) { return Xdotool({"keyup", key}).exit_code == 0; }

// Unlike Move, this does not wait for the change to take effect; WaitForWindowSize tells when the
// window has its new size.
bool VirtualDisplay::Resize(const std::string& id, int w, int h) {
  return Xdotool({"windowsize", id, std::to_string(w), std::to_string(h)}).exit_code == 0;
}

bool VirtualDisplay::Move(const std::string& id, int x, int y) {
  return Xdotool({"windowmove", "--sync", id, std::to_string(x), std::to_string(y)}).exit_code == 0;
}

// Asks the program to close its window, as a window manager's close button does, and leaves the
// answer to the program. Destroy removes the window without asking.
bool VirtualDisplay::Close(const std::string& id) {
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. A nonzero
  // status means only that the event could be sent, not that the window has closed.
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

bool VirtualDisplay::Destroy(const std::string& id) { return Xdotool({"windowclose", id}).exit_code == 0; }

// Ends the server without letting it clean up, then does the cleaning and keeps its number from
// being reused. A second call does nothing, and the destructor finds no server left to stop.
void VirtualDisplay::Kill() {
  if (!server_) return;
  // The process id is needed for the lock file check below, after server_ has been reset.
  const pid_t pid = server_->pid();
  server_->Signal(SIGKILL);
  server_->Wait();
  server_.reset();
  // What a server that shuts down removes itself, unless another has taken the number since.
  const std::string number = name_.substr(1);
  const fs::path lock = "/tmp/.X" + number + "-lock";
  long holder = 0;
  // The lock file holds its owner's process id in decimal, padded with spaces that the extraction
  // skips. If the file is missing, holder stays 0, which is no server's id, and nothing is
  // removed.
  std::ifstream(lock) >> holder;
  if (holder != pid) return;
  const std::string path = "/tmp/.X11-unix/X" + number;
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(lock, ignored);
  // The number held: a server cannot listen where this is bound (it passes over the number), and a
  // client that tries it is refused, as where no server is. Clients try this abstract name first.
  number_holder_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte, left by the initialisation, and every byte within
  // the given length belongs to it. So the length is exact: "/tmp/.X11-unix/X99" has 18
  // characters, which makes 19 bytes after the start of sun_path.
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  if (number_holder_ >= 0 && bind(number_holder_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(number_holder_);
    // Marks that nothing is held, so the destructor does not close the descriptor again.
    number_holder_ = -1;
  }
}

Image VirtualDisplay::Screenshot(const fs::path& scratch) {
  // The running number gives each screenshot a file of its own, so earlier ones stay in the
  // scratch folder.
  static int serial = 0;
  const fs::path path = scratch / ("screen-" + std::to_string(++serial) + ".png");
  // ImageMagick by its full path: another program called import or convert may come first on PATH.
  const CommandResult r = RunCommand({"/usr/bin/import", "-display", name_, "-window", "root", path.string()}, Env(), 30s);
  if (r.exit_code != 0) return {};
  return ReadPng(path);
}

// --- The sound server ----------------------------------------------------------------------------

SoundServer::SoundServer(const fs::path& dir) : dir_(dir) {
  // The server keeps its runtime files, state and home under dir, apart from those of a sound
  // server the user may be running.
  const EnvChanges env = {{"PULSE_RUNTIME_PATH", (dir / "runtime").string()},
                          {"PULSE_STATE_PATH", (dir / "state").string()},
                          {"HOME", dir.string()},
                          {"DISPLAY", std::nullopt}};
  // Only what is needed: no default set-up, no idle exit, a socket anyone may use, one null sink.
  server_.emplace(std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                           "--use-pid-file=0", "--disable-shm=1", "-L",
                                           "module-native-protocol-unix socket=" + (dir / "socket").string() +
                                               " auth-anonymous=1",
                                           "-L", "module-null-sink sink_name=retrace_sink"},
                  env, dir, fs::path(), dir / "server.log");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!ok_ && server_->running() && std::chrono::steady_clock::now() < deadline) {
    // The server is ready when a client gets an answer through the socket. ok_ stays false if it
    // exits first or 20 seconds pass.
    ok_ = RunCommand({"pactl", "info"}, ClientEnv(), 5s).exit_code == 0;
    if (!ok_) std::this_thread::sleep_for(50ms);
  }
}

SoundServer::~SoundServer() {
  // The recorder is a client of this server, so it is stopped while the server still runs.
  StopRecording();
  if (server_) server_->Signal(SIGTERM);
  if (server_ && !server_->Wait(5s)) server_.reset();
}

EnvChanges SoundServer::ClientEnv() const {
  // VirtualDisplay::Env sets SDL_AUDIODRIVER to "dummy". When the two sets are joined, this value
  // must win for the sound to reach the sink.
  return {{"PULSE_SERVER", "unix:" + (dir_ / "socket").string()}, {"SDL_AUDIODRIVER", "pulseaudio"}};
}

// Records what is played into the null sink, through its monitor, as samples without a header:
// 44100 * 2 channels * 2 bytes, or 176400 bytes for each second.
bool SoundServer::StartRecording(const fs::path& path) {
  recorder_.emplace(std::vector<std::string>{"parec", "-d", "retrace_sink.monitor", "--raw", "--format=s16le",
                                             "--rate=44100", "--channels=2"},
                    ClientEnv(), dir_, path, dir_ / "parec.log");
  // Recording keeps the sink busy from the start, so the first sound is not held up.
  std::this_thread::sleep_for(300ms);
  // False if the recorder has already given up, for instance because it could not connect.
  return recorder_->running();
}

void SoundServer::StopRecording() {
  // The destructor calls this too, so it must do nothing when no recording is under way.
  if (!recorder_) return;
  recorder_->Signal(SIGINT);
  if (!recorder_->Wait(5s)) recorder_.reset();
  recorder_.reset();
}

// --- Logs and recordings -----------------------------------------------------------------------------

Recording Record(const std::vector<std::string>& arguments, std::uint32_t from, std::uint32_t to,
                 const ScratchDir& scratch, const EnvChanges& env) {
  // Numbers the log and the frames folder, so several recordings can share one scratch folder.
  static int serial = 0;
  const std::string tag = std::to_string(++serial);
  const fs::path log = scratch / ("record-" + tag + ".tsv");
  const fs::path frames = scratch / ("frames-" + tag);
  std::vector<std::string> argv = {RETRACE_RECORD_BINARY, "--log", log.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A range with from above to asks for the log alone; from equal to to asks for one frame.
  if (from <= to) {
    argv.insert(argv.end(), {"--frames", frames.string(), "--from", std::to_string(from), "--to", std::to_string(to)});
  }
  Recording recording;
  recording.exit_code = RunCommand(argv, env, std::chrono::minutes(10)).exit_code;
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    if (f.size() < 5) continue;
    LogRow row;
    row.refresh = static_cast<std::uint32_t>(std::stoul(f[0]));
    row.mode = f[1];
    row.scene = f[2];
    row.present = f[3] == "1";
    row.crc = f[4];
    recording.rows.push_back(row);
  }
  if (from <= to && fs::exists(frames)) {
    for (const auto& entry : fs::directory_iterator(frames)) {
      // Each frame's file name, without its extension, is its refresh number. stoul throws on
      // anything else, so the folder must hold nothing but frames.
      const auto refresh = static_cast<std::uint32_t>(std::stoul(entry.path().stem().string()));
      recording.frames[refresh] = entry.path();
    }
  }
  return recording;
}

// Reads three kinds of line: "returned" with two numbers, "exit" with the state at the end, and
// ordinary rows, which alone go into the result. Either pointer may be null if the caller does not
// need that part, and neither target is touched when its line does not occur.
std::vector<LogRow> ReadProbeLog(const fs::path& path, LogRow* at_exit, ProbeReturn* returned) {
  std::vector<LogRow> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    // This test has to come before the one for seven fields, which would drop these shorter lines.
    if (f.size() == 3 && f[0] == "returned") {
      if (returned != nullptr) *returned = {std::stoll(f[1]), std::stoi(f[2])};
      continue;
    }
    if (f.size() < 7) continue;
    LogRow row;
    // The word "exit" moves the refresh number one field along, and such a row has no begun or
    // keys field: the time stands sixth, where an ordinary row has its keys.
    const bool exit_row = f[0] == "exit";
    if (exit_row) {
      row.refresh = static_cast<std::uint32_t>(std::stoul(f[1]));
      row.mode = f[2];
      row.scene = f[3];
      row.present = f[4] == "1";
      row.crc = f[5];
      row.at_ns = std::stoll(f[6]);
      if (at_exit != nullptr) *at_exit = row;
      continue;
    }
    row.refresh = static_cast<std::uint32_t>(std::stoul(f[0]));
    row.begun = static_cast<std::uint32_t>(std::stoul(f[1]));
    row.mode = f[2];
    row.scene = f[3];
    row.present = f[4] == "1";
    row.crc = f[5];
    // The keys may be empty. Fields keeps an empty last field, so such a row still has its seven
    // fields and is not dropped.
    row.keys = f[6];
    if (f.size() > 7) row.at_ns = std::stoll(f[7]);
    rows.push_back(row);
  }
  return rows;
}

std::string TodayArgument() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  // The text has ten characters for a four-digit year, which fits the buffer with its terminator.
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Gives a program runtime and temporary folders of its own, so that LeftEmpty can show whether it
// left anything in them. The scratch folder must exist, as only the last level is created.
OwnTemporaryPlaces::OwnTemporaryPlaces(const fs::path& scratch) : runtime(scratch / "runtime"), tmp(scratch / "tmp") {
  fs::create_directory(runtime);
  fs::create_directory(tmp);
}

// Works on a copy and replaces any values already set for these two variables.
EnvChanges OwnTemporaryPlaces::AddTo(EnvChanges env) const {
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["TMPDIR"] = tmp.string();
  return env;
}

bool OwnTemporaryPlaces::LeftEmpty() const {
  return testing::IsEmptyDirectory(runtime) && testing::IsEmptyDirectory(tmp);
}

}  // namespace retrace::e2e
