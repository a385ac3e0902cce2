// The module's temporary file: where it is made, what it holds, that nothing planted is written
// through, and that nothing is left behind on any way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "control/program.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using retrace::testing::ReadWholeFile;
using retrace::testing::ScratchDir;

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

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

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
    EXPECT_EQ(ModuleFile.TempFilePath, file.string());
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
      {"file", [](const fs::path& at, const fs::path&) { WriteText(at, "someone else's"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScratchDir scratch;
    const fs::path victim = scratch.path() / "victim";
    WriteText(victim, "precious");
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

// Runs retrace-record in `cwd` with `env` added; returns its exit code.
int RecordIn(const fs::path& cwd, const std::string& env, const std::string& arguments) {
  const std::string command = "cd '" + cwd.string() + "' && env " + env + " " + RETRACE_RECORD_BINARY + " " + arguments;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModuleFile, ShowWritesThroughNoLinkPlantedWhereAFixedNameWouldGo) {
  const ScratchDir scratch;
  const fs::path runtime = scratch.path() / "runtime", cwd = scratch.path() / "cwd", out = scratch.path() / "out";
  for (const auto& d : {runtime, cwd, out}) fs::create_directory(d);
  const fs::path victim = scratch.path() / "victim";
  WriteText(victim, "precious");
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
  ASSERT_GT(wav.size(), 44u);
  EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.end(), [](char b) { return b != 0; }));
}

TEST(ModuleFile, CreationFailurePausesTwentyRefreshesAndTheShowGoesOnSilently) {
  const ScratchDir scratch;
  auto run = [&](const std::string& runtime) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
    HeadlessOptions options;
    options.date = testing::kQuietDate;
    options.keep_records = true;
    options.wav_path = (scratch.path() / "sound.wav").string();
    HeadlessBackend backend(options);
    EXPECT_EQ(RunProgram(backend), 0);
    return std::make_pair(backend.records(), Music.MusicOffFlag);
  };
  fs::create_directory(scratch.path() / "runtime");
  WriteText(scratch.path() / "not-a-directory", "");
  const auto [normal, normal_flag] = run((scratch.path() / "runtime").string());
  const auto [failed, failed_flag] = run((scratch.path() / "not-a-directory").string());
  EXPECT_EQ(normal_flag, 0);
  EXPECT_EQ(failed_flag, kMusicOff);
  ASSERT_EQ(failed.size(), normal.size() + 20);
  auto startup = [](const std::vector<RefreshRecord>& records) {
    return std::count_if(records.begin(), records.end(), [](const RefreshRecord& r) { return std::string(r.scene) == "startup"; });
  };
  EXPECT_EQ(startup(failed), startup(normal) + 20);
  // After the pause the show is the same, refresh for refresh.
  for (std::size_t i = static_cast<std::size_t>(startup(normal)); i < normal.size(); ++i) {
    EXPECT_EQ(failed[i + 20].crc, normal[i].crc) << "refresh " << i;
    EXPECT_STREQ(failed[i + 20].scene, normal[i].scene);
  }
  EXPECT_TRUE(Entries(scratch.path() / "runtime").empty());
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

// A signal that comes while the file exists takes effect only once the file is gone.
TEST(ModuleFile, EndingSignalsWaitUntilTheFileIsGone) {
  static bool delivered = false;
  static bool file_present_at_delivery = true;
  static std::string path;
  struct sigaction action {}, previous {};
  action.sa_handler = [](int) {
    delivered = true;
    file_present_at_delivery = access(path.c_str(), F_OK) == 0;
  };
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &action, &previous), 0);

  const ScratchDir runtime;
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
  ResetShowState();
  ExtractModule();
  path = ModuleFile.TempFilePath;
  ASSERT_TRUE(fs::exists(path));
  raise(SIGHUP);
  EXPECT_FALSE(delivered);
  DeleteTempFile();
  EXPECT_TRUE(delivered);
  EXPECT_FALSE(file_present_at_delivery);
  sigaction(SIGHUP, &previous, nullptr);
}

}  // namespace
}  // namespace retrace
