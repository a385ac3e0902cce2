// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/twisted_column_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "control/show_state.h"
#include "display/display.h"
#include "display/palette.h"
#include "display/picture_memory.h"
#include "objects3d/trig.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace twisted_column;

constexpr std::uint32_t kFirstLoopRefresh = 3;  // the opening frame, then the palette's retrace
constexpr int kLoopFrames = 410;

struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb Entry(const std::array<std::uint8_t, kDacBytes>& dac, int entry) {
  return {dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]};
}

TEST(TwistedColumnScene, FaceSpansAtTellingAngles) {
  struct Case {
    int angle;
    ColumnFaces span;
  };
  const Case cases[] = {
      {0, {66, 254, 254}}, {15, {87, 87, 263}},  {30, {75, 121, 263}}, {45, {62, 160, 257}},
      {60, {55, 199, 245}}, {75, {55, 233, 233}}, {90, {66, 66, 254}},
  };
  ResetShowState();
  BuildColumnFaceTable();
  for (const Case& c : cases) EXPECT_EQ(TwistedColumn.ColumnFaceTable[c.angle], c.span) << c.angle;
  int widest = 0;
  for (const ColumnFaces& span : TwistedColumn.ColumnFaceTable) {
    ASSERT_LE(span.left, span.middle);
    ASSERT_LE(span.middle, span.right);
    widest = std::max({widest, span.middle - span.left, span.right - span.middle});
  }
  EXPECT_EQ(widest, 190);
  ResetShowState();
}

TEST(TwistedColumnScene, WiderFacesAreBrighter) {
  struct Case {
    int width;
    std::uint8_t shade;
  };
  const Case cases[] = {{0, 0},      {35, 0},     {36, 0x20},  {47, 0x20},  {48, 0x30},
                        {59, 0x30},  {60, 0x40},  {188, 0xE0}, {190, 0xE0}, {192, 0xF0}, {203, 0xF0}};
  for (const Case& c : cases) EXPECT_EQ(FaceShade(c.width), c.shade) << c.width;
}

TEST(TwistedColumnScene, SpansSpreadAboutTheFirst256TexelsOverTheFace) {
  ResetShowState();
  for (std::size_t i = 0; i < TitleMemory.size(); ++i) TitleMemory[i] = static_cast<std::uint8_t>(i % 7);
  struct Case {
    int row, first, width;
  };
  // Narrow faces step one texel a pixel; the bottom row's run past the texture stays in the spare bytes.
  const Case cases[] = {{10, 100, 0}, {10, 100, 1}, {199, 0, 5}, {199, 100, 6}, {50, 66, 188}, {120, 87, 176}};
  for (const Case& c : cases) {
    Display.FrameBuffer.fill(0xFF);
    DrawColumnSpan(c.row, c.first, c.first + c.width, 0x40);
    const int step = std::max(100 * c.width / 256, 1);
    for (int column = 0; column < 320; ++column) {
      std::uint8_t expected = 0xFF;
      if (column >= c.first && column < c.first + c.width) {
        const int p = column - c.first + 1;
        const int texel = (100 * p + step - 1) / step - 1;  // ceil(100 p / step) - 1
        expected = static_cast<std::uint8_t>(TitleMemory[c.row * 320 + texel] | 0x40);
      }
      ASSERT_EQ(Display.FrameBuffer[c.row * 320 + column], expected) << c.width << " column " << column;
    }
  }
  ResetShowState();
}

TEST(TwistedColumnScene, TextureIsTheFlowerCornerEnlargedThreeByTwo) {
  ResetShowState();
  BuildColumnTexture();
  const auto level = [](std::uint8_t value) { return value / 0x20; };  // 0x20..0xA0 are levels 1..5
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 318; ++column) {
      ASSERT_EQ(TitleMemory[row * 320 + column],
                level(assets::FlowerPicture[(100 + row / 2) * 320 + column / 3]))
          << row << "," << column;
    }
    // The last two columns keep what the title picture left there.
    ASSERT_EQ(TitleMemory[row * 320 + 318], assets::TitlePicture[row * 320 + 318]);
    ASSERT_EQ(TitleMemory[row * 320 + 319], assets::TitlePicture[row * 320 + 319]);
  }
  ResetShowState();
}

TEST(TwistedColumnScene, PaletteShadesAndOpeningPurple) {
  ResetShowState();
  BuildTwistPalette();
  struct Case {
    int entry;
    Rgb target;
  };
  const Case cases[] = {
      {1, {38, 10, 20}},   {5, {36, 10, 16}},   {33, {39, 11, 21}},  // level 1, brightness 2
      {243, {57, 28, 39}},                                          // the background: level 3 at 15
      {244, {62, 31, 42}}, {14, {53, 22, 33}},                      // the curtain's pink
      {17, {36, 36, 36}},   {21, {12, 16, 16}},                      // brightness 1 never occurs
      {48, {14, 5, 9}},                                             // between the ramps: untouched
  };
  for (const Case& c : cases) EXPECT_EQ(Entry(Palette.TargetPalette, c.entry), c.target) << c.entry;
  EXPECT_EQ(Entry(Palette.CurrentPalette, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(Palette.CurrentPalette, 13), (Rgb{60, 60, 60}));
  for (int entry : {1, 12, 14, 128, 255}) EXPECT_EQ(Entry(Palette.CurrentPalette, entry), (Rgb{47, 0, 20})) << entry;
  ResetShowState();
}

TEST(TwistedColumnScene, RowsTurnFourDegreesAFrameAndWrap) {
  struct Case {
    std::uint16_t angle;
    std::int16_t accumulator;
    std::uint8_t direction;
    int row;
    std::uint16_t angle_after;
    std::int16_t accumulator_after;
  };
  // Row 90's cosine is 0, row 0's is 255, row 180's is -255.
  const Case cases[] = {
      {359, 0, 0, 90, 3, 0},
      {356, -150, 0, 90, 359, 0},     // 356 + 4 wraps to 0, the step down wraps to 359
      {100, 300, 0, 90, 106, 0},      // two whole degrees of drift at once
      {10, -149, 0, 0, 14, -404},
      {10, 0, 0xFF, 0, 14, 255},
      {10, 0, 0xFF, 180, 14, -255},
  };
  for (const Case& c : cases) {
    ResetShowState();
    TwistedColumn.RowAngles[c.row] = c.angle;
    TwistedColumn.TwistAccumulators[c.row] = c.accumulator;
    TwistedColumn.TwistDirection = c.direction;
    AdvanceTwist();
    EXPECT_EQ(TwistedColumn.RowAngles[c.row], c.angle_after) << c.angle << " row " << c.row;
    EXPECT_EQ(TwistedColumn.TwistAccumulators[c.row], c.accumulator_after) << c.angle << " row " << c.row;
  }
  ResetShowState();
}

TEST(TwistedColumnScene, TheTwistWindsUpOverOneHundredFramesAndUnwindsOverTheNext) {
  ResetShowState();
  std::array<int, 200> turned{};  // unwrapped total turn of each row
  for (int update = 1; update <= 200; ++update) {
    const auto before = TwistedColumn.RowAngles;
    AdvanceTwist();
    for (int y = 0; y < 200; ++y) turned[y] += (TwistedColumn.RowAngles[y] - before[y] + 360) % 360;
    if (update == 100) {
      // Each row drifts cos(y)/150 of a degree a frame: against the spin above row 90, with it below.
      for (int y : {0, 45, 90, 135, 199}) EXPECT_NEAR(turned[y], 400 - 100 * CosTable[y] / 150, 2) << y;
      EXPECT_EQ(TwistedColumn.TwistDirection, 0xFF);
    }
  }
  for (int y = 0; y < 200; ++y) EXPECT_NEAR(turned[y], 800, 2) << y;
  EXPECT_EQ(TwistedColumn.TwistDirection, 0);
  ResetShowState();
}

TEST(TwistedColumnScene, CurtainComesInFromTheLeftWithAWavyEdge) {
  ResetShowState();
  const auto covered = [](int row) {
    return static_cast<int>(std::count(&Display.FrameBuffer[row * 320], &Display.FrameBuffer[row * 320 + 320], 14));
  };
  for (int step = 1; step <= 200; ++step) {
    Display.FrameBuffer.fill(243);
    DrawCurtain();
    int widest = 0;
    for (int y = 0; y < 200; ++y) {
      widest = std::max(widest, covered(y));
      // Always a run from the left edge.
      ASSERT_TRUE(std::all_of(&Display.FrameBuffer[y * 320], &Display.FrameBuffer[y * 320 + covered(y)],
                              [](auto v) { return v == 14; }));
    }
    if (step < 19) {
      ASSERT_EQ(widest, 0) << step;
    }
    if (step == 19) {
      EXPECT_EQ(TwistedColumn.CurtainOffset, -22);
      EXPECT_EQ(TwistedColumn.CurtainDivisor, 21);
      EXPECT_GT(widest, 0);
      // Row 0 reads entry 152 of the sine table; the edge is floor((sin + 256) / 21) - 22.
      EXPECT_EQ(covered(0), std::max((SinTable[152] + 256) / 21 - 22, 0));
    }
    if (step == 130) {
      // The scene's last curtain step: the edge has not reached the right side.
      EXPECT_EQ(TwistedColumn.CurtainOffset, 200);
      EXPECT_LT(widest, 320);
      EXPECT_GE(widest, 200);
    }
  }
  // Past the scene's steps the offset stops at 320 and the curtain covers every row.
  EXPECT_EQ(TwistedColumn.CurtainOffset, 320);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(covered(y), 320) << y;
  ResetShowState();
}

struct ColumnRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;
  std::array<std::uint8_t, kDacBytes> palette_after{};
  const ScreenState& Loop(int frame) const { return run.captures.at(kFirstLoopRefresh + frame - 1); }
};

ColumnRun RunColumn(const testing::RunOptions& options) {
  ColumnRun column;
  column.run = testing::RunRoutineHeadless([] { TwistedColumnScene(); }, options);
  column.presented = column.run.PresentRefreshes("routine");
  column.palette_after = Palette.CurrentPalette;
  return column;
}

std::vector<std::uint32_t> Consecutive(std::uint32_t first, int count) {
  std::vector<std::uint32_t> refreshes;
  for (int i = 0; i < count; ++i) refreshes.push_back(first + static_cast<std::uint32_t>(i));
  return refreshes;
}

TEST(TwistedColumnScene, PresentsItsFramesAndEndsAllWhite) {
  testing::RunOptions options;
  options.capture = {1, kFirstLoopRefresh, kFirstLoopRefresh + 369, kFirstLoopRefresh + 370,
                     kFirstLoopRefresh + kLoopFrames - 1, kFirstLoopRefresh + 444};
  const ColumnRun column = RunColumn(options);
  std::vector<std::uint32_t> expected = {1};
  for (auto r : Consecutive(kFirstLoopRefresh, kLoopFrames + 35)) expected.push_back(r);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(testing::FramesOf("TwistedColumnScene")));
  EXPECT_EQ(column.presented, expected);

  // The opening frame: colour 12 and the logo.
  const ScreenState& opening = column.run.captures.at(1);
  EXPECT_EQ(std::count(opening.video.begin(), opening.video.end(), 12), 64000 - kLogoWidth * kLogoHeight);

  // The first loop frame: every row at angle 0, so only the left face (columns 66..253, 188 wide,
  // brightness 0xE0), on the background.
  const ScreenState& first = column.Loop(1);
  for (int row = 0; row < 200; ++row) {
    for (int column_x = 0; column_x < 244; ++column_x) {
      std::uint8_t expected_pixel = 243;
      if (column_x >= 66 && column_x < 254) {
        const int texel = (100 * (column_x - 65) + 72) / 73 - 1;
        expected_pixel = static_cast<std::uint8_t>(TitleMemory[row * 320 + texel] | 0xE0);
      }
      ASSERT_EQ(first.video[row * 320 + column_x], expected_pixel) << row << "," << column_x;
    }
  }

  // The capture of a frame shows the palette of the next frame, set before it is drawn. The frame for
  // n = 40 (loop frame 371) changes the target after its own palette steps: colours still stand at
  // the scene's in frame 371, and head for white from frame 372 on, all but the curtain.
  EXPECT_EQ(Entry(column.Loop(370).dac, 243), (Rgb{57, 28, 39}));
  EXPECT_EQ(Entry(column.Loop(371).dac, 243), (Rgb{59, 30, 41}));
  EXPECT_EQ(Entry(column.Loop(371).dac, 14), (Rgb{53, 22, 33}));

  for (int entry = 0; entry < 256; ++entry) EXPECT_EQ(Entry(column.palette_after, entry), (Rgb{60, 60, 60}));
  const ScreenState& last = column.run.captures.at(kFirstLoopRefresh + 444);
  for (int entry = 1; entry < 256; ++entry) ASSERT_EQ(Entry(last.dac, entry), (Rgb{60, 60, 60})) << entry;
  // The closing fade presents the last loop frame again and again.
  EXPECT_EQ(last.video, column.Loop(kLoopFrames).video);
  EXPECT_EQ(Display.DisplayOffset, 0);
}

TEST(TwistedColumnScene, AKeyFromTheStartRunsOneLoopFrameThenTheWholeFade) {
  const std::vector<std::vector<std::uint8_t>> presses = {{0x58}, {0x01}};
  for (const auto& press : presses) {
    testing::RunOptions options;
    options.keys = {{1, press}};
    options.capture = {kFirstLoopRefresh, kFirstLoopRefresh + 35};
    const ColumnRun column = RunColumn(options);
    std::vector<std::uint32_t> expected = {1};
    for (auto r : Consecutive(kFirstLoopRefresh, 36)) expected.push_back(r);
    EXPECT_EQ(column.presented, expected);
    // The one loop frame stays on screen while it goes white.
    EXPECT_EQ(column.run.captures.at(kFirstLoopRefresh).video, column.run.captures.at(kFirstLoopRefresh + 35).video);
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(Entry(column.palette_after, entry), (Rgb{60, 60, 60}));
    EXPECT_EQ(TwistedColumn.ColumnFaceTable[90], (ColumnFaces{66, 66, 254}));
  }
}

}  // namespace
}  // namespace retrace
