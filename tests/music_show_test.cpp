// The music in the whole show: it never changes the show's timing, and both outputs carry it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/keyboard.h"
#include "platform/headless/wav_file.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/process.h"
#include "support/music_rig.h"


namespace {

namespace fs = std::filesystem;
using retrace::testing::PeakOf;
using retrace::testing::Process;
using retrace::testing::ReadWholeFile;
using retrace::testing::RunProcess;
using retrace::testing::RmsOf;
using retrace::testing::S16Samples;
using retrace::testing::ScratchDir;
using retrace::testing::WavSamples;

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
  ASSERT_GT(bytes.size(), retrace::kWavHeaderBytes);
  std::size_t refreshes = 0;
  for (const char c : log) refreshes += c == '\n' ? 1 : 0;
  --refreshes;  // the heading
  EXPECT_EQ(bytes.size() - retrace::kWavHeaderBytes, refreshes * 630 * 4);
  EXPECT_GT(RmsOf(WavSamples(bytes)), 300.0);
}

constexpr std::size_t kFramesPerRefresh = 630;
constexpr std::size_t kFadeFrames = 221;  // 5 ms: 220 steps from full level to 0

// Where the sound of interleaved stereo `sound` ends: the frame after its last non-zero sample.
std::size_t SoundEnd(const std::vector<std::int16_t>& sound) {
  std::size_t end = sound.size();
  while (end > 0 && sound[end - 1] == 0) --end;
  return (end + 1) / 2;
}

// No click where the sound stops: the last 0.5 ms before the silence peak at no more than 30 % of
// the 50 ms before them, which peak at `playing` or more.
void ExpectNoClickAt(const std::vector<std::int16_t>& sound, std::size_t end, int playing = 1000) {
  constexpr std::size_t kHalfMillisecond = 22, kFiftyMilliseconds = 2205;
  ASSERT_GE(end, kHalfMillisecond + kFiftyMilliseconds);
  const int last = PeakOf(sound, end - kHalfMillisecond, end);
  const int before = PeakOf(sound, end - kHalfMillisecond - kFiftyMilliseconds, end - kHalfMillisecond);
  EXPECT_GE(before, playing) << "the music was not playing when it stopped";
  EXPECT_LE(last, 0.3 * before) << "peak " << last << " in the last 0.5 ms, " << before << " before";
}

// However the show ends, the music fades out within the refresh in which it stops, so the WAV
// still holds one refresh of sound per logged refresh; and the stop changes none of the show's
// timing.
TEST(MusicInTheShow, StopFadesTheSoundToSilenceWithinTheLastRefresh) {
  struct Case {
    const char* name;
    const char* keys;
    int playing;  // the least peak of the music just before the stop
  };
  // The hidden sequence typed in the figure zoom opens the hidden part, where the song loops on.
  const std::string hidden_keys = retrace::testing::KeysFileText(retrace::testing::HiddenSequenceKeys(1100, 2)) +
                                  "3600 01 81\n";
  const Case cases[] = {
      {"ESC in the figure zoom", "1500 01 81\n", 1000},
      {"the show's own end, where the last chord has all but died away", "", 100},
      {"ESC in the hidden part", hidden_keys.c_str(), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir scratch;
    const std::string keys = (scratch.path() / "keys.txt").string();
    std::ofstream(keys) << c.keys;
    const std::string silent = (scratch.path() / "silent.tsv").string();
    const std::string heard = (scratch.path() / "heard.tsv").string();
    const std::string wav = (scratch.path() / "show.wav").string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + scratch.path().string();
    const std::vector<std::string> show{RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--keys", keys, "--max-refreshes", "20000"};
    std::vector<std::string> silent_args = show, heard_args = show;
    silent_args.insert(silent_args.end(), {"--log", silent});
    heard_args.insert(heard_args.end(), {"--log", heard, "--wav", wav});
    ASSERT_EQ(RunProcess(silent_args, {.env = {runtime}}), 0);
    ASSERT_EQ(RunProcess(heard_args, {.env = {runtime}}), 0);
    const std::string log = ReadWholeFile(heard);
    EXPECT_EQ(ReadWholeFile(silent), log);
    const auto refreshes = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) - 1;

    const std::vector<std::int16_t> sound = WavSamples(ReadWholeFile(wav));
    ASSERT_EQ(sound.size(), refreshes * kFramesPerRefresh * 2);
    // The fade fills the start of the last refresh's sound and ends on an exact 0.
    const std::size_t last_refresh = (refreshes - 1) * kFramesPerRefresh;
    const std::size_t end = SoundEnd(sound);
    EXPECT_GT(end, last_refresh);
    EXPECT_LT(end, last_refresh + kFadeFrames);
    ExpectNoClickAt(sound, end, c.playing);
  }
}

// The song is arranged to end with the show: its last chord has died away when the music stops.
TEST(MusicInTheShow, ShowEndsOnAFinalChordThatHasDecayed) {
  const ScratchDir scratch;
  const std::string heard = (scratch.path() / "heard.tsv").string();
  const std::string wav = (scratch.path() / "show.wav").string();
  ASSERT_EQ(RunProcess({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--log", heard, "--wav", wav},
                       {.env = {"XDG_RUNTIME_DIR=" + scratch.path().string()}}),
            0);
  const std::string log = ReadWholeFile(heard);
  const auto refreshes = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) - 1;
  const std::vector<std::int16_t> sound = WavSamples(ReadWholeFile(wav));
  ASSERT_EQ(sound.size(), refreshes * kFramesPerRefresh * 2);
  // The music stops in the last refresh; every refresh before it played the song.
  const std::size_t stop = (refreshes - 1) * kFramesPerRefresh;
  constexpr std::size_t kBlock = 4410;  // 100 ms
  std::vector<double> levels;
  for (std::size_t at = 0; at + kBlock <= stop; at += kBlock) levels.push_back(RmsOf(sound, at, at + kBlock));
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  const double median = levels[levels.size() / 2];
  const double last = RmsOf(sound, stop - kBlock, stop);
  EXPECT_LE(20.0 * std::log10(last / median), -24.0) << "last 100 ms at RMS " << last << ", median " << median;
}

// In a window the music goes to the desktop's sound through SDL (SDL's file-writing audio driver
// stands in for the sound server here), and Ctrl+C ends the show through its exit path, with exit
// code 0 and nothing left behind.
TEST(MusicInTheShow, WindowPlaysTheMusicThroughSdlUntilCtrlC) {
  const ScratchDir scratch;
  const fs::path runtime = scratch.path() / "runtime";
  fs::create_directory(runtime);
  const fs::path raw = scratch.path() / "sound.raw";
  Process window({RETRACE_WINDOW_BINARY},
                 {.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(),
                          "XDG_RUNTIME_DIR=" + runtime.string()}});
  ASSERT_TRUE(window.started());
  // The device plays silence until the music starts (after a date greeting, if today has one).
  // Wait for the music, however busy the machine is, and let it play half a second.
  auto music_starts = [&] {
    const std::vector<std::int16_t> sound = S16Samples(ReadWholeFile(raw));
    return static_cast<std::size_t>(std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return v != 0; }) -
                                    sound.begin());
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && S16Samples(ReadWholeFile(raw)).size() <= music_starts()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  window.Signal(SIGINT);
  window.Wait();
  EXPECT_EQ(window.exit_code(), 0);
  EXPECT_TRUE(fs::is_empty(runtime));
  const std::vector<std::int16_t> sound = S16Samples(ReadWholeFile(raw));
  const std::size_t start = music_starts();
  ASSERT_GT(sound.size(), start + 44100u / 4);
  EXPECT_GT(RmsOf(std::vector<std::int16_t>(sound.begin() + static_cast<std::ptrdiff_t>(start), sound.end())), 300.0);
  // The stop let the device play the fade before it paused it.
  ExpectNoClickAt(sound, SoundEnd(sound));
}

}  // namespace
