// The music in the whole show: it never changes the show's timing, and both outputs carry it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using retrace::testing::ReadWholeFile;
using retrace::testing::RunProcess;
using retrace::testing::ScratchDir;
using retrace::testing::StartProcess;
using retrace::testing::WaitForExit;

std::vector<std::int16_t> Samples(const std::string& bytes, std::size_t skip) {
  std::vector<std::int16_t> out((bytes.size() - skip) / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[skip + 2 * i]) |
                                       (static_cast<std::uint8_t>(bytes[skip + 2 * i + 1]) << 8));
  }
  return out;
}

double Rms(const std::vector<std::int16_t>& samples) {
  double sum = 0.0;
  for (const auto s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.empty() ? 1 : samples.size()));
}

// With no sound at all, the show takes exactly the refreshes it takes with its music.
TEST(MusicInTheShow, SilentShowHasTheSameRefreshLogAsTheShowWithMusic) {
  const ScratchDir scratch;
  const std::string silent = (scratch.path() / "silent.tsv").string();
  const std::string heard = (scratch.path() / "heard.tsv").string();
  const std::string wav = (scratch.path() / "show.wav").string();
  const std::string runtime = "XDG_RUNTIME_DIR=" + scratch.path().string();
  const fs::path printed = scratch.path() / "printed.txt";
  ASSERT_EQ(RunProcess({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--log", silent}, {.env = {runtime}, .output = printed}),
            0);
  EXPECT_EQ(ReadWholeFile(printed), "");  // no word about the missing sound
  ASSERT_EQ(RunProcess({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--log", heard, "--wav", wav}, {.env = {runtime}}), 0);
  const std::string log = ReadWholeFile(heard);
  EXPECT_EQ(ReadWholeFile(silent), log);

  // The recording: one refresh of sound (630 frames) per logged refresh, and music in it.
  const std::string bytes = ReadWholeFile(wav);
  ASSERT_GT(bytes.size(), 44u);
  std::size_t refreshes = 0;
  for (const char c : log) refreshes += c == '\n' ? 1 : 0;
  --refreshes;  // the heading
  EXPECT_EQ(bytes.size() - 44, refreshes * 630 * 4);
  EXPECT_GT(Rms(Samples(bytes, 44)), 300.0);
}

// In a window the music goes to the desktop's sound through SDL (SDL's file-writing audio driver
// stands in for the sound server here), and Ctrl+C ends the show through its exit path, with exit
// code 0 and nothing left behind.
TEST(MusicInTheShow, WindowPlaysTheMusicThroughSdlUntilCtrlC) {
  const ScratchDir scratch;
  const fs::path runtime = scratch.path() / "runtime";
  fs::create_directory(runtime);
  const fs::path raw = scratch.path() / "sound.raw";
  const pid_t pid = StartProcess({RETRACE_WINDOW_BINARY},
                                 {.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                                          "SDL_DISKAUDIOFILE=" + raw.string(), "XDG_RUNTIME_DIR=" + runtime.string()}});
  ASSERT_GT(pid, 0);
  // The device plays silence until the music starts (after a date greeting, if today has one).
  // Wait for the music, however busy the machine is, and let it play half a second.
  auto music_starts = [&] {
    const std::vector<std::int16_t> sound = Samples(ReadWholeFile(raw), 0);
    return static_cast<std::size_t>(std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return v != 0; }) -
                                    sound.begin());
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && Samples(ReadWholeFile(raw), 0).size() <= music_starts()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_TRUE(fs::is_empty(runtime));
  const std::vector<std::int16_t> sound = Samples(ReadWholeFile(raw), 0);
  const std::size_t start = music_starts();
  ASSERT_GT(sound.size(), start + 44100u / 4);
  EXPECT_GT(Rms(std::vector<std::int16_t>(sound.begin() + static_cast<std::ptrdiff_t>(start), sound.end())), 300.0);
}

}  // namespace
