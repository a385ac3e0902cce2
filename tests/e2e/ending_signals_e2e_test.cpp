// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a program (SIGHUP, SIGINT, SIGQUIT, SIGTERM), sent from outside to the
// window and to the recorder at the moment the music's temporary file exists: neither ever leaves
// the file or its directory behind. The test watches the place the file is made in (inotify) and
// sends the signal as soon as it sees the file, which a preloaded delay keeps for a fifth of a
// second.
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "e2e/window_run.h"
#include "support/file_events.h"

namespace retrace::e2e {
namespace {

using namespace std::chrono_literals;

// The recorder: each signal in a test of its own, many times.
constexpr int kRunsPerCase = 20;
constexpr char kModuleFileName[] = "plomdrek.tmp";

// Watches `place` for the private directory the program makes there, and that directory for the
// module file.
class ModuleFileWatch {
 public:
  explicit ModuleFileWatch(const fs::path& place)
      : place_(place), place_watch_(events_.Watch(place, IN_CREATE | IN_DELETE | IN_ONLYDIR)) {}

  bool ok() const { return place_watch_ >= 0; }

  // Returns as soon as the module file exists (true), or once its directory is gone again or
  // `timeout` has passed without it (false).
  bool WaitForFile(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      bool created = false, gone = false;
      for (const testing::FileEvents::Event& event : events_.Next(left)) {
        if (event.watch == place_watch_ && (event.mask & IN_CREATE) != 0 && directory_.empty()) {
          directory_ = place_ / event.name;
          directory_watch_ = events_.Watch(directory_, IN_CREATE);
        } else if (event.watch == place_watch_ && (event.mask & IN_DELETE) != 0) {
          gone = true;
        } else if (event.watch == directory_watch_ && event.name == kModuleFileName && (event.mask & IN_CREATE) != 0) {
          created = true;
        }
      }
      // The file is made a moment after its directory, often before the directory's watch is in
      // place: look for it as well.
      if (created || FileExists()) return true;
      if (gone) return false;
    }
  }

  bool FileExists() const { return !directory_.empty() && access((directory_ / kModuleFileName).c_str(), F_OK) == 0; }
  const fs::path& directory() const { return directory_; }

 private:
  testing::FileEvents events_;
  fs::path place_;
  int place_watch_ = -1;
  fs::path directory_;
  int directory_watch_ = -1;
};

std::string Listing(const fs::path& dir) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) out += entry.path().string() + "\n";
  return out;
}

struct EndingSignal {
  const char* name;
  int number;
};

void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

constexpr EndingSignal kSignals[] = {{"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM}};
const auto kEndingSignals = ::testing::ValuesIn(kSignals);

std::string SignalName(const ::testing::TestParamInfo<EndingSignal>& info) { return info.param.name; }

// What the programs are started with: the preloaded delay that keeps the module file for a fifth of
// a second (a sanitized program allows a library loaded before its runtime), and the temporary
// places to watch.
EnvChanges WatchedEnvironment(const fs::path& runtime, const fs::path& tmp) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", RETRACE_DELAY_DELETE_LIBRARY},
          {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"TMPDIR", tmp.string()}};
}

// One run: start the program, signal it the moment the module file is there, and look at what is
// left. Sets `exit_code`; false if the file was not there when the signal was sent.
template <typename Start>
bool SignalWhileTheFileExists(const ScratchDir& scratch, int signal_number, int run, Start start, int& exit_code) {
  const fs::path runtime = scratch / ("runtime-" + std::to_string(run)), tmp = scratch / ("tmp-" + std::to_string(run));
  fs::create_directory(runtime);
  fs::create_directory(tmp);
  ModuleFileWatch watch(runtime);
  EXPECT_TRUE(watch.ok()) << std::strerror(errno);
  Child program = start(WatchedEnvironment(runtime, tmp));
  const bool seen = watch.WaitForFile(30s);
  program.Signal(signal_number);
  // Still there once the signal is on its way: it was sent while the file existed.
  const bool caught = seen && watch.FileExists();
  EXPECT_TRUE(program.Wait(20s)) << "still running after the signal";
  exit_code = program.exit_code();
  EXPECT_TRUE(IsEmptyDirectory(runtime)) << "left behind:\n" << Listing(runtime);
  EXPECT_TRUE(IsEmptyDirectory(tmp)) << "left behind:\n" << Listing(tmp);
  return caught;
}

// The window ends the show through its own way out, as on Ctrl+C: exit code 0. The four signals
// take one path (one listener on the signals' own thread), and the preloaded delay makes sure that
// every run signals while the file exists: each signal is sent a few times, in turn, to one window
// program after another on one display.
TEST(WindowEndingSignal, WhileTheModuleFileExistsLeavesNothingBehind) {
  constexpr int kRunsPerSignal = 3;
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "cannot start Xvfb (run scripts/install-deps)";
  const ScratchDir scratch;
  for (int run = 0; run < kRunsPerSignal * static_cast<int>(std::size(kSignals)); ++run) {
    const EndingSignal& sent = kSignals[run % std::size(kSignals)];
    SCOPED_TRACE(std::string(sent.name) + ", run " + std::to_string(run));
    int code = -1;
    EXPECT_TRUE(SignalWhileTheFileExists(scratch, sent.number, run,
                                         [&](EnvChanges env) {
                                           for (const auto& [k, v] : display.Env()) env[k] = v;
                                           return Child({RETRACE_WINDOW_BINARY}, env, scratch.path(), {},
                                                        scratch / "stderr.txt");
                                         },
                                         code))
        << "the module file was not there when the signal was sent";
    EXPECT_EQ(code, 0) << ReadWholeFile(scratch / "stderr.txt");
    if (::testing::Test::HasFailure()) break;
  }
}

class RecorderEndingSignal : public ::testing::TestWithParam<EndingSignal> {};

// The recorder finishes its outputs first and then exits with 128 + the signal's number.
TEST_P(RecorderEndingSignal, WhileTheModuleFileExistsLeavesNothingBehind) {
  const ScratchDir scratch;
  for (int run = 0; run < kRunsPerCase; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int code = -1;
    EXPECT_TRUE(SignalWhileTheFileExists(scratch, GetParam().number, run,
                                         [&](const EnvChanges& env) {
                                           return Child({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--wav",
                                                         (scratch / "show.wav").string()},
                                                        env, scratch.path(), {}, scratch / "stderr.txt");
                                         },
                                         code))
        << "the module file was not there when the signal was sent";
    EXPECT_EQ(code, 128 + GetParam().number)
        << ReadWholeFile(scratch / "stderr.txt");
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Recorder, RecorderEndingSignal, kEndingSignals, SignalName);

}  // namespace
}  // namespace retrace::e2e
