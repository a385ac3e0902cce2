// The whole show through the recorder and the headless backend: scene order, frames per scene,
// the hidden part after the last scene or after a quit, and holding F12.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "scenes/scene_table.h"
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

std::vector<LogLine> RecordLog(const std::string& extra) {
  char pattern[] = "/tmp/retrace-show-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path log = dir / "log.tsv";
  const std::string command =
      std::string(RETRACE_RECORD_BINARY) + " --date 1999-06-01 --log " + log.string() + " " + extra;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::vector<LogLine> lines;
  std::ifstream in(log);
  std::string text;
  std::getline(in, text);  // the header
  while (std::getline(in, text)) {
    std::stringstream fields(text);
    LogLine line;
    std::string mode, present;
    fields >> line.refresh >> mode >> line.scene >> present >> line.crc;
    line.present = present == "1";
    lines.push_back(line);
  }
  fs::remove_all(dir);
  return lines;
}

// Scene names in the order they first appear, startup and shutdown left out.
std::vector<std::string> SceneOrder(const std::vector<std::string>& scenes) {
  std::vector<std::string> order;
  for (const auto& scene : scenes) {
    if (scene == "startup" || scene == "shutdown") continue;
    if (order.empty() || order.back() != scene) order.push_back(scene);
  }
  return order;
}

TEST(ShowTimeline, TheRecorderLogGivesEachSceneItsFramesInOrder) {
  const auto log = RecordLog("");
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
  EXPECT_EQ(SceneOrder(scenes), ShowOrder());
  EXPECT_EQ(kPresentedFrames.size(), ShowScenes().size());
  for (const std::string& scene : ShowOrder()) {
    ASSERT_TRUE(kPresentedFrames.contains(scene)) << scene << " has no expected frame count";
    EXPECT_EQ(presented[scene], kPresentedFrames.at(scene)) << scene;
  }
  EXPECT_EQ(finished_banner_crcs.size(), 1u);
}

// Each press of the hidden sequence with its release, one key a refresh from `refresh` on. The
// release after the last press completes it.
std::map<std::uint32_t, std::vector<std::uint8_t>> HiddenSequenceFrom(std::uint32_t refresh) {
  std::map<std::uint32_t, std::vector<std::uint8_t>> keys;
  for (int i = 0; i < kHiddenCodeLength; ++i) {
    keys[refresh + static_cast<std::uint32_t>(i)] = {HiddenCode[i], static_cast<std::uint8_t>(HiddenCode[i] | 0x80)};
  }
  return keys;
}

struct Span {
  std::uint32_t first = 0, last = 0;
};
std::map<std::string, Span> SceneSpans(const testing::RunResult& run) {
  std::map<std::string, Span> spans;
  for (const auto& r : run.records) {
    auto [it, fresh] = spans.try_emplace(r.scene, Span{r.refresh, r.refresh});
    if (!fresh) it->second.last = r.refresh;
  }
  return spans;
}

std::vector<std::string> SceneOrder(const testing::RunResult& run) {
  std::vector<std::string> scenes;
  for (const auto& r : run.records) scenes.push_back(r.scene);
  return SceneOrder(scenes);
}

TEST(ShowTimeline, TheHiddenPartPlaysAfterTheLastSceneUntilEscape) {
  // Find where the banner runs, type the sequence during it, and press ESC a while later.
  const auto plain = testing::RunShowHeadless();
  const std::uint32_t banner = SceneSpans(plain).at("ClosingBannerScene").first;
  testing::RunOptions options;
  options.keys = HiddenSequenceFrom(banner + 100);
  const std::uint32_t unlocked = banner + 100 + kHiddenCodeLength - 1;
  const std::uint32_t escape = unlocked + 1200;
  options.keys[escape] = {0x01, 0x81};
  const auto run = testing::RunShowHeadless(options);

  auto order = ShowOrder();
  order.push_back(HiddenPartModule().name);
  EXPECT_EQ(SceneOrder(run), order);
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

TEST(ShowTimeline, TheUnlockQuitsTheShowAndTheHiddenPartFollowsAtOnce) {
  const auto plain = testing::RunShowHeadless();
  const std::uint32_t heart = SceneSpans(plain).at("HeartDissolveScene").first;
  testing::RunOptions options;
  // Typed during the column scene; the unlock lands in the heart dissolve's first pause.
  options.keys = HiddenSequenceFrom(heart - kHiddenCodeLength + 5);
  options.keys[heart + 600] = {0x01};
  const auto run = testing::RunShowHeadless(options);
  auto order = ShowOrder();
  order.erase(std::find(order.begin(), order.end(), "HeartDissolveScene") + 1, order.end());
  order.push_back(HiddenPartModule().name);
  EXPECT_EQ(SceneOrder(run), order);
  // Seen in the heart's first loop frame: that frame is its last, and its closing pause still runs.
  EXPECT_EQ(run.PresentedIn("HeartDissolveScene"), 2);
  EXPECT_GT(run.PresentedIn("HiddenPartScene"), 400);
}

TEST(ShowTimeline, HoldingF12CutsEveryLaterSceneShort) {
  testing::RunOptions options;
  options.keys = {{1, {0x58}}};
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(SceneOrder(run), ShowOrder());
  // One loop frame each, with what always runs around it.
  EXPECT_EQ(run.PresentedIn("TwistedColumnScene"), 1 + 1 + 35);
  EXPECT_EQ(run.PresentedIn("HeartDissolveScene"), 2);
  EXPECT_EQ(run.PresentedIn("HillLandscapeScene"), 2);
  EXPECT_EQ(run.PresentedIn("ClosingBannerScene"), 1);
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace retrace
