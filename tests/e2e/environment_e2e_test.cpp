// SPDX-License-Identifier: GPL-2.0-or-later
// The window program where a desktop is not as expected: its music through a real audio sink or no
// audio device at all, a working directory it cannot write, no HOME, no XDG_RUNTIME_DIR or one that
// cannot take the module file. The show always runs, refresh for refresh as the recorder plays it in the
// same surroundings, and leaves nothing behind.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/window_run.h"
#include "support/sound.h"

namespace retrace::e2e {
namespace {

// Past a date greeting (120 refreshes) and the pause of a failed module file (20), well into the
// first scenes.
constexpr std::uint32_t kRefreshes = 420;

enum class RuntimeDir { Private, Unset, UnderAFile };

struct Surroundings {
  const char* name;
  RuntimeDir runtime;
  bool home;
  bool read_only_cwd;  // the working directory is /proc, where no one may create a file
  bool audio_device;   // SDL's file-writing audio driver; otherwise no audio driver at all
  bool music_heard;
};

void PrintTo(const Surroundings& s, std::ostream* out) { *out << s.name; }

class InSurroundings : public ::testing::TestWithParam<Surroundings> {};

TEST_P(InSurroundings, TheShowRunsAsRecordedAndLeavesNothingBehind) {
  const Surroundings& s = GetParam();
  WindowRun run;
  const fs::path cwd = run.scratch / "cwd", runtime = run.scratch / "runtime", tmp = run.scratch / "tmp";
  for (const auto& dir : {cwd, runtime, tmp}) fs::create_directory(dir);
  std::ofstream(run.scratch / "a-file") << "not a directory\n";
  const fs::path sound = run.scratch / "sound.raw";

  // What both the window and the recorder see.
  EnvChanges shared = {{"TMPDIR", tmp.string()}};
  if (s.runtime == RuntimeDir::Private) shared["XDG_RUNTIME_DIR"] = runtime.string();
  if (s.runtime == RuntimeDir::Unset) shared["XDG_RUNTIME_DIR"] = std::nullopt;
  if (s.runtime == RuntimeDir::UnderAFile) shared["XDG_RUNTIME_DIR"] = (run.scratch / "a-file" / "runtime").string();
  if (!s.home) shared["HOME"] = std::nullopt;
  EnvChanges window = shared;
  window["SDL_AUDIODRIVER"] = s.audio_device ? "disk" : "no-such-audio-driver";
  window["SDL_DISKAUDIOFILE"] = sound.string();

  const fs::path log = run.scratch / "window.tsv";
  ASSERT_TRUE(run.Start(Probe(log, kRefreshes), window, s.read_only_cwd ? fs::path("/proc") : cwd));
  ASSERT_TRUE(run.program->Wait(RefreshTime(kRefreshes) + kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0) << ReadWholeFile(run.scratch / "stderr.txt");

  const Recording recorded = Record({"--date", TodayArgument()}, 1, 0, run.scratch, shared);
  const auto rows = ReadProbeLog(log, nullptr);
  ASSERT_GE(rows.size(), kRefreshes / 2);
  EXPECT_TRUE(SameRefreshes(rows, recorded.rows, rows.size()));

  const double rms = testing::RmsOf(testing::S16Samples(ReadWholeFile(sound)));
  if (s.music_heard) {
    EXPECT_GT(rms, 300.0) << "the music did not reach the audio sink";
  } else {
    EXPECT_LT(rms, 1.0) << "music where there should be silence";
  }
  EXPECT_TRUE(IsEmptyDirectory(cwd));
  EXPECT_TRUE(IsEmptyDirectory(runtime));
  EXPECT_TRUE(IsEmptyDirectory(tmp));
}

INSTANTIATE_TEST_SUITE_P(
    Window, InSurroundings,
    ::testing::Values(Surroundings{"MusicReachesTheAudioSink", RuntimeDir::Private, true, false, true, true},
                      Surroundings{"NoAudioDeviceAtAll", RuntimeDir::Private, true, false, false, false},
                      Surroundings{"ReadOnlyWorkingDirectory", RuntimeDir::Private, true, true, true, true},
                      Surroundings{"NoHome", RuntimeDir::Private, false, false, true, true},
                      Surroundings{"NoRuntimeDirectory", RuntimeDir::Unset, true, false, true, true},
                      // The module file goes to $TMPDIR instead, and the music plays.
                      Surroundings{"RuntimeDirectoryUnusable", RuntimeDir::UnderAFile, true, false, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

// The music through a sound server, as on a desktop: SDL's PulseAudio output, a null sink, and what
// the sink played recorded from its monitor.
TEST(Window, MusicReachesASoundServer) {
  WindowRun run;
  const fs::path server_dir = run.scratch / "pulse", runtime = run.scratch / "runtime";
  fs::create_directory(server_dir);
  fs::create_directory(runtime);
  SoundServer server(server_dir);
  ASSERT_TRUE(server.ok()) << "cannot start pulseaudio (run scripts/install-deps): "
                           << ReadWholeFile(server_dir / "server.log");
  const fs::path sound = run.scratch / "heard.raw";
  ASSERT_TRUE(server.StartRecording(sound));
  EnvChanges env = server.ClientEnv();
  env["XDG_RUNTIME_DIR"] = runtime.string();
  ASSERT_TRUE(run.Start(Probe(run.scratch / "window.tsv", kRefreshes), env));
  ASSERT_TRUE(run.program->Wait(RefreshTime(kRefreshes) + kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0) << ReadWholeFile(run.scratch / "stderr.txt");
  server.StopRecording();
  const std::string heard = ReadWholeFile(sound);
  EXPECT_GT(heard.size(), 44100u * 4) << "less than a second of sound";
  EXPECT_GT(testing::RmsOf(testing::S16Samples(heard)), 300.0) << "the sound server heard only silence";
  EXPECT_TRUE(IsEmptyDirectory(runtime));
}

}  // namespace
}  // namespace retrace::e2e
