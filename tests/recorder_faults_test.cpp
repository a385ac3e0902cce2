// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record where things go wrong: links planted where its outputs go, bad keys files, full
// disks, ending signals sent from outside, the WAV format's end, a recording asked for sound that
// has none. Whatever happens, no file is written through a link, and every output left is whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/frame_writer.h"
#include "platform/headless/output_file.h"
#include "platform/headless/wav_file.h"
#include "support/file_events.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/process.h"
#include "support/recorder_process.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryWatch;
using testing::LineCount;
using testing::ReadPng;
using testing::ReadTabSeparated;
using testing::ReadWholeFile;
using testing::RecorderProcess;
using testing::RunRecorder;
using testing::ScratchDir;
using testing::SortedNames;
using testing::WriteWholeFile;

// What a WAV file's header says against what the file holds.
struct WavCheck {
  std::uint32_t riff_size = 0;
  std::uint32_t data_size = 0;
  std::uintmax_t file_size = 0;
};

WavCheck CheckWav(const fs::path& path) {
  const std::string bytes = ReadWholeFile(path);
  WavCheck check;
  check.file_size = bytes.size();
  if (bytes.size() < kWavHeaderBytes) return check;
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
  };
  check.riff_size = le32(4);
  check.data_size = le32(kWavHeaderBytes - 4);
  return check;
}

// A WAV whose header is true to its data, in whole refreshes of sound; returns the refreshes.
std::uint32_t ExpectTrueWav(const fs::path& path) {
  const WavCheck wav = CheckWav(path);
  EXPECT_GE(wav.file_size, kWavHeaderBytes) << path;
  EXPECT_EQ(wav.riff_size, wav.file_size - 8) << path;
  EXPECT_EQ(wav.data_size, wav.file_size - kWavHeaderBytes) << path;
  EXPECT_EQ(wav.data_size % kWavBytesPerRefresh, 0u) << path;
  return wav.data_size / kWavBytesPerRefresh;
}

// A log of whole lines, refreshes 0 .. n-1 in order after the header; returns n.
std::size_t ExpectWholeLog(const fs::path& path) {
  const std::string text = ReadWholeFile(path);
  EXPECT_FALSE(text.empty()) << path;
  if (text.empty()) return 0;
  EXPECT_EQ(text.back(), '\n') << path;
  const auto rows = ReadTabSeparated(path);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), 5u) << path << " line " << i + 1;
    EXPECT_EQ(rows[i][0], std::to_string(i - 1)) << path;
  }
  return rows.empty() ? 0 : rows.size() - 1;
}

// --- Links planted where the outputs go ---------------------------------------------------------

TEST(RecorderOutputs, PlantedLinksAreReplacedAndTheirTargetsLeftAlone) {
  const ScratchDir scratch("retrace-record-links");
  const fs::path victims = scratch.path() / "victims";
  const fs::path shared = scratch.path() / "shared";
  fs::create_directories(victims);
  fs::create_directories(shared / "frames");
  const std::vector<std::string> planted = {"frames/000030.png", "frames/000031.png.partial", "log.tsv", "show.wav"};
  for (std::size_t i = 0; i < planted.size(); ++i) {
    const fs::path victim = victims / ("victim" + std::to_string(i));
    WriteWholeFile(victim, "precious " + std::to_string(i) + "\n");
    fs::create_symlink(victim, shared / planted[i]);
  }
  // A link to nowhere, for a file that does not exist yet.
  fs::create_symlink(victims / "nothing-here", shared / "dangling.log");
  const std::string arguments = "--date 1999-06-01 --frames " + (shared / "frames").string() +
                                " --from 30 --to 31 --max-refreshes 40 --wav " + (shared / "show.wav").string();
  std::string errors;
  ASSERT_EQ(RunRecorder(arguments + " --log " + (shared / "log.tsv").string(), &errors), 0) << errors;
  // And again into the same folder, as the README's recipe is rerun.
  ASSERT_EQ(RunRecorder(arguments + " --log " + (shared / "dangling.log").string(), &errors), 0) << errors;

  for (std::size_t i = 0; i < planted.size(); ++i) {
    EXPECT_TRUE(ReadWholeFile(victims / ("victim" + std::to_string(i))) == "precious " + std::to_string(i) + "\n")
        << "written through " << planted[i];
  }
  EXPECT_FALSE(fs::exists(victims / "nothing-here"));
  EXPECT_EQ(SortedNames(victims).size(), planted.size());
  for (const char* output : {"frames/000030.png", "frames/000031.png", "log.tsv", "dangling.log", "show.wav"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared / output))) << output;
  }
  EXPECT_FALSE(ReadPng(shared / "frames" / "000030.png").rgb.empty());
  EXPECT_FALSE(ReadPng(shared / "frames" / "000031.png").rgb.empty());
  EXPECT_EQ(ExpectWholeLog(shared / "log.tsv"), 40u);
  EXPECT_EQ(ExpectWholeLog(shared / "dangling.log"), 40u);
  EXPECT_EQ(ExpectTrueWav(shared / "show.wav"), 40u);
  // The planted ".partial" link was no name of ours: it is still there, pointing where it did.
  EXPECT_TRUE(fs::is_symlink(shared / "frames" / "000031.png.partial"));
  EXPECT_EQ(SortedNames(shared / "frames"), (std::vector<std::string>{"000030.png", "000031.png", "000031.png.partial"}));
}

// A name that is, or leads to, something other than a file is not replaced: a directory is
// refused; a device or a FIFO only the log writes into, as it is (the WAV file and the video are
// made whole and renamed into place, so they refuse one and say why); so is a name for the
// program's own standard output, which the log writes through. Every name stays what it was.
TEST(RecorderOutputs, ANameThatIsOrLeadsToSomethingElseThanAFileIsWrittenIntoByTheLogOrRefused) {
  const ScratchDir scratch("retrace-record-links");
  fs::create_symlink("/dev/null", scratch.path() / "to-device");
  fs::create_directory(scratch.path() / "a-directory");
  ASSERT_EQ(mkfifo((scratch.path() / "a-fifo").c_str(), 0600), 0);
  // Its own standard output, as /dev/stdout names it (standard output being a file here).
  fs::create_symlink("/proc/self/fd/1", scratch.path() / "to-stdout");
  const fs::path printed = scratch.path() / "a-directory" / "printed.txt";
  struct Case {
    std::string option;
    const char* name;
    int code;
    std::string message;  // empty: written into
  };
  const std::string device_refused = "a device or a FIFO, which only --log writes into";
  for (const Case& c : {Case{"--log", "to-device", 0, ""}, Case{"--log", "a-fifo", 0, ""},
                        Case{"--log", "to-stdout", 0, ""}, Case{"--log", "a-directory", 2, "Is a directory"},
                        Case{"--wav", "to-device", 2, device_refused}, Case{"--wav", "a-fifo", 2, device_refused},
                        Case{"--wav", "to-stdout", 2, "it is the program's own standard output"},
                        Case{"--wav", "a-directory", 2, "Is a directory"},
                        Case{"--video", "to-device", 2, device_refused}}) {
    const fs::path name = scratch.path() / c.name;
    const bool fifo_log = c.code == 0 && std::string(c.name) == "a-fifo";
    // The FIFO's reader, which the log waits for.
    std::string from_fifo;
    std::thread reader;
    if (fifo_log) reader = std::thread([&] { from_fifo = ReadWholeFile(name); });
    std::string errors;
    const std::string value = c.option == "--video" ? name.string() + ".mp4" : name.string();
    if (c.option == "--video") fs::create_symlink("/dev/null", value);
    EXPECT_EQ(RunRecorder("--date 1999-06-01 --max-refreshes 40 " + c.option + " " + value, &errors, printed), c.code)
        << c.option << " " << c.name << ": " << errors;
    if (reader.joinable()) {
      // A reader still waiting for a writer is let go.
      if (const int writer = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) close(writer);
      reader.join();
    }
    if (c.option == "--video") fs::remove(value);
    if (c.message.empty()) {
      EXPECT_EQ(errors, "") << c.option << " " << c.name;
    } else {
      EXPECT_EQ(LineCount(errors), 1u) << errors;
      EXPECT_NE(errors.find(value + "': " + c.message), std::string::npos) << errors;
    }
    if (fifo_log) {
      EXPECT_EQ(LineCount(from_fifo), 41u) << from_fifo;
    }
    if (c.code == 0 && std::string(c.name) == "to-stdout") {
      EXPECT_EQ(LineCount(ReadWholeFile(printed)), 41u);
    }
    fs::remove(printed);
  }
  EXPECT_EQ(fs::read_symlink(scratch.path() / "to-device"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(scratch.path() / "to-stdout"), "/proc/self/fd/1");
  EXPECT_TRUE(fs::is_fifo(scratch.path() / "a-fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(SortedNames(scratch.path()), (std::vector<std::string>{"a-directory", "a-fifo", "to-device", "to-stdout"}));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "a-directory"));
}

// A frame's name that holds a directory, or a link to one, is refused before the show, as every
// other output's is, rather than failing the recording when it reaches that frame.
TEST(RecorderOutputs, AFramesNameThatLeadsToADirectoryIsRefusedBeforeTheShow) {
  const ScratchDir scratch("retrace-record-links");
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  fs::create_directory(scratch.path() / "elsewhere");
  fs::create_symlink(scratch.path() / "elsewhere", frames / "000020.png");
  // Out of the frames asked for: not in the way.
  fs::create_directory(frames / "000050.png");
  std::string errors;
  EXPECT_EQ(RunRecorder("--date 1999-06-01 --max-refreshes 40 --frames " + frames.string() + " --log " +
                            (scratch.path() / "log.tsv").string() + " --to 30",
                        &errors),
            2);
  EXPECT_EQ(errors, "retrace-record: cannot write '" + (frames / "000020.png").string() + "': Is a directory\n");
  EXPECT_EQ(SortedNames(frames), (std::vector<std::string>{"000020.png", "000050.png"}));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(scratch.path() / "log.tsv"));
}

// --- Keys files that cannot be read or are too big ----------------------------------------------

TEST(RecorderKeysFile, ReadErrorsAndOversizedFilesAreRefusedWithTheFileAndLine) {
  const ScratchDir scratch("retrace-record-keys");
  fs::create_directory(scratch.path() / "a-directory");
  WriteWholeFile(scratch.path() / "long-line", "5 01" + std::string(5000, ' ') + "81\n");
  {
    // Over a million codes, in lines that are each fine.
    std::ofstream many(scratch.path() / "many-codes");
    for (int line = 0; line < 12000; ++line) {
      many << line + 1;
      for (int i = 0; i < 100; ++i) many << " 1e";
      many << '\n';
    }
  }
  struct Case {
    std::string file;
    std::string message;
  };
  for (const Case& c : {Case{(scratch.path() / "a-directory").string(), "Is a directory"},
                        Case{"/dev/zero", "'/dev/zero':1: line longer than 4096 bytes"},
                        Case{(scratch.path() / "long-line").string(), "long-line':1: line longer than 4096 bytes"},
                        Case{(scratch.path() / "many-codes").string(), "many-codes':10001: more than 1000000 scan codes"}}) {
    std::string errors;
    EXPECT_EQ(RunRecorder("--date 1999-06-01 --keys " + c.file, &errors), 2) << c.file;
    EXPECT_EQ(LineCount(errors), 1u) << errors.substr(0, 300);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors.substr(0, 300);
  }
  // The bounds are stated where the format is.
  std::string help;
  ASSERT_EQ(RunRecorder("--help", nullptr, scratch.path() / "help.txt"), 0);
  help = ReadWholeFile(scratch.path() / "help.txt");
  EXPECT_NE(help.find("at most 4096 bytes"), std::string::npos) << help;
  EXPECT_NE(help.find("at most 1000000 codes"), std::string::npos) << help;
}

// A keys file that is a FIFO or a pipe is read as its writer writes; while the recorder waits on
// it, an ending signal ends it as at any other moment, and nothing is left behind.
TEST(RecorderKeysFile, WaitingOnAFifoOrAPipeAnswersTheEndingSignals) {
  struct Case {
    const char* what;
    int signal_number;
    int code;
  };
  for (const Case& c : {Case{"a FIFO no one writes", SIGINT, 130}, Case{"a FIFO whose writer is silent", SIGTERM, 143},
                        Case{"a pipe on standard input", SIGHUP, 129}}) {
    const ScratchDir scratch("retrace-record-keys");
    const fs::path fifo = scratch.path() / "keys";
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const bool on_stdin = c.signal_number == SIGHUP;
    testing::Process recorder(
        testing::RecorderArgv({"--date", "1999-06-01", "--keys", on_stdin ? "/dev/stdin" : fifo.string(), "--log",
                               (out / "log.tsv").string(), "--wav", (out / "show.wav").string()}),
        {.errors = scratch.path() / "errors.txt", .descriptors = {{pipe_fds[0], 0}}});
    close(pipe_fds[0]);
    // A writer that has the FIFO open and says nothing (opened once the recorder reads it).
    int writer = -1;
    if (c.signal_number == SIGTERM) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(writer, 0) << c.what;
    }
    // Into its wait (however soon the signal comes, the recorder must answer it).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder.Signal(c.signal_number);
    EXPECT_TRUE(recorder.Wait(std::chrono::seconds(10))) << c.what << ": the signal was not answered";
    recorder.Signal(SIGKILL);
    recorder.Wait();
    if (writer >= 0) close(writer);
    close(pipe_fds[1]);
    EXPECT_EQ(recorder.exit_code(), c.code) << c.what;
    EXPECT_EQ(ReadWholeFile(scratch.path() / "errors.txt"), "") << c.what;
    EXPECT_TRUE(SortedNames(out).empty()) << c.what;
  }
}

// --- Full disks -------------------------------------------------------------------------------------

// Runs `script` (sh, with `arguments` as $1, $2 ...) in a mount namespace of its own, where it may
// mount file systems that no one else sees; its standard output goes to `output`. Returns the
// script's exit code, or -1 if no such namespace can be made here (that needs root, or user
// namespaces) or the script exits 99.
int RunInMountNamespace(const std::string& script, const std::vector<std::string>& arguments,
                        const fs::path& output = "/dev/null") {
  const std::vector<std::string> argv = testing::InMountNamespace(script, arguments);
  if (argv.empty()) return -1;
  testing::Process shell(argv, {.output = output, .errors = "/dev/null"});
  shell.Wait();
  const int code = shell.exit_code() >= 0 ? shell.exit_code() : -2;
  return code == 99 ? -1 : code;
}

// Runs the recorder with `arguments`, in which DISK stands for a fresh 1 MiB file system of its
// own, then copies what is on it to `copy`. Returns the exit code, or -1 if no such file system can
// be made here.
int RunOnSmallDisk(const std::string& arguments, const fs::path& scratch, const fs::path& copy, std::string* errors) {
  const fs::path disk = scratch / "disk";
  fs::create_directories(disk);
  fs::create_directories(copy);
  const fs::path errors_file = scratch / "errors.txt";
  std::vector<std::string> words = {disk.string(), errors_file.string(), copy.string(), RETRACE_RECORD_BINARY};
  for (std::string word : testing::SplitWords(arguments)) {
    for (std::size_t at; (at = word.find("DISK")) != std::string::npos;) word.replace(at, 4, disk.string());
    words.push_back(word);
  }
  const int code = RunInMountNamespace(
      "mount -t tmpfs -o size=1m retrace-full \"$1\" || exit 99; disk=$1 errors=$2 copy=$3; shift 3; "
      "\"$@\" 2>\"$errors\"; code=$?; cp -a \"$disk/.\" \"$copy/\"; exit $code",
      words);
  *errors = ReadWholeFile(errors_file);
  return code;
}

TEST(RecorderFullDisk, StopsAtTheFirstFailureWithOneMessageAndEveryOutputWhole) {
  const ScratchDir scratch("retrace-record-full");
  const fs::path copy = scratch.path() / "copy";
  std::string errors;
  const int code = RunOnSmallDisk("--date 1999-06-01 --frames DISK/frames --log DISK/log.tsv --wav DISK/show.wav",
                                  scratch.path(), copy, &errors);
  if (code == -1) GTEST_SKIP() << "no small file system can be mounted here";
  EXPECT_EQ(code, 1);
  ASSERT_EQ(LineCount(errors), 1u) << errors.substr(0, 2000);
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
  EXPECT_NE(errors.find(scratch.path().string() + "/disk/"), std::string::npos) << errors;
  // What is there is whole, and tells the same story: the log, the sound and the frames end at
  // about the same refresh, long before the show's end (it stopped, not played on).
  const std::size_t logged = ExpectWholeLog(copy / "log.tsv");
  const std::uint32_t sounded = ExpectTrueWav(copy / "show.wav");
  EXPECT_GT(logged, 20u);
  EXPECT_LT(logged, 1000u);
  // Each refresh's sound reaches its file just before its log line: when the disk fills between the
  // two, the sound holds that refresh and the log does not.
  EXPECT_LE(sounded, logged + 1);
  EXPECT_GE(sounded + 30, logged);
  std::size_t frames = 0;
  for (const std::string& name : SortedNames(copy / "frames")) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%06zu.png", frames++);
    EXPECT_EQ(name, expected);
    EXPECT_FALSE(ReadPng(copy / "frames" / name).rgb.empty()) << name << " cannot be read";
  }
  // Frames are encoded several at a time: those in hand after the one that failed are not kept.
  EXPECT_LE(frames, logged);
  EXPECT_GE(frames + kMostFramesInHand + 2, logged);
  for (const std::string& name : SortedNames(copy)) EXPECT_EQ(name.find("partial"), std::string::npos) << name;
}

// ffmpeg itself on a full disk: it says so and takes no more; the recording stops at once with
// its words, and nothing of the video is left on the disk.
TEST(RecorderFullDisk, AVideoOnAFullDiskFailsWithFfmpegsWords) {
  const ScratchDir scratch("retrace-record-full");
  const fs::path copy = scratch.path() / "copy";
  std::string errors;
  const int code = RunOnSmallDisk("--date 1999-06-01 --video DISK/show.mp4 --max-refreshes 1500", scratch.path(), copy,
                                  &errors);
  if (code == -1) GTEST_SKIP() << "no small file system can be mounted here";
  EXPECT_EQ(code, 1);
  EXPECT_EQ(LineCount(errors), 1u) << errors;
  EXPECT_NE(errors.find("show.mp4': ffmpeg "), std::string::npos) << errors;
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
  EXPECT_TRUE(SortedNames(copy).empty());
}

TEST(RecorderFullDisk, AFullStandardOutputIsNamedAndFails) {
  for (const std::string arguments : {"--date 1999-06-01 --log -", "--help"}) {
    std::string errors;
    EXPECT_EQ(RunRecorder(arguments, &errors, "/dev/full"), 1) << arguments;
    EXPECT_EQ(errors, "retrace-record: cannot write standard output: No space left on device\n") << arguments;
  }
}

// --- Ending signals sent from outside --------------------------------------------------------------

struct EndingSignal {
  int number;
  int exit_code;
  const char* name;
};

void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

class RecorderSignals : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(RecorderSignals, FinishEveryOutputWholeAndExitWithTheSignalsCode) {
  const ScratchDir scratch("retrace-record-signal");
  const fs::path frames = scratch.path() / "frames";
  fs::create_directory(frames);
  DirectoryWatch watch(frames);
  RecorderProcess recorder({"--date", "1999-06-01", "--frames", frames.string(), "--log",
                            (scratch.path() / "log.tsv").string(), "--wav", (scratch.path() / "show.wav").string()});
  // In the middle of the show, while frames, log lines and sound are being written.
  ASSERT_TRUE(watch.WaitFor([](const std::string& name) { return name == "000100.png"; }));
  recorder.Signal(GetParam().number);
  EXPECT_EQ(recorder.Wait(), GetParam().exit_code) << recorder.errors();
  EXPECT_EQ(recorder.errors(), "");
  const std::size_t logged = ExpectWholeLog(scratch.path() / "log.tsv");
  EXPECT_GE(logged, 101u);
  EXPECT_LT(logged, 3000u);  // it ended early
  EXPECT_EQ(ExpectTrueWav(scratch.path() / "show.wav"), logged);
  const auto names = SortedNames(frames);
  ASSERT_EQ(names.size(), logged);
  for (std::size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%06zu.png", i);
    EXPECT_EQ(names[i], expected);
  }
  EXPECT_FALSE(ReadPng(frames / names.back()).rgb.empty());
  EXPECT_EQ(SortedNames(scratch.path()), (std::vector<std::string>{"frames", "log.tsv", "show.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Recorder, RecorderSignals,
                         ::testing::Values(EndingSignal{SIGINT, 130, "SIGINT"}, EndingSignal{SIGTERM, 143, "SIGTERM"},
                                           EndingSignal{SIGHUP, 129, "SIGHUP"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A signal that comes while the music's temporary file exists waits until the file is gone, then
// ends the recording like any other.
TEST(RecorderSignalsAtStartUp, ASignalWhileTheMusicFileExistsEndsTheRecordingAfterItIsGone) {
  for (int run = 0; run < 3; ++run) {
    const ScratchDir scratch("retrace-record-signal");
    const fs::path runtime = scratch.path() / "runtime";
    fs::create_directory(runtime);
    DirectoryWatch watch(runtime);
    RecorderProcess recorder({"--date", "1999-06-01", "--log", (scratch.path() / "log.tsv").string(), "--wav",
                              (scratch.path() / "show.wav").string()},
                             {"XDG_RUNTIME_DIR=" + runtime.string()});
    ASSERT_TRUE(watch.WaitFor([](const std::string&) { return true; }));
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Wait(), 143) << recorder.errors();
    EXPECT_EQ(recorder.errors(), "");
    EXPECT_TRUE(SortedNames(runtime).empty());
    const std::size_t logged = ExpectWholeLog(scratch.path() / "log.tsv");
    // It ended early, long before the show's end. (How early depends on how soon a busy machine
    // lets the signals' thread run: the recording takes over a thousand refreshes a second.)
    EXPECT_LT(logged, 3000u);
    EXPECT_EQ(ExpectTrueWav(scratch.path() / "show.wav"), logged);
  }
}

// --- The WAV format's end ------------------------------------------------------------------------

TEST(RecorderWav, TheLimitIsTheMostRefreshesWhoseSizesFitThirtyTwoBits) {
  // 1/70 s of 44,100 Hz stereo 16-bit sound, and a RIFF size that counts 36 header bytes.
  EXPECT_EQ(kWavBytesPerRefresh, 44100u / 70u * 2u * 2u);
  const std::uint64_t riff_at_limit = 36 + std::uint64_t{kWavMaxRefreshes} * kWavBytesPerRefresh;
  EXPECT_LE(riff_at_limit, 0xFFFFFFFFull);
  EXPECT_GT(riff_at_limit + kWavBytesPerRefresh, 0xFFFFFFFFull);
  EXPECT_EQ(kWavMaxRefreshes, 1704352u);
}

TEST(RecorderWav, ALengthPastTheLimitIsRefusedUpFront) {
  const ScratchDir scratch("retrace-record-wav");
  const std::string wav = (scratch.path() / "show.wav").string();
  std::string errors;
  EXPECT_EQ(RunRecorder("--date 1999-06-01 --max-refreshes 1704353 --wav " + wav, &errors), 2);
  EXPECT_NE(errors.find("at most 1704352 refreshes"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_EQ(RunRecorder("--date 1999-06-01 --max-refreshes 1704352 --wav " + wav, &errors), 0) << errors;
  EXPECT_GT(ExpectTrueWav(wav), 3000u);
  // Without --wav there is no such limit.
  EXPECT_EQ(RunRecorder("--date 1999-06-01 --max-refreshes 999999999", &errors), 0) << errors;
}

TEST(RecorderWav, AFileAtItsLimitTakesNoMoreAndStaysTrue) {
  const ScratchDir scratch("retrace-record-wav");
  OutputDirectory directory;
  ASSERT_TRUE(directory.Open(scratch.path().string(), "scratch"));
  WavFile wav(3);
  ASSERT_TRUE(wav.Create(directory, "show.wav", "show.wav"));
  const std::vector<std::int16_t> sound(kAudioFramesPerRefresh * 2, 1234);
  for (int i = 0; i < 3; ++i) wav.AddRefresh(sound.data());
  EXPECT_FALSE(wav.failed());
  wav.AddRefresh(sound.data());
  ASSERT_TRUE(wav.failed());
  EXPECT_EQ(wav.failure(), "cannot write 'show.wav': a WAV file holds at most 3 refreshes of sound (its sizes are 32-bit)");
  wav.Commit();
  EXPECT_EQ(ExpectTrueWav(scratch.path() / "show.wav"), 3u);
  EXPECT_EQ(SortedNames(scratch.path()), std::vector<std::string>{"show.wav"});
}

// --- A recording asked for sound that has none ------------------------------------------------------

TEST(RecorderWav, NoMusicForARecordingWithSoundFailsAfterTheShow) {
  const ScratchDir scratch("retrace-record-silent");
  // No place at all for the music's temporary file: the runtime and temporary directories named
  // are missing, and /tmp is read-only. /tmp keeps what it holds (the build may live there), and the
  // recorder's own directory in it stays writable: it is a mount of its own, made before.
  const std::string dir = scratch.path().string();
  const std::string errors_file = (scratch.path() / "errors.txt").string();
  const int code = RunInMountNamespace(
      "mount --bind \"$1\" \"$1\" && mount --rbind /tmp /tmp && mount -o remount,bind,ro /tmp || exit 99; "
      "cd \"$1\" && XDG_RUNTIME_DIR=/nonexistent TMPDIR=/nonexistent \"$2\" --date 1999-06-01 --log - --wav show.wav "
      "2>errors.txt",
      {dir, RETRACE_RECORD_BINARY}, scratch.path() / "log.tsv");
  if (code == -1) GTEST_SKIP() << "no mount namespace here";
  const std::string errors = ReadWholeFile(errors_file);
  EXPECT_EQ(code, 1) << errors;
  EXPECT_EQ(LineCount(errors), 1u) << errors;
  EXPECT_NE(errors.find("show.wav' has no music: the music could not be started"), std::string::npos) << errors;
  // After the whole show, which ran silently to its end.
  const auto rows = ReadTabSeparated(scratch.path() / "log.tsv");
  ASSERT_GT(rows.size(), 3000u);
  EXPECT_EQ(rows.back().at(1), "text");
  EXPECT_GT(ExpectTrueWav(scratch.path() / "show.wav"), 3000u);
}

}  // namespace
}  // namespace retrace
