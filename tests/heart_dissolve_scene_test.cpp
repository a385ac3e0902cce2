// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/heart_dissolve_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"
#include "display/palette.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace heart_dissolve;

constexpr int kFirstLoopRefresh = 23;  // frame, twenty waited refreshes, the palette's retrace
constexpr int kLoopFrames = 37;

struct SheetCorner {
  int row, column;
};
// The sprite sheet block each state shows: solid grey, the five dot tiles, solid black.
SheetCorner BlockOf(int state) {
  constexpr SheetCorner kBlocks[] = {{18, 194}, {54, 194}, {54, 215}, {54, 236}, {54, 257}, {54, 278}, {18, 229}};
  return kBlocks[std::min(state, 6)];
}

// The cells that dissolve first.
constexpr const char* kHeart[10] = {
    "................",
    "....##...##.....",
    "...####.####....",
    "..###########...",
    "...#########....",
    "....#######.....",
    ".....#####......",
    "......###.......",
    ".......#........",
    "................",
};
bool InHeart(int r, int c) { return kHeart[r][c] == '#'; }

bool InLogo(int row, int column) {
  return row >= kLogoFrameRow && row < kLogoFrameRow + kLogoHeight && column >= kLogoFrameColumn &&
         column < kLogoFrameColumn + kLogoWidth;
}

// The pixel at (row, column) of a grid whose heart cells show `heart` and the others `rest`, logo on top.
std::uint8_t GridPixel(int row, int column, int heart, int rest) {
  if (InLogo(row, column)) {
    return assets::SpriteSheet[(row - kLogoFrameRow) * 320 + column - kLogoFrameColumn + kLogoSheetColumn];
  }
  const SheetCorner block = BlockOf(InHeart(row / 20, column / 20) ? heart : rest);
  return assets::SpriteSheet[(block.row + row % 20) * 320 + block.column + column % 20];
}

TEST(HeartDissolveScene, PresentsItsFramesWithTwentyRefreshWaitsBeforeAndAfterTheLoop) {
  const auto run = testing::RunRoutineHeadless([] { HeartDissolveScene(); });
  std::vector<std::uint32_t> expected = {1};
  for (int i = 0; i < kLoopFrames; ++i) expected.push_back(kFirstLoopRefresh + i);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(testing::FramesOf("HeartDissolveScene")));
  EXPECT_EQ(run.PresentRefreshes("routine"), expected);
  // Twenty refreshes waited after the last frame: the routine returns in the 20th.
  EXPECT_EQ(run.records.back().refresh, static_cast<std::uint32_t>(kFirstLoopRefresh + kLoopFrames - 1 + 20));
  EXPECT_TRUE(std::all_of(HeartDissolve.DissolveCells.begin(), HeartDissolve.DissolveCells.end(),
                          [](auto s) { return s == kDissolveCellBlack; }));
  EXPECT_EQ(Palette.CurrentPalette, std::to_array(assets::BasePalette));
}

TEST(HeartDissolveScene, TheHeartGoesFirstAndTheRestFollowsElevenFramesLater) {
  // Loop frames by counter value n (50 down to 14): the states the heart and the other cells show.
  struct Stage {
    int first_n, last_n, heart, rest;
  };
  const Stage stages[] = {
      {50, 48, 1, 0}, {47, 44, 2, 0}, {43, 41, 3, 0},
      // n = 40 draws before both rules apply: the heart advances and the grey cells start.
      {40, 40, 3, 0}, {39, 36, 4, 1}, {35, 32, 5, 2}, {31, 28, 6, 3},
      {27, 24, 6, 4}, {23, 20, 6, 5}, {19, 14, 6, 6},
  };
  testing::RunOptions options;
  for (int i = 0; i < kLoopFrames; ++i) options.capture.insert(kFirstLoopRefresh + i);
  options.capture.insert(1);
  const auto run = testing::RunRoutineHeadless([] { HeartDissolveScene(); }, options);

  // The frame before the loop: all grey with the logo, under the palette found on entry.
  const ScreenState& before = run.captures.at(1);
  for (int p = 0; p < 64000; ++p) ASSERT_EQ(before.video[p], GridPixel(p / 320, p % 320, 0, 0)) << p;

  for (const Stage& stage : stages) {
    for (int n = stage.first_n; n >= stage.last_n; --n) {
      const ScreenState& frame = run.captures.at(static_cast<std::uint32_t>(kFirstLoopRefresh + 50 - n));
      for (int p = 0; p < 64000; ++p) {
        ASSERT_EQ(frame.video[p], GridPixel(p / 320, p % 320, stage.heart, stage.rest))
            << "n " << n << " row " << p / 320 << " column " << p % 320;
      }
      // The base palette's light grey is the white the column scene left.
      ASSERT_EQ(frame.dac[3 * 13], 60);
      ASSERT_EQ(frame.dac[3 * 13 + 2], 60);
    }
  }
}

TEST(HeartDissolveScene, AKeyFromTheStartDrawsOneLoopFrameThenStillWaits) {
  const std::vector<std::vector<std::uint8_t>> presses = {{0x58}, {0x01}};  // F12 held, ESC
  for (const auto& press : presses) {
    testing::RunOptions options;
    options.keys = {{1, press}};
    options.capture = {kFirstLoopRefresh};
    const auto run = testing::RunRoutineHeadless([] { HeartDissolveScene(); }, options);
    EXPECT_EQ(run.PresentRefreshes("routine"), (std::vector<std::uint32_t>{1, kFirstLoopRefresh}));
    EXPECT_EQ(run.records.back().refresh, static_cast<std::uint32_t>(kFirstLoopRefresh + 20));
    const ScreenState& frame = run.captures.at(kFirstLoopRefresh);
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(frame.video[p], GridPixel(p / 320, p % 320, 1, 0)) << p;
  }
}

TEST(HeartDissolveScene, EachStateDrawsItsSheetBlock) {
  // A state past black (none occurs) draws black too.
  for (int state = 0; state <= 7; ++state) {
    Display.FrameBuffer.fill(99);
    const int top = 37, left = 141;
    DrawDissolveCell(static_cast<std::uint16_t>(state), static_cast<std::uint16_t>(top * 320 + left));
    const SheetCorner block = BlockOf(state);
    for (int row = 0; row < 200; ++row) {
      for (int column = 0; column < 320; ++column) {
        const bool inside = row >= top && row < top + 20 && column >= left && column < left + 20;
        const std::uint8_t expected =
            inside ? assets::SpriteSheet[(block.row + row - top) * 320 + block.column + column - left] : 99;
        ASSERT_EQ(Display.FrameBuffer[row * 320 + column], expected) << state << " " << row << "," << column;
      }
    }
  }
  ResetDisplayState();
}

}  // namespace
}  // namespace retrace
