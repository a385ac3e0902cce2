// SPDX-License-Identifier: GPL-2.0-or-later
// The window where no temporary place takes the music's module file: $XDG_RUNTIME_DIR and $TMPDIR
// under a file and /tmp read-only (a mount namespace of its own). The show pauses twenty refreshes
// where the file should have been made, then plays on in silence, without a word, and exits 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "e2e/window_run.h"

namespace retrace::e2e {
namespace {

constexpr std::uint32_t kRefreshes = 420;

// How many refreshes began before the first scene's. Counted, not read from the refresh numbers: a
// busy machine makes the window miss refreshes, which the show's pauses do not count.
std::ptrdiff_t RefreshesBeforeTheFirstScene(const std::vector<LogRow>& rows) {
  return std::find_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.scene != "startup"; }) - rows.begin();
}

TEST(Window, NowhereForTheModuleFilePausesThenPlaysSilentlyWithoutAMessage) {
  WindowRun run;
  std::ofstream(run.scratch / "a-file") << "not a directory\n";
  const fs::path log = run.scratch / "window.tsv", sound = run.scratch / "sound.raw";
  // /tmp read-only, all but the test's own scratch directory.
  std::vector<std::string> arguments = {run.scratch.path().string()};
  for (const std::string& word : Probe(log, kRefreshes)) arguments.push_back(word);
  const std::vector<std::string> argv = testing::InMountNamespace(
      "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && mount --bind \"$1\" \"$1\" && "
      "mount -o remount,bind,rw \"$1\" && shift && exec \"$@\"",
      arguments);
  if (argv.empty()) GTEST_SKIP() << "no mount namespace to be had here (unshare -m / -rm)";
  const Recording& show = PlainShow();
  const EnvChanges env = {{"XDG_RUNTIME_DIR", (run.scratch / "a-file" / "runtime").string()},
                          {"TMPDIR", (run.scratch / "a-file" / "tmp").string()},
                          {"SDL_AUDIODRIVER", "disk"},
                          {"SDL_DISKAUDIOFILE", sound.string()}};
  ASSERT_TRUE(run.Start(argv, env));
  ASSERT_TRUE(run.program->Wait(RefreshTime(kRefreshes) + kQuitTimeout));
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(ReadWholeFile(run.scratch / "stderr.txt"), "");
  const auto rows = ReadProbeLog(log, nullptr);
  ASSERT_GE(rows.size(), kRefreshes / 2);
  EXPECT_EQ(RefreshesBeforeTheFirstScene(rows), RefreshesBeforeTheFirstScene(show.rows) + 20);
  const std::string heard = ReadWholeFile(sound);
  EXPECT_GT(heard.size(), 44100u * 4) << "less than a second of sound";
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](char b) { return b == 0; })) << "music where none can be";
}

}  // namespace
}  // namespace retrace::e2e
