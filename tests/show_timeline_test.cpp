// The whole show through the recorder and the headless backend: scene order, frames per scene, and
// the hidden part after the last scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/keyboard.h"
#include "scenes/scene_table.h"
#include "support/files.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

// The frames each scene of the show presents when no key is pressed, counted from the scenes' own
// timelines. The scenes and their order come from the scene table.
const std::map<std::string, int> kPresentedFrames = {
    {"DotWipeScene", 32},        {"TitleWaveScene", 351},     {"TumblingBarScene", 281},
    {"FlowerTextScene", 293},    {"FigureZoomScene", 720},    {"TwistedColumnScene", 446},
    {"HeartDissolveScene", 38},  {"HillLandscapeScene", 416}, {"ClosingBannerScene", 375},
};

std::vector<std::string> ShowOrder() {
  std::vector<std::string> names;
  for (const SceneModule& scene : ShowScenes()) names.push_back(scene.name);
  return names;
}

struct LogLine {
  std::uint32_t refresh;
  std::string scene;
  bool present;
  std::string crc;
};

std::vector<LogLine> RecordLog() {
  const testing::ScratchDir dir("retrace-show");
  const fs::path log = dir.path() / "log.tsv";
  EXPECT_EQ(testing::RunRecorder("--date 1999-06-01 --log " + log.string()), 0);
  std::vector<LogLine> lines;
  const auto rows = testing::ReadTabSeparated(log);
  for (std::size_t i = 1; i < rows.size(); ++i) {  // row 0 is the header
    const auto& f = rows[i];
    lines.push_back({static_cast<std::uint32_t>(std::stoul(f.at(0))), f.at(2), f.at(3) == "1", f.at(4)});
  }
  return lines;
}

TEST(ShowTimeline, TheRecorderLogGivesEachSceneItsFramesInOrder) {
  const auto log = RecordLog();
  std::vector<std::string> scenes;
  std::map<std::string, int> presented;
  std::set<std::string> finished_banner_crcs;
  int banner_frame = 0;
  for (const auto& line : log) {
    scenes.push_back(line.scene);
    if (!line.present) continue;
    ++presented[line.scene];
    // Banner frames 131..315 show the finished banner, unchanged.
    if (line.scene == "ClosingBannerScene" && (++banner_frame >= 131 && banner_frame <= 315)) {
      finished_banner_crcs.insert(line.crc);
    }
  }
  EXPECT_EQ(testing::SceneOrder(scenes), ShowOrder());
  EXPECT_EQ(kPresentedFrames.size(), ShowScenes().size());
  for (const std::string& scene : ShowOrder()) {
    ASSERT_TRUE(kPresentedFrames.contains(scene)) << scene << " has no expected frame count";
    EXPECT_EQ(presented[scene], kPresentedFrames.at(scene)) << scene;
  }
  EXPECT_EQ(finished_banner_crcs.size(), 1u);
}

TEST(ShowTimeline, TheHiddenPartPlaysAfterTheLastSceneUntilEscape) {
  // Find where the banner runs, type the sequence during it, and press ESC a while later.
  const auto plain = testing::RunShowHeadless();
  const std::uint32_t banner = plain.SpanOf("ClosingBannerScene").first;
  testing::RunOptions options;
  options.keys = testing::HiddenSequenceKeys(banner + 100);
  const std::uint32_t unlocked = banner + 100 + kHiddenCodeLength - 1;
  const std::uint32_t escape = unlocked + 1200;
  options.keys[escape] = {kScanEscape, kScanEscape | 0x80};
  const auto run = testing::RunShowHeadless(options);

  auto order = ShowOrder();
  order.push_back(HiddenPartModule().name);
  EXPECT_EQ(run.SceneOrder(), order);
  // The banner ends with the frame in which the unlock is seen; the part presents a frame every
  // refresh until the one in which ESC is seen.
  EXPECT_EQ(run.PresentRefreshes("ClosingBannerScene").back(), unlocked);
  const auto hidden = run.PresentRefreshes("HiddenPartScene");
  ASSERT_FALSE(hidden.empty());
  EXPECT_EQ(hidden.front(), unlocked + 1);
  EXPECT_EQ(hidden.back(), escape);
  EXPECT_EQ(hidden.size(), escape - unlocked);
  EXPECT_EQ(run.records.back().mode, VideoMode::Text3);
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace retrace
