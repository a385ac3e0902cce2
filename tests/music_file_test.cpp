// SPDX-License-Identifier: GPL-2.0-or-later
// The module's temporary file: where it is made (and where else when a place will not take it),
// what it holds, that nothing planted is written through or read in its place, and that nothing is
// left behind on any way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mikmod.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "assets/assets.h"
#include "control/show_state.h"
#include "display/display.h"
#include "music/module_file.h"
#include "music/music.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/wav_file.h"
#include "platform/posix/posix_files.h"
#include "control/program.h"
#include "support/headless_run.h"
#include "support/music_rig.h"
#include "support/process.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using retrace::testing::ReadWholeFile;
using retrace::testing::ScratchDir;
using retrace::testing::WriteWholeFile;

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ModuleFile, IsWrittenIntoAFreshPrivateDirectoryAndRemovedWithIt) {
  struct Case {
    const char* label;
    bool runtime_dir;  // XDG_RUNTIME_DIR set; otherwise only TMPDIR
  };
  for (const Case c : {Case{"runtime directory", true}, Case{"temporary directory", false}}) {
    SCOPED_TRACE(c.label);
    const ScratchDir runtime; const ScratchDir temporary;
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime_dir ? std::optional<std::string>(runtime.path()) : std::nullopt);
    ScopedEnv tmp("TMPDIR", temporary.path().string());
    const fs::path base = c.runtime_dir ? runtime.path() : temporary.path();

    ResetShowState();
    ExtractModule();
    const auto made = Entries(base);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(ModeOf(made[0]), 0700u);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(made[0])));
    const fs::path file = made[0] / "plomdrek.tmp";
    EXPECT_EQ(ModuleFile.File.path(), file.string());
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ReadWholeFile(file), std::string(reinterpret_cast<const char*>(assets::EmbeddedModule), assets::EmbeddedModuleSize));
    // The module's memory is the frame buffer's, cleared once the module is out.
    EXPECT_TRUE(std::all_of(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), [](std::uint8_t b) { return b == 0; }));

    DeleteTempFile();
    EXPECT_TRUE(Entries(base).empty());
    EXPECT_TRUE(Entries(c.runtime_dir ? temporary.path() : runtime.path()).empty());
  }
}

TEST(ModuleFile, FrameBufferHoldsTheModuleUntilItIsWrittenOut) {
  ResetShowState();
  EXPECT_TRUE(std::equal(assets::EmbeddedModule, assets::EmbeddedModule + assets::EmbeddedModuleSize,
                         Display.FrameBuffer.begin()));
  EXPECT_TRUE(std::all_of(Display.FrameBuffer.begin() + static_cast<std::ptrdiff_t>(assets::EmbeddedModuleSize),
                          Display.FrameBuffer.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ModuleFile, IsNeverCreatedThroughSomethingAlreadyThere) {
  struct Case {
    const char* label;
    void (*plant)(const fs::path& at, const fs::path& victim);
  };
  const Case cases[] = {
      {"link to a file", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
      {"link to nothing yet", [](const fs::path& at, const fs::path& victim) {
         fs::remove(victim);
         fs::create_symlink(victim, at);
       }},
      {"file", [](const fs::path& at, const fs::path&) { WriteWholeFile(at, "someone else's"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScratchDir scratch;
    const fs::path victim = scratch.path() / "victim";
    WriteWholeFile(victim, "precious");
    const fs::path at = scratch.path() / "plomdrek.tmp";
    c.plant(at, victim);
    const std::string before = fs::exists(victim) ? ReadWholeFile(victim) : "";
    const std::string planted_before = fs::is_symlink(at) ? "" : ReadWholeFile(at);

    const int directory = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    EXPECT_EQ(CreateFreshFile(directory, "plomdrek.tmp"), -1);
    close(directory);

    EXPECT_EQ(fs::exists(victim) ? ReadWholeFile(victim) : "", before);
    if (!fs::is_symlink(at)) {
      EXPECT_EQ(ReadWholeFile(at), planted_before);
    }
  }
}

// Runs retrace-record in `cwd` with the setting `env` added; returns its exit code.
int RecordIn(const fs::path& cwd, const std::string& env, const std::string& arguments) {
  return testing::RunProcess(testing::RecorderArgv(arguments), {.env = {env}, .cwd = cwd});
}

TEST(ModuleFile, ShowWritesThroughNoLinkPlantedWhereAFixedNameWouldGo) {
  const ScratchDir scratch;
  const fs::path runtime = scratch.path() / "runtime", cwd = scratch.path() / "cwd", out = scratch.path() / "out";
  for (const auto& d : {runtime, cwd, out}) fs::create_directory(d);
  const fs::path victim = scratch.path() / "victim";
  WriteWholeFile(victim, "precious");
  fs::create_symlink(victim, runtime / "plomdrek.tmp");
  fs::create_symlink(victim, cwd / "plomdrek.tmp");

  ASSERT_EQ(RecordIn(cwd, "XDG_RUNTIME_DIR=" + runtime.string(),
                     "--date 1999-06-01 --wav " + (out / "show.wav").string()),
            0);
  EXPECT_EQ(ReadWholeFile(victim), "precious");
  EXPECT_EQ(Entries(runtime), std::vector<fs::path>{runtime / "plomdrek.tmp"});
  EXPECT_EQ(Entries(cwd), std::vector<fs::path>{cwd / "plomdrek.tmp"});
  // And the music played all the same.
  const std::string wav = ReadWholeFile(out / "show.wav");
  ASSERT_GT(wav.size(), kWavHeaderBytes);
  EXPECT_TRUE(std::any_of(wav.begin() + kWavHeaderBytes, wav.end(), [](char b) { return b != 0; }));
}

// No new descriptor can be opened while one lives (as under `ulimit -n` set too low): the lowest
// free descriptor number becomes the limit.
class NoNewDescriptors {
 public:
  NoNewDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowest_free);
    rlimit none = saved_;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoNewDescriptors(const NoNewDescriptors&) = delete;
  NoNewDescriptors& operator=(const NoNewDescriptors&) = delete;

 private:
  rlimit saved_{};
};

TEST(ModuleFile, NowhereToMakeItPausesTwentyRefreshesAndTheShowGoesOnSilently) {
  const ScratchDir scratch;
  fs::create_directory(scratch.path() / "runtime");
  ScopedEnv xdg("XDG_RUNTIME_DIR", (scratch.path() / "runtime").string());
  struct Outcome {
    std::vector<RefreshRecord> records;
    std::uint16_t flag;
    std::string failure;
  };
  auto run = [&](bool descriptors) {
    HeadlessOptions options;
    options.date = testing::kQuietDate;
    options.keep_records = true;
    options.wav_path = (scratch.path() / "sound.wav").string();
    HeadlessBackend backend(options);
    std::optional<NoNewDescriptors> limit;
    if (!descriptors) limit.emplace();
    const ProgramEnd end = RunProgram(backend);
    EXPECT_EQ(end.exit_code, 0);
    return Outcome{backend.records(), Music.MusicOffFlag, end.music_failure};
  };
  const Outcome normal = run(true);
  const Outcome failed = run(false);
  EXPECT_EQ(normal.flag, 0);
  EXPECT_EQ(normal.failure, "");
  EXPECT_EQ(failed.flag, kMusicOff);
  // The run tells why there is no music, naming every place tried.
  EXPECT_NE(failed.failure.find("plomdrek.tmp"), std::string::npos) << failed.failure;
  EXPECT_NE(failed.failure.find((scratch.path() / "runtime").string() + ": Too many open files"), std::string::npos)
      << failed.failure;
  EXPECT_NE(failed.failure.find("/tmp: Too many open files"), std::string::npos) << failed.failure;
  ASSERT_EQ(failed.records.size(), normal.records.size() + 20);
  auto startup = [](const std::vector<RefreshRecord>& records) {
    return std::count_if(records.begin(), records.end(), [](const RefreshRecord& r) { return std::string(r.scene) == "startup"; });
  };
  EXPECT_EQ(startup(failed.records), startup(normal.records) + 20);
  // After the pause the show is the same, refresh for refresh.
  for (std::size_t i = static_cast<std::size_t>(startup(normal.records)); i < normal.records.size(); ++i) {
    EXPECT_EQ(failed.records[i + 20].crc, normal.records[i].crc) << "refresh " << i;
    EXPECT_STREQ(failed.records[i + 20].scene, normal.records[i].scene);
  }
  EXPECT_TRUE(Entries(scratch.path() / "runtime").empty());
}

// Where $XDG_RUNTIME_DIR (and then $TMPDIR) will not take the file, the next place does.
TEST(ModuleFile, GoesToTheNextPlaceWhenOneWillNotTakeIt) {
  const ScratchDir scratch;
  const fs::path temporary = scratch.path() / "tmp", a_file = scratch.path() / "a-file";
  fs::create_directory(temporary);
  WriteWholeFile(a_file, "not a directory");
  const std::string missing = "/nonexistent/retrace", too_long = "/" + std::string(5000, 'x');
  struct Case {
    const char* label;
    std::optional<std::string> runtime;
    std::optional<std::string> tmpdir;
    const char* expected;  // the place the file goes to: "tmp" (the scratch one) or "/tmp"
  };
  const Case cases[] = {
      {"runtime unset", std::nullopt, temporary.string(), "tmp"},
      {"runtime empty", "", temporary.string(), "tmp"},
      {"runtime relative", "runtime", temporary.string(), "tmp"},
      {"runtime missing", missing, temporary.string(), "tmp"},
      {"runtime a file", a_file.string(), temporary.string(), "tmp"},
      {"runtime under a file", (a_file / "runtime").string(), temporary.string(), "tmp"},
      {"runtime where no one may write", "/proc", temporary.string(), "tmp"},
      {"runtime too long", too_long, temporary.string(), "tmp"},
      {"both unset", std::nullopt, std::nullopt, "/tmp"},
      {"both missing", missing, missing, "/tmp"},
      {"runtime where no one may write, tmpdir a file", "/proc", a_file.string(), "/tmp"},
      {"runtime too long, tmpdir under a file", too_long, (a_file / "tmp").string(), "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime);
    ScopedEnv tmp("TMPDIR", c.tmpdir);
    ResetShowState();
    ExtractModule();
    const fs::path file = ModuleFile.File.path();
    const fs::path base = std::string(c.expected) == "tmp" ? temporary : fs::path("/tmp");
    EXPECT_EQ(file.parent_path().parent_path(), base);
    EXPECT_EQ(file.filename(), "plomdrek.tmp");
    EXPECT_EQ(ReadWholeFile(file).size(), assets::EmbeddedModuleSize);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    DeleteTempFile();
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_TRUE(Entries(temporary).empty());
    EXPECT_EQ(ReadWholeFile(a_file), "not a directory");
  }
}

// A real full file system: a tmpfs of one page, filled. The directory and the file can be made
// there, but not written.
TEST(ModuleFile, GoesPastAFullTemporaryDirectoryAndTheMusicPlays) {
  const ScratchDir scratch;
  const fs::path full = scratch.path() / "full", listing = scratch.path() / "listing", wav = scratch.path() / "show.wav";
  fs::create_directory(full);
  const std::vector<std::string> argv = testing::InMountNamespace(
      "mount -t tmpfs -o size=4k tmpfs \"$1\" && { dd if=/dev/zero of=\"$1/filler\" bs=1k 2>/dev/null; "
      "env -u XDG_RUNTIME_DIR TMPDIR=\"$1\" \"$2\" --date 1999-06-01 --max-refreshes 300 --wav \"$3\"; "
      "echo $? > \"$4\"; ls -A \"$1\" > \"$5\"; }",
      {full.string(), RETRACE_RECORD_BINARY, wav.string(), (scratch.path() / "code").string(), listing.string()});
  if (argv.empty()) GTEST_SKIP() << "no mount namespace to be had here (unshare -m / -rm)";
  ASSERT_EQ(testing::RunProcess(argv), 0);
  EXPECT_EQ(ReadWholeFile(scratch.path() / "code"), "0\n");
  // Nothing was left in the full place, and the music went through /tmp instead.
  EXPECT_EQ(ReadWholeFile(listing), "filler\n");
  const std::string sound = ReadWholeFile(wav);
  ASSERT_GT(sound.size(), kWavHeaderBytes);
  EXPECT_TRUE(std::any_of(sound.begin() + kWavHeaderBytes, sound.end(), [](char b) { return b != 0; })) << "all silence";
}

// Someone who may write where the private directory is made (a shared temporary directory that is
// writable by all and not sticky) moves it away while the file is in it and puts something of their
// own under its name. The music is still ours, and what they put there is left alone.
TEST(ModuleFile, IsReadThroughItsOwnDescriptorWhenItsDirectoryIsSwapped) {
  struct Case {
    const char* label;
    // Puts the attacker's thing at `at`; `theirs` is a directory of theirs elsewhere.
    void (*plant)(const fs::path& at, const fs::path& theirs, const std::vector<std::uint8_t>& module);
    bool holds_module;  // whether `at` then holds their module
  };
  const Case cases[] = {
      {"a directory of the same name with another module",
       [](const fs::path& at, const fs::path&, const std::vector<std::uint8_t>& module) {
         fs::create_directory(at);
         WriteBytes(at / "plomdrek.tmp", module);
       },
       true},
      {"a link of the same name to a directory with another module",
       [](const fs::path& at, const fs::path& theirs, const std::vector<std::uint8_t>& module) {
         WriteBytes(theirs / "plomdrek.tmp", module);
         fs::create_directory_symlink(theirs, at);
       },
       true},
      {"an empty directory of the same name",
       [](const fs::path& at, const fs::path&, const std::vector<std::uint8_t>&) { fs::create_directory(at); }, false},
  };
  const std::vector<std::uint8_t> their_module =
      testing::SoloModule(testing::ShowInstrumentRecipe("lead"), "A-4 . . . C-5 . . .");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScratchDir scratch;
    const fs::path shared = scratch.path() / "shared", theirs = scratch.path() / "theirs";
    fs::create_directory(shared);
    fs::create_directory(theirs);
    fs::permissions(shared, fs::perms::all);  // rwxrwxrwx, no sticky bit
    ScopedEnv xdg("XDG_RUNTIME_DIR", shared.string());
    fs::path swapped;
    testing::MusicRig rig({}, [&] {
      const auto made = Entries(shared);
      ASSERT_EQ(made.size(), 1u);
      swapped = made[0];
      fs::rename(swapped, shared / "moved-away");
      c.plant(swapped, theirs, their_module);
    });
    ASSERT_FALSE(swapped.empty());
    // The show's own module plays: its title and eight channels, not their one.
    ASSERT_TRUE(rig.playing());
    EXPECT_STREQ(rig.module()->songname, "Retrace");
    EXPECT_EQ(rig.module()->numchn, 8);
    // Their things are as they left them; ours is emptied where it was moved to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(swapped)));
    if (c.holds_module) {
      EXPECT_EQ(ReadWholeFile(swapped / "plomdrek.tmp"), std::string(their_module.begin(), their_module.end()));
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(shared / "moved-away")));
    EXPECT_TRUE(Entries(shared / "moved-away").empty());
  }
}

TEST(ModuleFile, NothingIsLeftAfterAnyWayTheShowEnds) {
  struct Case {
    const char* label;
    std::map<std::uint32_t, std::vector<std::uint8_t>> keys;
    std::uint32_t max_refreshes;
  };
  std::map<std::uint32_t, std::vector<std::uint8_t>> f12_held;
  f12_held[1] = {0x58};
  const Case cases[] = {
      {"escape", {{6, {0x01, 0x81}}}, 0},
      {"F12 held to the end", f12_held, 0},
      {"recording limit", {}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScratchDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    testing::RunOptions options;
    options.keys = c.keys;
    options.max_refreshes = c.max_refreshes;
    const auto run = testing::RunShowHeadless(options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(Entries(runtime.path()).empty());
  }
}

}  // namespace
}  // namespace retrace
