// Whole shows with scripted keys, through the headless backend: none, ESC in each scene, F12 held,
// and the hidden sequence typed in a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "support/headless_run.h"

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
  // One loop frame each, with what always runs around it.
  EXPECT_EQ(run.PresentedIn("TwistedColumnScene"), 1 + 1 + 35);
  EXPECT_EQ(run.PresentedIn("HeartDissolveScene"), 2);
  EXPECT_EQ(run.PresentedIn("HillLandscapeScene"), 2);
  EXPECT_EQ(run.PresentedIn("ClosingBannerScene"), 1);
  EXPECT_LT(run.records.back().refresh, Plain().records.back().refresh);
}

TEST_F(ShowKeys, TheHiddenSequenceTypedInASceneUnlocksQuitsAfterItAndTheHiddenPartFollows) {
  struct Case {
    std::string what;
    std::string scene;  // where the unlock lands
    std::uint32_t first_key;
    std::uint32_t key_spacing;
    int presented_in_scene;  // -1: only fewer than without keys
  };
  const std::uint32_t zoom = Plain().SpanOf("FigureZoomScene").first;
  const std::uint32_t heart = Plain().SpanOf("HeartDissolveScene").first;
  const Case cases[] = {
      // Presses and releases two refreshes apart, well inside the scene's frame loop.
      {"typed in the figure zoom's loop", "FigureZoomScene", zoom + 5, 2, -1},
      // A press and release a refresh, typed in the column scene so that the unlock lands in the
      // heart dissolve's first pause: its first loop frame is its last, and its closing pause still
      // runs.
      {"landing in the heart dissolve's pause", "HeartDissolveScene", heart - kHiddenCodeLength + 5, 1, 2},
  };
  for (const Case& c : cases) {
    testing::RunOptions options;
    options.keys = testing::HiddenSequenceKeys(c.first_key, c.key_spacing);
    // The last release unlocks; ESC ends the hidden part a while later.
    const std::uint32_t escape = c.first_key + kHiddenCodeLength * c.key_spacing + 600;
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
    EXPECT_EQ(hidden.back(), escape) << c.what;
    EXPECT_EQ(hidden.size(), hidden.back() - hidden.front() + 1) << c.what;
    EXPECT_EQ(run.records.back().mode, VideoMode::Text3) << c.what;
  }
}

}  // namespace
}  // namespace retrace
