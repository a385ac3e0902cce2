// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/assets.h"
#include "display/display.h"
#include "scenes/dot_wipe_scene.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace dot_wipe;

testing::RunResult RunWipe(testing::RunOptions options = {}) {
  return testing::RunRoutineHeadless([] { DotWipeScene(); }, options);
}

std::vector<std::uint32_t> Presented(const testing::RunResult& run) { return run.PresentRefreshes("routine"); }

TEST(DotWipeScene, PresentsItsFramesOnConsecutiveRefreshes) {
  const auto run = RunWipe();
  const auto presented = Presented(run);
  ASSERT_EQ(presented.size(), static_cast<std::size_t>(testing::FramesOf("DotWipeScene")));
  for (std::size_t i = 1; i < presented.size(); ++i) EXPECT_EQ(presented[i], presented[i - 1] + 1);
}

TEST(DotWipeScene, FirstFrameShowsTheSmallestDotsAtTheBottomUnderBlackRows) {
  testing::RunOptions options;
  // The refreshes of the first wipe frame: with a fresh 13h screen the palette is set in refresh 1
  // and the first copy is made in the retrace of refresh 2.
  options.capture = {2};
  const auto run = RunWipe(options);
  ASSERT_EQ(Presented(run).front(), 2u);
  const ScreenState& first = run.captures.at(2);
  for (int row = 0; row < 100; ++row) {
    ASSERT_TRUE(std::all_of(&first.video[row * 320], &first.video[row * 320 + 320], [](auto v) { return v == 0; }))
        << row;
  }
  // Screen rows 180..199 show frame rows 80..99: sixteen copies of the smallest dot tile.
  for (int row = 180; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      ASSERT_EQ(first.video[row * 320 + column], assets::SpriteSheet[(54 + row - 180) * 320 + 278 + column % 20])
          << row << "," << column;
    }
  }
  EXPECT_EQ(first.dac[3 * 13], 60);
}

TEST(DotWipeScene, EndsWithTwoIdenticalAllGreyFrames) {
  testing::RunOptions options;
  options.capture = {32, 33};
  const auto run = RunWipe(options);
  ASSERT_EQ(Presented(run).back(), 33u);
  const auto& last = run.captures.at(33).video;
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](auto v) { return v == 13; }));
  EXPECT_EQ(run.captures.at(32).video, last);
  EXPECT_TRUE(std::all_of(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), [](auto v) { return v == 13; }));
  EXPECT_EQ(Display.DisplayOffset, 0);
}

TEST(DotWipeScene, KeysDoNotShortenIt) {
  testing::RunOptions options;
  options.keys = {{3, {0x58}}, {5, {0x01}}};  // F12 held, then ESC
  EXPECT_EQ(Presented(RunWipe(options)).size(), static_cast<std::size_t>(testing::FramesOf("DotWipeScene")));
}

}  // namespace
}  // namespace retrace
