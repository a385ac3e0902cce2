// SPDX-License-Identifier: GPL-2.0-or-later
// Whole shows with scripted keys, through the headless backend: none, ESC in each scene, F12 held,
// and the hidden sequence typed in a scene. What the golden logs already hold (the show without keys,
// F12 held from the title on, ESC in the figure zoom, the hidden sequence typed in the figure zoom)
// is theirs; these are the runs they do not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

class ShowKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plain_ = new testing::RunResult(testing::RunShowHeadless()); }
  static void TearDownTestSuite() { delete plain_; }
  static const testing::RunResult& Plain() { return *plain_; }

 private:
  static testing::RunResult* plain_;
};
testing::RunResult* ShowKeys::plain_ = nullptr;

TEST_F(ShowKeys, WithoutKeysTheShowRunsFromStartUpToAClearedTextScreen) {
  const testing::RunResult& run = Plain();
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.records.empty());
  EXPECT_EQ(run.records.front().scene, std::string("startup"));
  EXPECT_EQ(run.records.back().mode, VideoMode::Text3);
  // Refresh numbers run without a gap: the recorder's clock never skips a refresh.
  for (std::size_t i = 0; i < run.records.size(); ++i) ASSERT_EQ(run.records[i].refresh, i);
}

TEST_F(ShowKeys, EscapeInAnySceneEndsTheShowAfterIt) {
  const std::vector<std::string> order = Plain().SceneOrder();
  ASSERT_GE(order.size(), 2u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const testing::SceneSpan full = Plain().SpanOf(order[i]);
    const std::uint32_t at = full.first + full.length() / 2;
    testing::RunOptions options;
    options.keys = {{at, {kScanEscape}}, {at + 3, {kScanEscape | 0x80}}};
    const auto run = testing::RunShowHeadless(options);
    EXPECT_EQ(run.exit_code, 0) << order[i];
    EXPECT_EQ(run.records.back().mode, VideoMode::Text3) << order[i];
    EXPECT_EQ(run.SceneOrder(), std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(i) + 1))
        << "ESC in " << order[i];
    // The quit request is cleared on the way out.
    EXPECT_EQ(Input.KeyState, kKeyNothing) << order[i];
    // The opening scene never looks at the keys; every other one cuts itself short.
    const std::uint32_t length = run.SpanOf(order[i]).length();
    if (i == 0) {
      EXPECT_EQ(length, full.length()) << order[i];
    } else {
      EXPECT_LT(length, full.length()) << order[i];
    }
  }
}

TEST_F(ShowKeys, F12HeldFromTheStartCutsEverySceneShortAndEndsNormally) {
  // A press, then auto-repeat every few refreshes for longer than the show lasts; never released.
  testing::RunOptions options;
  options.keys[1] = {kScanF12Press};
  for (std::uint32_t r = 30; r < Plain().records.back().refresh + 100; r += 3) options.keys[r] = {kScanF12Press};
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.records.back().mode, VideoMode::Text3);
  const std::vector<std::string> order = Plain().SceneOrder();
  ASSERT_EQ(run.SceneOrder(), order);
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(run.SpanOf(order[i]).length(), Plain().SpanOf(order[i]).length()) << order[i];
  }
  // The opening never looks at the keys; every other scene draws one loop frame with what always runs
  // around it, the title its rise and the flower scene one cycle of each page.
  const struct {
    const char* scene;
    int presented;
  } cut_short[] = {
      {"DotWipeScene", testing::FramesOf("DotWipeScene")},
      {"TitleWaveScene", 52},
      {"TumblingBarScene", 1},
      {"FlowerTextScene", 7},
      {"FigureZoomScene", 1},
      {"TwistedColumnScene", 1 + 1 + 35},
      {"HeartDissolveScene", 2},
      {"HillLandscapeScene", 2},
      {"ClosingBannerScene", 1},
  };
  for (const auto& c : cut_short) EXPECT_EQ(run.PresentedIn(c.scene), c.presented) << c.scene;
  EXPECT_LT(run.records.back().refresh, Plain().records.back().refresh);
}

TEST_F(ShowKeys, TheHiddenSequenceTypedInASceneUnlocksQuitsAfterItAndTheHiddenPartFollows) {
  struct Case {
    std::string what;
    std::string scene;  // where the unlock lands
    std::uint32_t first_key;
    std::uint32_t key_spacing;
    int presented_in_scene;  // -1: only fewer than without keys
    // The scene's last frame is the one in which the unlock is seen, and the part's first the next.
    bool part_follows_at_once;
  };
  const std::uint32_t heart = Plain().SpanOf("HeartDissolveScene").first;
  const std::uint32_t banner = Plain().SpanOf("ClosingBannerScene").first;
  const Case cases[] = {
      // A press and release a refresh, typed in the column scene so that the unlock lands in the
      // heart dissolve's first pause: its first loop frame is its last, and its closing pause still
      // runs.
      {"landing in the heart dissolve's pause", "HeartDissolveScene", heart - kHiddenCodeLength + 5, 1, 2, false},
      // The last scene: it ends on the unlock as any other does, and the part plays after it.
      {"completed in the closing scene", "ClosingBannerScene", banner + 100, 1, -1, true},
  };
  for (const Case& c : cases) {
    testing::RunOptions options;
    options.keys = testing::HiddenSequenceKeys(c.first_key, c.key_spacing);
    // The last release unlocks; ESC ends the hidden part a while later.
    const std::uint32_t unlocked = c.first_key + kHiddenCodeLength * c.key_spacing - 1;
    const std::uint32_t escape = unlocked + 600;
    options.keys[escape] = {kScanEscape, kScanEscape | 0x80};
    const auto run = testing::RunShowHeadless(options);
    EXPECT_EQ(run.exit_code, 0) << c.what;
    EXPECT_EQ(Input.HiddenPartFlag, 1) << c.what;
    EXPECT_EQ(Input.HiddenCodeIndex, 0) << c.what;

    // The unlock asked for a quit: the show's scenes up to this one, then the hidden part.
    auto order = Plain().SceneOrder();
    order.erase(std::find(order.begin(), order.end(), c.scene) + 1, order.end());
    order.push_back("HiddenPartScene");
    EXPECT_EQ(run.SceneOrder(), order) << c.what;
    if (c.presented_in_scene >= 0) {
      EXPECT_EQ(run.PresentedIn(c.scene), c.presented_in_scene) << c.what;
    } else {
      EXPECT_LT(run.PresentedIn(c.scene), Plain().PresentedIn(c.scene)) << c.what;
    }
    // The hidden part presents a frame every refresh until the one in which ESC is seen.
    const auto hidden = run.PresentRefreshes("HiddenPartScene");
    ASSERT_FALSE(hidden.empty()) << c.what;
    if (c.part_follows_at_once) {
      EXPECT_EQ(run.PresentRefreshes(c.scene).back(), unlocked) << c.what;
      EXPECT_EQ(hidden.front(), unlocked + 1) << c.what;
    }
    EXPECT_EQ(hidden.back(), escape) << c.what;
    EXPECT_EQ(hidden.size(), hidden.back() - hidden.front() + 1) << c.what;
    EXPECT_EQ(run.records.back().mode, VideoMode::Text3) << c.what;
  }
}
}  // namespace
}  // namespace retrace
