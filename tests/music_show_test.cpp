// SPDX-License-Identifier: GPL-2.0-or-later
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
#include <string_view>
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
using retrace::testing::BandEnergyOf;
using retrace::testing::LineCount;
using retrace::testing::PeakOf;
using retrace::testing::Process;
using retrace::testing::QuietestMonoWindow;
using retrace::testing::ReadWholeFile;
using retrace::testing::RunProcess;
using retrace::testing::RmsOf;
using retrace::testing::S16Samples;
using retrace::testing::ScratchDir;
using retrace::testing::WavSamples;

// One run of retrace-record: its exit code, what it printed, its refresh log and, when it was
// given --wav, its sound file.
struct Recording {
  int exit_code = -1;
  std::string printed;
  std::string log;
  std::string wav;
};

// Records `show` (the recorder and its arguments) with a log, and a WAV when `with_music`.
Recording Record(std::vector<std::string> show, bool with_music) {
  const ScratchDir scratch;
  const fs::path log = scratch.path() / "show.tsv";
  const fs::path wav = scratch.path() / "show.wav";
  const fs::path printed = scratch.path() / "printed.txt";
  show.insert(show.end(), {"--log", log.string()});
  if (with_music) show.insert(show.end(), {"--wav", wav.string()});
  Recording recording;
  recording.exit_code = RunProcess(show, {.env = {"XDG_RUNTIME_DIR=" + scratch.path().string()}, .output = printed});
  recording.printed = ReadWholeFile(printed);
  recording.log = ReadWholeFile(log);
  if (with_music) recording.wav = ReadWholeFile(wav);
  return recording;
}

// The whole show on a quiet date with no keys, silent or with its music: several tests look at the
// same recording, so a run of the test program makes each of the two once, and only when asked.
const Recording& PlainShow(bool with_music) {
  const std::vector<std::string> show{RETRACE_RECORD_BINARY, "--date", "1999-06-01"};
  if (with_music) {
    static const Recording heard = Record(show, true);
    return heard;
  }
  static const Recording silent = Record(show, false);
  return silent;
}

// With no sound at all, the show takes exactly the refreshes it takes with its music.
TEST(MusicInTheShow, SilentShowHasTheSameRefreshLogAsTheShowWithMusic) {
  const Recording& silent = PlainShow(false);
  ASSERT_EQ(silent.exit_code, 0);
  EXPECT_EQ(silent.printed, "");  // no word about the missing sound
  const Recording& heard = PlainShow(true);
  ASSERT_EQ(heard.exit_code, 0);
  const std::string& log = heard.log;
  EXPECT_EQ(silent.log, log);

  // The recording: one refresh of sound (630 frames) per logged refresh, and music in it.
  const std::string& bytes = heard.wav;
  ASSERT_GT(bytes.size(), retrace::kWavHeaderBytes);
  const std::size_t refreshes = LineCount(log) - 1;  // the heading is no refresh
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
    // No keys is the plain show: the limit below is far past its end, so it is the same recording.
    const bool plain = std::string_view(c.keys).empty();
    const ScratchDir scratch;
    const std::string keys = (scratch.path() / "keys.txt").string();
    if (!plain) std::ofstream(keys) << c.keys;
    const std::vector<std::string> show{RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--keys", keys, "--max-refreshes", "20000"};
    Recording own_silent, own_heard;
    if (!plain) {
      own_silent = Record(show, false);
      own_heard = Record(show, true);
    }
    const Recording& silent = plain ? PlainShow(false) : own_silent;
    const Recording& heard = plain ? PlainShow(true) : own_heard;
    ASSERT_EQ(silent.exit_code, 0);
    ASSERT_EQ(heard.exit_code, 0);
    const std::string& log = heard.log;
    EXPECT_EQ(silent.log, log);
    const std::size_t refreshes = LineCount(log) - 1;

    const std::vector<std::int16_t> sound = WavSamples(heard.wav);
    ASSERT_EQ(sound.size(), refreshes * kFramesPerRefresh * 2);
    // The fade fills the start of the last refresh's sound and ends on an exact 0.
    const std::size_t last_refresh = (refreshes - 1) * kFramesPerRefresh;
    const std::size_t end = SoundEnd(sound);
    EXPECT_GT(end, last_refresh);
    EXPECT_LT(end, last_refresh + kFadeFrames);
    ExpectNoClickAt(sound, end, c.playing);
  }
}

// The song is arranged to end with the show: its last chord has died away when the music stops,
// its low voices first, so that nothing booms on under the chord's last ring.
TEST(MusicInTheShow, ShowEndsOnAFinalChordThatHasDecayed) {
  const Recording& heard = PlainShow(true);
  ASSERT_EQ(heard.exit_code, 0);
  const std::size_t refreshes = LineCount(heard.log) - 1;
  const std::vector<std::int16_t> sound = WavSamples(heard.wav);
  ASSERT_EQ(sound.size(), refreshes * kFramesPerRefresh * 2);
  // The music stops in the last refresh; every refresh before it played the song.
  const std::size_t stop = (refreshes - 1) * kFramesPerRefresh;
  constexpr std::size_t kBlock = 4410;  // 100 ms
  std::vector<double> levels;
  for (std::size_t at = 0; at + kBlock <= stop; at += kBlock) levels.push_back(RmsOf(sound, at, at + kBlock));
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  const double median = levels[levels.size() / 2];
  const double last = RmsOf(sound, stop - kBlock, stop);
  EXPECT_LE(20.0 * std::log10(last / median), -30.0) << "last 100 ms at RMS " << last << ", median " << median;
  const std::size_t tail = stop - 7 * kBlock;
  const double low = BandEnergyOf(sound, tail, stop, 20.0, 150.0);
  const double upper = BandEnergyOf(sound, tail, stop, 300.0, 3000.0);
  EXPECT_LE(10.0 * std::log10(low / upper), -8.0) << "the bass rings on under the chord's last 0.7 s";
}

// The hidden part, opened at the show's start, hears the show's sections and then a loop of the
// song's own that the module closes on itself: from 46 s on there is no hole in it, and its
// highest band holds no fizz either.
TEST(MusicInTheShow, HiddenPartHearsItsOwnLoopWithoutAHole) {
  const ScratchDir scratch;
  const std::string keys = (scratch.path() / "keys.txt").string();
  // The hidden sequence typed at refreshes 60 to 119, a press every two refreshes.
  std::ofstream(keys) << retrace::testing::KeysFileText(retrace::testing::HiddenSequenceKeys(60, 2));
  const Recording heard = Record(
      {RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--keys", keys, "--max-refreshes", "9000"}, true);
  ASSERT_EQ(heard.exit_code, 0);
  ASSERT_NE(heard.log.find("\tHiddenPartScene\t"), std::string::npos);
  const std::size_t refreshes = LineCount(heard.log) - 1;
  ASSERT_EQ(refreshes, 9000u);
  const std::vector<std::int16_t> sound = WavSamples(heard.wav);
  ASSERT_EQ(sound.size(), refreshes * kFramesPerRefresh * 2);
  // The music plays until the last refresh.
  const std::size_t stop = (refreshes - 1) * kFramesPerRefresh;
  const auto quietest = QuietestMonoWindow(sound, 46 * 44100, stop, 13230, 6615);  // 300 ms, 150 ms apart
  EXPECT_GT(quietest.level_db, -35.0) << "at frame " << quietest.frame;
  const double fizz = BandEnergyOf(sound, 0, stop, 17500.0, 22000.0);
  const double under = BandEnergyOf(sound, 0, stop, 14500.0, 17500.0);
  EXPECT_LE(10.0 * std::log10(fizz / under), -6.0);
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
