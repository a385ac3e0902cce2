// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record --video: the video ffmpeg makes of the recording, decoded again by ffmpeg and set
// against what the recorder's frames show; and how the video fails, and ends on a signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/headless/video_file.h"
#include "platform/headless/wav_file.h"
#include "platform/picture_scaler.h"
#include "support/file_events.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/pictures.h"
#include "support/process.h"
#include "support/recorder_process.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryWatch;
using testing::LineCount;
using testing::ReadWholeFile;
using testing::RecorderProcess;
using testing::RunRecorder;
using testing::ScratchDir;
using testing::SortedNames;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

using Picture = testing::Image;

Rgb At(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.at(x, y);
  return {p[0], p[1], p[2]};
}

// `program` (ffmpeg or ffprobe) with `arguments`, saying only what goes wrong.
std::vector<std::string> Quiet(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program, "-v", "error"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// What ffmpeg (or ffprobe) writes to standard output with `arguments`; what it says goes with
// the test's output.
std::string Output(const std::string& program, const std::vector<std::string>& arguments) {
  return testing::RunForOutput(Quiet(program, arguments), {.share_errors = true}, std::chrono::minutes(10)).output;
}

// The video decoded by ffmpeg into rgb24: how many whole frames it has, and the frames of the
// chosen refreshes (the video's first frame is refresh `first`). Only those are kept, as they
// come: a video at full size is hundreds of megabytes of frames.
struct DecodedFrames {
  std::size_t count = 0;
  std::map<std::uint32_t, Picture> chosen;
};

DecodedFrames DecodeFrames(const fs::path& video, int width, int height, std::uint32_t first,
                           const std::set<std::uint32_t>& refreshes) {
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  DecodedFrames frames;
  std::size_t decoded = 0;  // bytes so far
  auto take = [&](std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t offset = decoded % size;
      const std::size_t n = std::min(piece.size(), size - offset);
      const auto refresh = static_cast<std::uint32_t>(first + decoded / size);
      if (refreshes.count(refresh)) {
        Picture& picture = frames.chosen[refresh];
        if (offset == 0) picture = {width, height, {}};
        picture.rgb.insert(picture.rgb.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
      }
      decoded += n;
      piece.remove_prefix(n);
    }
  };
  testing::StreamOutput(
      Quiet("ffmpeg", {"-i", video.string(), "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}), take,
      {.share_errors = true}, std::chrono::minutes(10));
  frames.count = decoded / size;
  std::erase_if(frames.chosen, [&](const auto& entry) { return entry.second.rgb.size() != size; });  // cut short
  return frames;
}

// The video's sound, decoded by ffmpeg into 16-bit stereo at 44,100 Hz.
std::string DecodeSound(const fs::path& video) {
  return Output("ffmpeg", {"-i", video.string(), "-map", "0:a:0", "-f", "s16le", "-ar", "44100", "-ac", "2", "-"});
}

std::string Probe(const fs::path& video, const std::string& entries) {
  std::string out = Output("ffprobe", {"-show_entries", entries, "-of", "default=nw=1:nk=1", video.string()});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// ARGB pixels (PackArgb's) as rgb24.
std::vector<std::uint8_t> RgbBytes(const std::uint32_t* pixels, std::size_t count) {
  std::vector<std::uint8_t> bytes(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
    bytes[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    bytes[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  return bytes;
}

// The recorder's frame (its PNG) of `screen`.
Picture RecordedFrame(const ScreenState& screen) {
  const int width = ScreenPixelWidth(screen.mode);
  const int height = ScreenPixelHeight(screen.mode);
  std::vector<std::uint8_t> text_pixels;
  const std::uint8_t* indices = ScreenIndices(screen, text_pixels);
  const auto colours = ScreenColours(screen, PackArgb);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colours[indices[i]];
  return {width, height, RgbBytes(pixels.data(), pixels.size())};
}

// The screen as the shared scaler draws it into a width x height video: the 4:3 box between black
// bars.
Picture Scaled(const ScreenState& screen, int width, int height) {
  const PictureBox box = FitPictureBox(width, height);
  PictureScaler scaler(screen.mode, box.width, box.height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, PackArgb(0, 0, 0));
  std::vector<std::uint8_t> text_pixels;
  scaler.Scale(ScreenIndices(screen, text_pixels), ScreenPixelWidth(screen.mode), ScreenColours(screen, PackArgb),
               pixels.data() + static_cast<std::size_t>(box.y) * width + box.x, width * 4);
  return {width, height, RgbBytes(pixels.data(), pixels.size())};
}

// How a decoded frame's samples at the source pixels' centres compare with the recorder's frame.
struct Samples {
  std::size_t count = 0;
  std::size_t exact = 0;
  std::size_t within_two = 0;
};

Samples CompareCentres(const Picture& decoded, const ScreenState& screen) {
  const PictureBox box = FitPictureBox(decoded.width, decoded.height);
  const Picture recorded = RecordedFrame(screen);
  const int width = recorded.width;
  const int height = recorded.height;
  Samples samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cx = box.x + static_cast<int>((x + 0.5) * box.width / width);
      const int cy = box.y + static_cast<int>((y + 0.5) * box.height / height);
      const Rgb got = At(decoded, cx, cy);
      const Rgb want = At(recorded, x, y);
      const int off = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
      ++samples.count;
      samples.exact += off == 0 ? 1 : 0;
      samples.within_two += off <= 2 ? 1 : 0;
    }
  }
  return samples;
}

std::map<std::uint32_t, ScreenState> Screens(const CalendarDate& date, const std::set<std::uint32_t>& refreshes) {
  testing::RunOptions options;
  options.date = date;
  options.capture = refreshes;
  options.max_refreshes = *refreshes.rbegin() + 1;
  return testing::RunShowHeadless(options).captures;
}

// Lossless: the greeting's text screen, the switch to 13h and the show's opening, refreshes 100
// to 159. Every decoded frame is the shared scaler's picture pixel for pixel, its samples at the
// pixels' centres are the recorder's frame exactly, and the sound is the recorder's sound of those
// refreshes, sample for sample.
TEST(RecorderVideo, LosslessIsTheRecordersPictureAndSoundExactly) {
  const ScratchDir scratch("retrace-video");
  const fs::path video = scratch.path() / "show.mkv";
  const fs::path wav = scratch.path() / "show.wav";
  std::string errors;
  ASSERT_EQ(RunRecorder("--date 2026-12-24 --video " + video.string() + " --video-lossless --from 100 --to 159 --wav " +
                            wav.string() + " --max-refreshes 165",
                        &errors),
            0)
      << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(Probe(video, "stream=codec_name"), "h264\nflac");
  const std::set<std::uint32_t> chosen = {100, 119, 120, 121, 122, 140, 159};
  const auto frames = DecodeFrames(video, 1600, 1200, 100, chosen);
  ASSERT_EQ(frames.count, 60u);
  const auto screens = Screens({2026, 12, 24}, chosen);
  ASSERT_EQ(screens.size(), chosen.size());
  EXPECT_EQ(screens.at(119).mode, VideoMode::Text3);
  EXPECT_EQ(screens.at(121).mode, VideoMode::Mode13h);
  for (const auto& [refresh, screen] : screens) {
    const Picture& decoded = frames.chosen.at(refresh);
    const Samples samples = CompareCentres(decoded, screen);
    EXPECT_EQ(samples.exact, samples.count) << "refresh " << refresh;
    EXPECT_TRUE(decoded.rgb == Scaled(screen, 1600, 1200).rgb) << "refresh " << refresh;
  }
  const std::string wav_bytes = ReadWholeFile(wav);
  ASSERT_GE(wav_bytes.size(), kWavHeaderBytes + 160u * kWavBytesPerRefresh);
  const std::string sound = DecodeSound(video);
  ASSERT_EQ(sound.size(), 60u * kWavBytesPerRefresh);
  EXPECT_TRUE(sound == wav_bytes.substr(kWavHeaderBytes + 100u * kWavBytesPerRefresh, 60u * kWavBytesPerRefresh));
}

// The default form, in the tumbling bar (the frames of the show hardest to keep): at least 99 % of
// the samples at the pixels' centres within 2 levels of the recorder's frame, and the sound as long
// as the picture.
TEST(RecorderVideo, TheDefaultKeepsNearlyEveryPixelWithinTwoLevels) {
  const ScratchDir scratch("retrace-video");
  const fs::path video = scratch.path() / "show.mp4";
  std::string errors;
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --video " + video.string() + " --from 560 --to 609 --max-refreshes 610",
                        &errors),
            0)
      << errors;
  EXPECT_EQ(Probe(video, "stream=codec_name"), "h264\naac");
  EXPECT_EQ(Probe(video, "stream=width,height"), "1600\n1200");
  EXPECT_EQ(Probe(video, "stream=r_frame_rate"), "70/1\n0/0");
  const std::set<std::uint32_t> chosen = {560, 585, 588, 589, 609};
  const auto frames = DecodeFrames(video, 1600, 1200, 560, chosen);
  ASSERT_EQ(frames.count, 50u);
  const auto screens = Screens({1999, 6, 1}, chosen);
  for (const auto& [refresh, screen] : screens) {
    const Samples samples = CompareCentres(frames.chosen.at(refresh), screen);
    EXPECT_GE(samples.within_two, samples.count * 99 / 100) << "refresh " << refresh;
  }
  // AAC pads its start and end; within a frame of it (1024 samples) of the picture's 50 refreshes.
  const double sound_frames = static_cast<double>(DecodeSound(video).size()) / 4;
  EXPECT_NEAR(sound_frames, 50.0 * kAudioFramesPerRefresh, 1024.0);
}

// Another size: the picture 4:3 in the middle of a 16:9 video, through the same scaler.
TEST(RecorderVideo, OtherSizesAreTheSharedScalersPictureBetweenBlackBars) {
  const ScratchDir scratch("retrace-video");
  const fs::path video = scratch.path() / "wide.mov";
  std::string errors;
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --video " + video.string() +
                            " --video-size 1280x720 --video-lossless --from 40 --to 44 --max-refreshes 45",
                        &errors),
            0)
      << errors;
  const std::set<std::uint32_t> chosen = {40, 44};
  const auto frames = DecodeFrames(video, 1280, 720, 40, chosen);
  ASSERT_EQ(frames.count, 5u);
  const auto screens = Screens({1999, 6, 1}, chosen);
  for (const auto& [refresh, screen] : screens) {
    const Picture& decoded = frames.chosen.at(refresh);
    EXPECT_TRUE(decoded.rgb == Scaled(screen, 1280, 720).rgb) << "refresh " << refresh;
    EXPECT_EQ(At(decoded, 0, 0), Rgb{}) << "the bar";
    EXPECT_EQ(At(decoded, 1279, 719), Rgb{}) << "the bar";
  }
}

// --- When the video cannot be made ------------------------------------------------------------

// A program in `directory` called ffmpeg, which runs `script`.
void FakeFfmpeg(const fs::path& directory, const std::string& script) {
  fs::create_directories(directory);
  std::ofstream(directory / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
  fs::permissions(directory / "ffmpeg", fs::perms::owner_all);
}

// Whether any process of the group that `pid` led still runs (a zombie, killed and not yet reaped
// by whoever inherited it, runs no more).
bool GroupRuns(pid_t pid) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = ReadWholeFile(entry.path() / "stat");
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = 0;
    int parent = 0, group = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d", &state, &parent, &group) == 3 && group == pid &&
        state != 'Z' && state != 'X') {
      return true;
    }
  }
  return false;
}

// Whether the process group that `pid` led is gone, nothing ffmpeg started left running either.
bool GroupGone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (GroupRuns(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The ffmpeg on the test's own PATH.
std::string RealFfmpeg() {
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find(':', at), path.size());
    const fs::path candidate = fs::path(path.substr(at, end - at)) / "ffmpeg";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return "ffmpeg";
}

// Whatever ends the video early, the file under its name is the one that was there (here an
// older video), nothing half-made is left beside it, nothing of ffmpeg is left running, and one
// line says why, soon: an ffmpeg that ends, closes its pipes and then hangs, or takes nothing more
// (as ffmpeg does on a full disk) is found out within about a second, however long the show.
TEST(RecorderVideo, AFailingOrMissingFfmpegLeavesTheOlderFileAndSaysWhy) {
  struct Case {
    const char* what;
    std::string script;  // empty: no ffmpeg on PATH
    int code;
    std::string message;
  };
  for (const Case& c : {
           Case{"missing", "", 2, "ffmpeg, which makes the video, is not on PATH"},
           Case{"refusing at once", "echo 'Unknown encoder' >&2; echo '[libx264rgb] no such encoder' >&2; exit 3", 1,
                "ffmpeg failed with exit status 3: '[libx264rgb] no such encoder'"},
           Case{"failing in the middle", "head -c 40000000 >/dev/null; echo 'No space left on device' >&2; exit 1", 1,
                "ffmpeg failed with exit status 1: 'No space left on device'"},
           Case{"killed", "head -c 40000000 >/dev/null; kill -9 $$", 1, "ffmpeg was ended by signal 9"},
           // Found out by the closed pipe, or by its end if that comes first.
           Case{"closing its input", "exec <&-; sleep 0.2; exit 0", 1, "ffmpeg stopped taking frames ("},
           Case{"closing its pipes, then hanging", "exec <&- 3<&-; sleep 60", 1,
                "ffmpeg stopped taking frames (Broken pipe)"},
           Case{"stuck on a full disk",
                "head -c 40000000 >/dev/null; echo 'av_interleaved_write_frame(): No space left on device' >&2; sleep 60",
                1, "ffmpeg stopped working on the video and was ended: 'av_interleaved_write_frame(): No space left on device'"},
           Case{"hanging, reading nothing", "sleep 60", 1, "ffmpeg stopped working on the video and was ended"},
       }) {
    const ScratchDir scratch("retrace-video");
    const fs::path bin = scratch.path() / "bin";
    const fs::path out = scratch.path() / "out";
    const fs::path pid_file = scratch.path() / "ffmpeg.pid";
    fs::create_directories(out);
    if (!c.script.empty()) FakeFfmpeg(bin, "echo $$ > " + pid_file.string() + "; " + c.script);
    // The fake's own tools (head, sleep) from the system; with no fake, nothing called ffmpeg at all.
    const std::string path = "PATH=" + bin.string() + (c.script.empty() ? "" : ":/usr/bin:/bin");
    std::ofstream(out / "show.mp4") << "an older video";
    testing::Process recorder({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--video", (out / "show.mp4").string()},
                              {.env = {path}, .errors = scratch.path() / "errors.txt"});
    // Far more than it takes, even on a busy machine; the fakes that hang would hang for longer.
    EXPECT_TRUE(recorder.Wait(std::chrono::seconds(30))) << c.what << ": still running";
    recorder.Signal(SIGKILL);
    recorder.Wait();
    const std::string errors = ReadWholeFile(scratch.path() / "errors.txt");
    EXPECT_EQ(recorder.exit_code(), c.code) << c.what << ": " << errors;
    EXPECT_EQ(LineCount(errors), 1u) << c.what << ": " << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(ReadWholeFile(out / "show.mp4"), "an older video") << c.what;
    EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"show.mp4"})) << c.what;
    if (!c.script.empty()) {
      const pid_t ffmpeg = std::atoi(ReadWholeFile(pid_file).c_str());
      ASSERT_GT(ffmpeg, 0) << c.what;
      EXPECT_TRUE(GroupGone(ffmpeg)) << c.what << ": something of ffmpeg is still running";
      if (!GroupGone(ffmpeg)) kill(-ffmpeg, SIGKILL);
    }
  }
}

// The real ffmpeg, told to end from outside in the middle of the video: it stops reading the
// frames and waits for sound that those frames hold up. The recording fails at once all the same.
TEST(RecorderVideo, FfmpegEndedFromOutsideFailsTheRecording) {
  const ScratchDir scratch("retrace-video");
  const fs::path bin = scratch.path() / "bin";
  const fs::path out = scratch.path() / "out";
  const fs::path pid_file = scratch.path() / "ffmpeg.pid";
  fs::create_directories(out);
  FakeFfmpeg(bin, "echo $$ > " + pid_file.string() + ".new; mv " + pid_file.string() + ".new " + pid_file.string() +
                      "; exec " + RealFfmpeg() + " \"$@\"");
  std::ofstream(out / "show.mp4") << "an older video";
  // The log on standard output, which grows as the recording goes.
  const fs::path log = scratch.path() / "log.tsv";
  RecorderProcess recorder({"--date", "1999-06-01", "--video", (out / "show.mp4").string(), "--video-size", "320x240",
                            "--log", "-"},
                           {"PATH=" + bin.string() + ":/usr/bin:/bin"}, log);
  // Some hundreds of refreshes in (the video holds fewer than a hundred): ffmpeg is well into it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LineCount(ReadWholeFile(log)) < 400 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(LineCount(ReadWholeFile(log)), 400u);
  const pid_t ffmpeg = std::atoi(ReadWholeFile(pid_file).c_str());
  ASSERT_GT(ffmpeg, 0);
  kill(ffmpeg, SIGTERM);
  EXPECT_EQ(recorder.Wait(30000), 1) << recorder.errors();
  EXPECT_EQ(LineCount(recorder.errors()), 1u) << recorder.errors();
  EXPECT_NE(recorder.errors().find("show.mp4': ffmpeg "), std::string::npos) << recorder.errors();
  // Stopped then, not at the show's end.
  EXPECT_LT(LineCount(ReadWholeFile(log)), 2500u);
  EXPECT_EQ(ReadWholeFile(out / "show.mp4"), "an older video");
  EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"show.mp4"}));
  EXPECT_TRUE(GroupGone(ffmpeg));
  if (!GroupGone(ffmpeg)) kill(-ffmpeg, SIGKILL);
}

// SIGINT, SIGTERM or SIGHUP while the video is being made: ffmpeg is ended at once (not left to
// finish a file no one will keep), nothing of the video is kept, the older file stays, and the
// other outputs are whole.
TEST(RecorderVideo, AnEndingSignalEndsFfmpegAndKeepsNothingOfTheVideo) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const ScratchDir scratch("retrace-video");
    const fs::path bin = scratch.path() / "bin";
    const fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    // An ffmpeg that takes all it is given and outlives the end of it: only being ended from
    // outside ends it early.
    const std::string pid_file = (scratch.path() / "ffmpeg.pid").string();
    FakeFfmpeg(bin, "echo $$ > " + pid_file + ".new; mv " + pid_file + ".new " + pid_file +
                        "; cat <&3 >/dev/null & cat >/dev/null; wait; sleep 30");
    std::ofstream(out / "show.mkv") << "an older video";
    DirectoryWatch watch(scratch.path());
    RecorderProcess recorder({"--date", "1999-06-01", "--video", (out / "show.mkv").string(), "--log",
                              (out / "log.tsv").string()},
                             {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(watch.WaitFor([](const std::string& name) { return name == "ffmpeg.pid"; }));
    const pid_t ffmpeg = std::atoi(ReadWholeFile(scratch.path() / "ffmpeg.pid").c_str());
    ASSERT_GT(ffmpeg, 0);
    recorder.Signal(signal_number);
    EXPECT_EQ(recorder.Wait(10000), 128 + signal_number) << recorder.errors();
    EXPECT_EQ(recorder.errors(), "");
    EXPECT_TRUE(GroupGone(ffmpeg)) << "something of ffmpeg is still running";
    if (!GroupGone(ffmpeg)) kill(-ffmpeg, SIGKILL);
    EXPECT_EQ(ReadWholeFile(out / "show.mkv"), "an older video");
    EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"log.tsv", "show.mkv"}));
    EXPECT_EQ(ReadWholeFile(out / "log.tsv").back(), '\n');
  }
}

// On a terminal the recording says how far it is, on one line that it clears at the end.
TEST(RecorderVideo, AProgressLineOnATerminalIsClearedAtTheEnd) {
  const ScratchDir scratch("retrace-video");
  int terminal = -1, far_end = -1;
  ASSERT_EQ(openpty(&terminal, &far_end, nullptr, nullptr, nullptr), 0);
  // The recorder gets the far end as its standard error, and neither end otherwise.
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  fcntl(far_end, F_SETFD, FD_CLOEXEC);
  const std::string video = (scratch.path() / "show.mp4").string();
  // Small: the line says the same whatever the video's size.
  testing::Process recorder({RETRACE_RECORD_BINARY, "--date", "1999-06-01", "--video", video, "--video-size", "320x240",
                             "--max-refreshes", "700"},
                            {.descriptors = {{far_end, 2}}});
  close(far_end);
  ASSERT_TRUE(recorder.started());
  std::string said;
  // Until the recorder has closed its end (then reading the terminal fails).
  testing::ReadUntilClosed(terminal, std::chrono::minutes(5), [&](std::string_view piece) { said.append(piece); });
  recorder.Wait();
  close(terminal);
  EXPECT_EQ(recorder.exit_code(), 0) << said;
  EXPECT_NE(said.find("\rretrace-record: refresh "), std::string::npos) << said;
  EXPECT_NE(said.find(" of the show, "), std::string::npos) << said;
  EXPECT_NE(said.find("\rretrace-record: finishing the video"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), std::string::npos) << "the line is rewritten, never ended";
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said.substr(said.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace retrace
