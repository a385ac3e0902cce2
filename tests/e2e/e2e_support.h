// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests need to drive the real programs from outside: child processes with a
// chosen environment, a virtual X server (Xvfb), keys and screenshots through xdotool and
// ImageMagick, the recorder's frames and logs, and the comparison of a screenshot with a frame.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "support/process.h"

namespace retrace::e2e {

namespace fs = std::filesystem;

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A directory under /tmp, removed with everything in it at the end of the test.
using ScratchDir = retrace::testing::ScratchDir;

// A child process with `env` made to the test's environment; killed (and reaped) if it is still
// running when the object goes. Wait, running, Signal, exit_code and pid are Process's.
class Child : public testing::Process {
 public:
  // Output goes to the files named (or /dev/null when empty); in `cwd` when given.
  Child(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd = {},
        const fs::path& stdout_path = {}, const fs::path& stderr_path = {});
};

// Temporary places of a run's own, made in `scratch`: the program's XDG_RUNTIME_DIR and TMPDIR,
// where its module file goes, so that a test sees whatever it leaves there.
struct OwnTemporaryPlaces {
  explicit OwnTemporaryPlaces(const fs::path& scratch);
  // `env` with both places set.
  EnvChanges AddTo(EnvChanges env) const;
  bool LeftEmpty() const;

  fs::path runtime, tmp;
};

using CommandResult = testing::CommandResult;

// Runs a command to its end (or kills it after `timeout`); its standard error goes nowhere.
CommandResult RunCommand(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

using testing::Image;
using testing::ReadPng;

// The part of a window of w x h that holds the 4:3 picture, centred between black bars.
Rect PictureRect(int w, int h);

// A virtual X server of its own (Xvfb picks a free display number), with keyboard auto-repeat.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 1024);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // DISPLAY set to this server, no Wayland compositor, SDL's silent audio driver.
  EnvChanges Env() const;

  // Starts a window manager (openbox) and waits until it manages the screen.
  bool StartWindowManager();
  // The id of the window titled "retrace", once it is there (empty after `timeout`).
  std::string WaitForWindow(std::chrono::milliseconds timeout);
  bool WindowExists(const std::string& id);
  // The window's position on the screen and its size; nullopt if it is gone.
  std::optional<Rect> WindowGeometry(const std::string& id);
  // Waits up to `timeout` for the window to reach `w` x `h`.
  bool WaitForWindowSize(const std::string& id, int w, int h, std::chrono::milliseconds timeout);
  bool Focus(const std::string& id);
  // xdotool key names: "Escape", "F12", "alt+Return".
  bool Key(const std::string& keys);
  bool KeyDown(const std::string& key);
  bool KeyUp(const std::string& key);
  bool Resize(const std::string& id, int w, int h);
  bool Move(const std::string& id, int x, int y);
  // Asks the window to close, as a window manager does when its close button is clicked.
  bool Close(const std::string& id);
  // Destroys the window from this client, as xdotool windowclose does.
  bool Destroy(const std::string& id);
  // Kills the server at once (SIGKILL), as when it crashes. Its display number stays taken while
  // this object lives: a program that connects late must find no server there, not another
  // test's that took the number meanwhile.
  void Kill();
  // The whole screen, taken by ImageMagick's import.
  Image Screenshot(const fs::path& scratch);

 private:
  CommandResult Xdotool(const std::vector<std::string>& args);

  std::optional<testing::Process> server_;
  std::optional<Child> window_manager_;
  std::string name_;
  int number_holder_ = -1;  // after Kill: a socket bound, not listening, under the server's name
};

// A PulseAudio server of its own with one null sink, its sound recorded from the sink's monitor: a
// sound server like a desktop's, whose output can be listened to.
class SoundServer {
 public:
  explicit SoundServer(const fs::path& dir);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool ok() const { return ok_; }
  // PULSE_SERVER for the clients, and SDL told to use it.
  EnvChanges ClientEnv() const;
  // Records what the sink plays, as 16-bit stereo at 44,100 Hz, into `path`, until the object goes
  // or StopRecording is called.
  bool StartRecording(const fs::path& path);
  void StopRecording();

 private:
  fs::path dir_;
  std::optional<Child> server_;
  std::optional<Child> recorder_;
  bool ok_ = false;
};

// One line of the recorder's log (or of the window probe's).
struct LogRow {
  std::uint32_t refresh = 0;  // the refresh this line describes (the probe: the one that ended)
  std::uint32_t begun = 0;    // the probe only: the refresh that began after it
  std::string mode;
  std::string scene;
  bool present = false;
  std::string crc;
  std::string keys;  // the probe only
  std::int64_t at_ns = 0;  // the probe only: when the refresh began, or the show finished (CLOCK_MONOTONIC)
};

// The recorder's log, and its frames of refreshes `from` to `to` (none when from > to), left as
// PNG files in the scratch directory until they are compared.
struct Recording {
  int exit_code = -1;
  std::vector<LogRow> rows;
  std::map<std::uint32_t, fs::path> frames;
};
Recording Record(const std::vector<std::string>& arguments, std::uint32_t from, std::uint32_t to,
                 const ScratchDir& scratch, const EnvChanges& env = {});

// When the window probe's window let go (CLOCK_MONOTONIC, the clock of std::chrono::steady_clock), and
// the code it returned with.
struct ProbeReturn {
  std::int64_t at_ns = 0;
  int code = -1;
};

// The window probe's log; the screen at exit (refresh "exit") and the return are given apart.
std::vector<LogRow> ReadProbeLog(const fs::path& path, LogRow* at_exit, ProbeReturn* returned = nullptr);

// Today's date as the recorder's --date wants it (the window uses the real date).
std::string TodayArgument();

// The share (0..1) of sample points where `shot` does not show `frame` scaled into `picture` (screen
// coordinates). Only the centres of frame pixels whose neighbours all have the same colour are
// compared: there the smooth scaling must give exactly that colour.
double Mismatch(const Image& shot, const Rect& picture, const Image& frame);

struct Match {
  std::uint32_t refresh = 0;
  double mismatch = 1.0;
};
// The recorded frame (among `recording.frames`) that `shot` shows best.
Match BestMatch(const Image& shot, const Rect& picture, const Recording& recording);

// Whether every pixel of `area` (screen coordinates) in `shot` is black; false if `area` is not
// wholly on the screen.
bool IsBlack(const Image& shot, const Rect& area);

}  // namespace retrace::e2e
