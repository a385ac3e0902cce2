// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/figure_zoom_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "assets/assets.h"
#include "control/input.h"
#include "control/keyboard.h"
#include "control/show_state.h"
#include "display/display.h"
#include "display/palette.h"
#include "scenes/flower_text_scene.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace figure_zoom;
using flower_text::LoadFlowerPalette;

// The tests below rely on 720 frames: they index up to frame 719 and expect 90 steps of eight
// frames each.
constexpr int kFullRunFrames = testing::FramesOf("FigureZoomScene");

using Rgb = std::array<std::uint8_t, 3>;

// An entry takes three consecutive bytes, so entry 77 is bytes 231 to 233; the array result lets a
// test compare all three components at once.
Rgb Colour(const std::uint8_t* palette, int entry) {
  return {palette[3 * entry], palette[3 * entry + 1], palette[3 * entry + 2]};
}

// The right and bottom bounds are exclusive. Comparisons with the flower picture skip this
// rectangle, since the logo's pixels need not match the picture.
bool InLogo(int x, int y) {
  return x >= kLogoFrameColumn && x < kLogoFrameColumn + kLogoWidth && y >= kLogoFrameRow &&
         y < kLogoFrameRow + kLogoHeight;
}

// Tenths of the factor shown in each frame of an untouched run, and whether it shows the back view.
struct Shown {
  int tenths;
  bool back;
};

// Steps the factor without drawing anything. ZoomStep also works through the global FigureZoom
// state, so that state is reset first to start from a known point and again afterwards to leave
// nothing behind for the next test.
std::vector<Shown> FactorsOfAFullRun() {
  ResetShowState();
  std::vector<Shown> shown;
  ZoomFactor zoom;
  for (int frames_left = kFullRunFrames; frames_left >= 1; --frames_left) {
    // Recorded before the step, so index 0 holds the starting factor 1.0 and index n the factor
    // after n steps.
    shown.push_back({10 * zoom.units + zoom.tenths, FigureZoom.FigureRowBase == kBackViewRowBase});
    // The frames left select the fast end: with 720 frames, the jump from 18.9 in frame 641 to
    // 22.0 in frame 642 comes from the call with 79 left.
    zoom = ZoomStep(zoom, static_cast<std::uint16_t>(frames_left));
  }
  ResetShowState();
  return shown;
}

TEST(FigureZoom, TheFactorGrowsTo25ShrinksTo19AndGrowsFourTimesAsFastAtTheEnd) {
  const std::vector<Shown> shown = FactorsOfAFullRun();
  struct Case {
    int frame, tenths;
    bool back;
  };
  // The rows sit on the turning points. The step that reaches 25.0 already switches to the back
  // view, and the one that reaches 1.9 switches back. From frame 642 to 712 the factor gains 280
  // tenths in 70 frames, four a frame; the last seven frames gain one tenth each again.
  const Case cases[] = {
      {0, 10, false},   {1, 11, false},   {239, 249, false}, {240, 250, true},  {241, 249, true},
      {470, 20, true},  {471, 19, false}, {472, 20, false},  {634, 182, false}, {635, 183, false},
      {641, 189, false}, {642, 220, false}, {652, 260, false}, {712, 500, false}, {719, 507, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown[c.frame].tenths, c.tenths) << "frame " << c.frame;
    EXPECT_EQ(shown[c.frame].back, c.back) << "frame " << c.frame;
  }
  // One tenth a frame everywhere but in the fast end; the back view exactly while shrinking.
  for (int frame = 1; frame < 635; ++frame) {
    EXPECT_EQ(std::abs(shown[frame].tenths - shown[frame - 1].tenths), 1) << "frame " << frame;
    EXPECT_EQ(shown[frame].back, frame >= 240 && frame <= 470) << "frame " << frame;
  }
}

// Screen of a zoom: tile column k (mod 24) is `columns[k]` pixels wide, tile row k `rows[k]` high.
std::array<std::uint8_t, kFrameBytes> Papered(const std::vector<int>& columns, const std::vector<int>& rows,
                                        std::uint16_t row_base, std::uint16_t figure_column) {
  std::array<std::uint8_t, kFrameBytes> screen{};
  int y = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int dy = 0; dy < rows[r]; ++dy, ++y) {
      int x = 0;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        for (int dx = 0; dx < columns[c]; ++dx, ++x) {
          // Both indices wrap at 24, so the tile repeats inside its own animation frame instead of
          // running into the neighbouring one on the 320-byte-wide sheet.
          screen[y * 320 + x] = assets::SpriteSheet[row_base + (r % 24) * 320 + figure_column + c % 24];
        }
      }
    }
  }
  // Guards the expectation itself: the row heights of a case must fill the screen exactly. The
  // column widths are not checked here and must add up to 320.
  EXPECT_EQ(y, 200);
  return screen;
}

// `pattern` repeated until the widths add up to `total`, the last one cut short.
std::vector<int> Repeat(const std::vector<int>& pattern, int total) {
  std::vector<int> widths;
  for (int sum = 0, i = 0; sum < total; ++i) {
    widths.push_back(std::min(pattern[i % pattern.size()], total - sum));
    sum += widths.back();
  }
  return widths;
}

TEST(FigureZoom, TilePixelsAreRepeatedByTheFactorWithTheTenthsSpreadEvenly) {
  struct Case {
    ZoomFactor zoom;
    std::uint16_t row_base, figure_column;
    std::vector<int> columns, rows;
  };
  // Each tile pixel ends at the whole part of its running total. At 50.7 the edges are 50.7,
  // 101.4, 152.1 and 202.8, cut to 50, 101, 152 and 202, which makes the widths 50, 51, 51, 50; at
  // 1.5 they alternate between 1 and 2.
  const Case cases[] = {
      // 13 whole tiles and 8 pixels across, 8 whole tiles and 8 rows down; the last animation frame
      // repeats within its own 24 columns.
      {{1, 0}, 0, 168, Repeat({1}, 320), Repeat({1}, 200)},
      {{1, 5}, kBackViewRowBase, 48, Repeat({1, 2}, 320), Repeat({1, 2}, 200)},
      {{2, 5}, 0, 24, Repeat({2, 3}, 320), Repeat({2, 3}, 200)},
      {{25, 0}, kBackViewRowBase, 0, Repeat({25}, 320), Repeat({25}, 200)},
      {{50, 7}, 0, 72, {50, 51, 51, 50, 51, 51, 16}, {50, 51, 51, 48}},
  };
  for (const Case& c : cases) {
    ResetShowState();
    FigureZoom.FigureRowBase = c.row_base;
    FigureZoom.FigureColumn = c.figure_column;
    // Filling with a marker value makes a pixel that the drawing leaves out show up as a
    // difference, rather than pass on what an earlier case drew.
    Display.FrameBuffer.fill(0xEE);
    DrawFigureZoom(c.zoom);
    EXPECT_TRUE(Display.FrameBuffer == Papered(c.columns, c.rows, c.row_base, c.figure_column))
        << int{c.zoom.units} << "." << int{c.zoom.tenths};
  }
  ResetShowState();
}

TEST(FigureZoom, TintFadeStepMovesTheFlowerBlocksTowardTheFirstBlock) {
  ResetShowState();
  LoadFlowerPalette();
  const auto before = Palette.CurrentPalette;
  TintFadeStep();
  struct Case {
    int entry;
    Rgb after_one;
  };
  // One step moves each component by one toward its target and leaves it alone once equal. Entry
  // 77 starts at (30, 2, 12) and aims at entry 13, so it becomes (31, 3, 13).
  const Case cases[] = {
      {32, {27, 0, 9}},         // toward black
      {33, {28, 0, 10}},        // already entry 1's colour
      {64 + 13, {31, 3, 13}},   // toward near-white
      {160 + 28, {27, 1, 7}},   // toward white
      {128 + 21, {34, 8, 17}},  // toward the font's darkest shade (12, 16, 16)
  };
  for (const Case& c : cases) EXPECT_EQ(Colour(Palette.CurrentPalette.data(), c.entry), c.after_one) << c.entry;
  // With the step above this makes 63, enough for the widest possible difference between two 6-bit
  // colour components.
  for (int i = 0; i < 62; ++i) TintFadeStep();
  for (int entry = 0; entry < 256; ++entry) {
    // Only the five blocks of 32 entries from 32 to 191 fade, each onto entries 0 to 31; all other
    // entries must keep their colour.
    const int source = entry >= 32 && entry < 192 ? entry % 32 : entry;
    EXPECT_EQ(Colour(Palette.CurrentPalette.data(), entry), Colour(before.data(), source)) << entry;
  }
  ResetShowState();
}

// Holds copies of the global palette and scene state, because a run is kept while later tests
// reset those globals.
struct SceneRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;
  std::array<std::uint8_t, kDacBytes> palette_after{};
  State state_after;

  // Works only for frames whose refresh was put in the capture options; for others the lookup
  // throws.
  const ScreenState& Frame(int n) const { return run.captures.at(presented.at(static_cast<std::size_t>(n))); }
};

// The scene as the flower scene hands over to it: the flower palette in place and on the DAC.
SceneRun RunScene(testing::RunOptions options) {
  SceneRun scene;
  scene.run = testing::RunRoutineHeadless(
      [] {
        LoadFlowerPalette();
        SetPalette();
        FigureZoomScene();
      },
      options);
  scene.presented = scene.run.PresentRefreshes("routine");
  scene.palette_after = Palette.CurrentPalette;
  scene.state_after = FigureZoom;
  return scene;
}

// Runs the scene once, on first use, and shares the result among the tests that need an
// undisturbed run.
const SceneRun& FullRun() {
  static const SceneRun scene = [] {
    testing::RunOptions options;
    // Frames count from 0 but are presented from refresh 1 on, one per refresh, so frame n is
    // captured in refresh n + 1.
    for (const std::uint32_t frame : {0u, 7u, 8u, 719u}) options.capture.insert(frame + 1);
    return RunScene(options);
  }();
  return scene;
}

TEST(FigureZoomScene, AFullRunPresentsItsFramesAndEndsWithTheTintsGone) {
  const SceneRun& scene = FullRun();
  ASSERT_EQ(scene.presented.size(), static_cast<std::size_t>(kFullRunFrames));
  for (std::size_t i = 1; i < scene.presented.size(); ++i) EXPECT_EQ(scene.presented[i], scene.presented[i - 1] + 1);
  // 90 steps of the tint and of the animation.
  EXPECT_EQ(scene.state_after.TintCounter, 0);
  // 2160 % 192 = 48: the column moves 24 per step and wraps after eight animation frames.
  EXPECT_EQ(scene.state_after.FigureColumn, 90 * 24 % 192);
  EXPECT_EQ(scene.state_after.ZoomDirection, kZoomGrowing);
  EXPECT_EQ(scene.state_after.FigureRowBase, 0);
  for (int entry = 32; entry < 192; ++entry) {
    EXPECT_EQ(Colour(scene.palette_after.data(), entry), Colour(scene.palette_after.data(), entry % 32)) << entry;
  }
}

TEST(FigureZoomScene, TheFirstFrameLooksExactlyLikeTheFlowerPicture) {
  const SceneRun& scene = FullRun();
  const auto& first = scene.Frame(0);
  LoadFlowerPalette();
  const auto flower = Palette.CurrentPalette;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (InLogo(x, y)) continue;
      const int i = y * 320 + x;
      // Compares colours, not palette indices: the figures use other indices within a block, but
      // every entry of a block still has the same colour.
      ASSERT_EQ(Colour(first.dac.data(), first.video[i]), Colour(flower.data(), assets::FlowerPicture[i]))
          << "column " << x << " row " << y;
    }
  }
  // The figures are there all the same, hidden in the flat blocks.
  int figure_pixels = 0;
  // Without this count the colour comparison would also pass if no figures had been drawn at all.
  for (int i = 0; i < 64000; ++i) figure_pixels += first.video[i] != assets::FlowerPicture[i] ? 1 : 0;
  EXPECT_GT(figure_pixels, 32000);
}

TEST(FigureZoomScene, TheTintFadesAndTheFigureStepsEveryEightFrames) {
  const SceneRun& scene = FullRun();
  // Frame 7's palette is still flat (its refresh ends with frame 8's, one step faded); frame 8 shows
  // the second animation frame.
  EXPECT_EQ(Colour(scene.Frame(0).dac.data(), 32), (Rgb{28, 0, 10}));
  EXPECT_EQ(Colour(scene.Frame(7).dac.data(), 32), (Rgb{27, 0, 9}));
  // Rebuilds frame 8 by hand: eight steps of a tenth take the factor from 1.0 to 1.8, and the
  // first animation step moves the column to 24. The flower goes on after the figures, as it
  // covers them.
  ResetShowState();
  FigureZoom.FigureColumn = 24;
  DrawFigureZoom({1, 8});
  OverlayFlower();
  EXPECT_TRUE(std::equal(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), scene.Frame(8).video.begin()));
  ResetShowState();
}

TEST(FigureZoomScene, AKeyEndsTheSceneAfterTheCurrentFrameWithThePaletteHalfFaded) {
  for (const std::uint8_t key : {kScanEscape, kScanF12Press}) {
    testing::RunOptions options;
    // Refresh 100 presents the hundredth frame, which is still completed. By then 100 / 8 = 12
    // fade steps have run and the counter stands at 4; the blue component, starting at 10, has
    // stopped at 0.
    options.keys = {{100, {key}}};
    const SceneRun scene = RunScene(options);
    EXPECT_EQ(scene.presented.size(), 100u) << int{key};
    EXPECT_EQ(scene.state_after.TintCounter, 100 % 8) << int{key};
    // Twelve steps: entry 32 from (28, 0, 10) toward black.
    EXPECT_EQ(Colour(scene.palette_after.data(), 32), (Rgb{16, 0, 0})) << int{key};
  }
}

TEST(FigureZoomScene, InTheShowItTakesOverTheFlowerScenesPictureAndPalette) {
  const auto plain = testing::RunShowHeadless();
  testing::RunOptions options;
  const std::uint32_t flower_last = plain.PresentRefreshes("FlowerTextScene").back();
  const std::uint32_t zoom_first = plain.PresentRefreshes("FigureZoomScene").front();
  options.capture = {flower_last, zoom_first};
  const auto run = testing::RunShowHeadless(options);
  const ScreenState& before = run.captures.at(flower_last);
  const ScreenState& after = run.captures.at(zoom_first);
  for (int i = 0; i < 64000; ++i) {
    ASSERT_EQ(Colour(before.dac.data(), before.video[i]), Colour(after.dac.data(), after.video[i])) << "pixel " << i;
  }
}

}  // namespace
}  // namespace retrace
