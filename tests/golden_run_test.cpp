// SPDX-License-Identifier: GPL-2.0-or-later
// The golden runs: the show played with the scripts of tests/golden gives, refresh by refresh, the
// logs recorded there. A pixel or palette entry changed anywhere, or a frame shown a refresh early or
// late, changes a line. scripts/regenerate-golden records the logs again when a change is meant.
//
// All runs play one after another in this one process, so a piece of show state that a fresh show
// fails to reset shows up here as well. The logs of the shows without keys hold every scene's length
// as tests/support/scene_frames.h has it, and scripts/regenerate-golden keeps no log that does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/scene_table.h"
#include "support/files.h"
#include "support/golden_runs.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

std::string PlayAndLog(const testing::GoldenRun& run) {
  testing::RunOptions options;
  options.date = run.date;
  if (run.keys != "-") options.keys = testing::ReadKeysFile(testing::GoldenDir() / run.keys);
  options.max_refreshes = run.max_refreshes;
  const testing::ScratchDir scratch("retrace-golden");
  options.log_path = (scratch.path() / "refresh.log").string();
  testing::RunShowHeadless(options);
  return testing::ReadWholeFile(options.log_path);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(GoldenRun, EveryScriptGivesItsRecordedRefreshLog) {
  const std::vector<testing::GoldenRun> runs = testing::ReadGoldenRuns();
  ASSERT_FALSE(runs.empty());
  for (const testing::GoldenRun& run : runs) {
    const std::string golden = testing::ReadWholeFile(testing::GoldenDir() / (run.name + ".log"));
    ASSERT_FALSE(golden.empty()) << run.name;
    const std::string log = PlayAndLog(run);
    if (log == golden) continue;
    // Only the first difference: the rest usually follows from it.
    const auto got = Lines(log), want = Lines(golden);
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    ADD_FAILURE() << run.name << ".log differs first at line " << i + 1 << ":\n  golden: "
                  << (i < want.size() ? want[i] : "(end)") << "\n  now:    " << (i < got.size() ? got[i] : "(end)")
                  << "\nIf the change is meant, scripts/regenerate-golden records the logs again.";
  }
}

// The golden logs carry the scene lengths of the runs that pass, so the table's lengths are the
// show's once the logs hold them.
TEST(GoldenRun, TheShowsWithoutKeysGiveEachSceneItsFrames) {
  int shows = 0;
  for (const testing::GoldenRun& run : testing::ReadGoldenRuns()) {
    if (run.keys != "-" || run.max_refreshes != 0) continue;
    EXPECT_EQ(testing::SceneFramesFailure(testing::GoldenDir() / (run.name + ".log")), "") << run.name;
    ++shows;
  }
  EXPECT_GT(shows, 0) << "runs.txt has no show without keys";
}

TEST(GoldenRun, TheSceneTableNamesTheShowsScenesInTheOrderTheyPlay) {
  std::vector<std::string> table, show;
  for (const testing::SceneFrames& entry : testing::kShowSceneFrames) table.emplace_back(entry.scene);
  for (const SceneModule& scene : ShowScenes()) show.emplace_back(scene.name);
  EXPECT_EQ(table, show);
}

// What scripts/regenerate-golden refuses: a log of the show whose scenes are not the table's.
TEST(GoldenRun, ALogWhoseScenesDifferFromTheTableIsRefusedSayingWhere) {
  const std::string plain = testing::ReadWholeFile(testing::GoldenDir() / "plain.log");
  // The line of the opening scene's first presented frame, and all lines of the heart dissolve.
  const std::size_t opening = plain.find("\tDotWipeScene\t1\t");
  const std::size_t opening_line = plain.rfind('\n', opening) + 1;
  const std::size_t opening_end = plain.find('\n', opening) + 1;
  const std::size_t heart = plain.rfind('\n', plain.find("\tHeartDissolveScene\t")) + 1;
  const std::size_t heart_end = plain.rfind('\n', plain.rfind("\tHeartDissolveScene\t")) + 1;
  const std::size_t heart_last = plain.find('\n', heart_end) + 1;
  struct Case {
    const char* what;
    std::string log;
    const char* says;
  };
  const Case cases[] = {
      {"one frame of the opening left out", plain.substr(0, opening_line) + plain.substr(opening_end),
       "DotWipeScene presents 31 frames, not 32"},
      {"one frame of the opening twice",
       plain.substr(0, opening_end) + plain.substr(opening_line, opening_end - opening_line) + plain.substr(opening_end),
       "DotWipeScene presents 33 frames, not 32"},
      {"the heart dissolve left out", plain.substr(0, heart) + plain.substr(heart_last),
       "the scenes run DotWipeScene, TitleWaveScene, TumblingBarScene, FlowerTextScene, FigureZoomScene, "
       "TwistedColumnScene, HillLandscapeScene, ClosingBannerScene; the show's are"},
      {"no log at all", "", "not a refresh log of the recorder"},
  };
  const testing::ScratchDir scratch("retrace-golden-check");
  for (const Case& c : cases) {
    const std::filesystem::path log = scratch.path() / "changed.log";
    testing::WriteWholeFile(log, c.log);
    const std::string failure = testing::SceneFramesFailure(log);
    EXPECT_NE(failure.find(log.string() + ": "), std::string::npos) << c.what << ": " << failure;
    EXPECT_NE(failure.find(c.says), std::string::npos) << c.what << ": " << failure;
  }
  EXPECT_EQ(testing::SceneFramesFailure(testing::GoldenDir() / "plain.log"), "");
}

}  // namespace
}  // namespace retrace
