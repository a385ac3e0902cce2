// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/closing_banner_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"
#include "display/palette.h"
#include "control/show_state.h"
#include "objects3d/trig.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace closing_banner;

constexpr int kFrames = testing::FramesOf("ClosingBannerScene");
using Screen = std::array<std::uint8_t, kFrameBytes>;

struct BannerRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;
  const ScreenState& Frame(int f) const { return run.captures.at(presented.at(static_cast<std::size_t>(f - 1))); }
};

const BannerRun& FullRun() {
  static const BannerRun banner = [] {
    BannerRun b;
    testing::RunOptions options;
    for (std::uint32_t r = 0; r < kFrames + 3; ++r) options.capture.insert(r);
    b.run = testing::RunRoutineHeadless([] { ClosingBannerScene(); }, options);
    b.presented = b.run.PresentRefreshes("routine");
    return b;
  }();
  return banner;
}

bool InLogo(int row, int column) {
  return row >= kLogoFrameRow && row < kLogoFrameRow + kLogoHeight && column >= kLogoFrameColumn &&
         column < kLogoFrameColumn + kLogoWidth;
}

// The screen of frame f: black, with strip i at the top row its easing angle gives (angle 90 at
// the start, moving 1 degree a frame from frame 1 + 10i on, resting at 0), frame rows 0..159 shown
// 40 rows down, and the logo in its usual place on screen.
Screen ExpectedScreen(int f) {
  Screen screen{};
  for (int i = 0; i < 5; ++i) {
    const int angle = std::clamp(90 + 10 * i - (f - 1), 0, 90);
    const int top = 21 * i + 256 - CosTable[angle];
    if (top > 179) break;
    for (int row = 0; row < 21; ++row) {
      const int frame_row = top + row;
      if (frame_row >= 160) continue;
      std::copy_n(&assets::EndPicture[(21 * i + row) * 320], 320, &screen[(40 + frame_row) * 320]);
    }
  }
  for (int row = kLogoFrameRow; row < kLogoFrameRow + kLogoHeight; ++row) {
    for (int column = kLogoFrameColumn; column < kLogoFrameColumn + kLogoWidth; ++column) {
      screen[row * 320 + column] =
          assets::SpriteSheet[(row - kLogoFrameRow) * 320 + column - kLogoFrameColumn + kLogoSheetColumn];
    }
  }
  return screen;
}

TEST(ClosingBannerScene, PresentsItsFramesAndLeavesTheFrameFortyRowsDown) {
  const BannerRun& banner = FullRun();
  ASSERT_EQ(banner.presented.size(), static_cast<std::size_t>(kFrames));
  for (std::size_t i = 1; i < banner.presented.size(); ++i) EXPECT_EQ(banner.presented[i], banner.presented[i - 1] + 1);
  EXPECT_EQ(Display.DisplayOffset, kBannerDisplayOffset);
  EXPECT_EQ(ClosingBanner.StripAngles, (std::array<std::uint16_t, 5>{}));
}

TEST(ClosingBannerScene, StripsRiseOneAfterAnotherAndRestOneRowLow) {
  const BannerRun& banner = FullRun();
  // Frame 1: every strip is still too low, only the logo is drawn.
  Screen logo_only{};
  const Screen first = ExpectedScreen(1);
  for (int p = 0; p < 64000; ++p) logo_only[p] = InLogo(p / 320, p % 320) ? first[p] : 0;
  EXPECT_EQ(banner.Frame(1).video, logo_only);

  // Frames 131..315: the finished banner, picture rows 0..104 on screen rows 41..145.
  Screen finished = logo_only;
  std::copy_n(&assets::EndPicture[0], 105 * 320, &finished[41 * 320]);
  for (int f : {131, 200, 315}) EXPECT_EQ(banner.Frame(f).video, finished) << f;
  EXPECT_NE(banner.Frame(130).video, finished);  // the last strip is one row short of its place

  for (int f = 1; f <= kFrames; ++f) ASSERT_EQ(banner.Frame(f).video, ExpectedScreen(f)) << "frame " << f;
}

TEST(ClosingBannerScene, TheLastSixtyFramesFadeToBlackButTheLogoWhite) {
  const BannerRun& banner = FullRun();
  struct Case {
    int frame;
    int steps;  // fade steps in the DAC when the frame is shown
  };
  // The target changes before frame 316 is presented and its first step follows it.
  const Case cases[] = {{1, 0}, {315, 0}, {316, 1}, {317, 2}, {345, 30}, {375, 60}};
  for (const Case& c : cases) {
    const auto& dac = banner.Frame(c.frame).dac;
    for (int entry = 1; entry < 256; ++entry) {
      for (int k = 0; k < 3; ++k) {
        const int base = assets::BasePalette[3 * entry + k];
        const int expected = entry == 13 ? base : std::max(base - c.steps, 0);
        ASSERT_EQ(dac[3 * entry + k], expected) << "frame " << c.frame << " entry " << entry;
      }
    }
  }
  // Until then the palette stands still: the finished banner is one unchanging screen.
  for (int f = 2; f <= 315; ++f) ASSERT_EQ(banner.Frame(f).dac, banner.Frame(1).dac) << "frame " << f;
  // After sixty steps the lettering's 63 is down to 3; the logo keeps (60, 60, 60).
  EXPECT_EQ(banner.Frame(kFrames).dac[3 * 28], 3);
  EXPECT_EQ(banner.Frame(kFrames).dac[3 * 13], 60);
}

TEST(ClosingBannerScene, AKeyFromTheStartShowsOneLogoFrameUnderTheBasePalette) {
  const std::vector<std::vector<std::uint8_t>> presses = {{0x58}, {0x01}};
  for (const auto& press : presses) {
    testing::RunOptions options;
    options.keys = {{1, press}};
    options.capture = {2};
    const auto run = testing::RunRoutineHeadless([] { ClosingBannerScene(); }, options);
    ASSERT_EQ(run.PresentRefreshes("routine"), std::vector<std::uint32_t>{2});
    const Screen first = ExpectedScreen(1);
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(run.captures.at(2).video[p], InLogo(p / 320, p % 320) ? first[p] : 0);
    for (int b = 3; b < 768; ++b) ASSERT_EQ(run.captures.at(2).dac[b], assets::BasePalette[b]) << b;
  }
}

TEST(ClosingBannerScene, AStripTooLowForTheFrameStopsTheDrawing) {
  struct Case {
    std::array<std::uint16_t, 5> angles;
    std::vector<std::pair<int, int>> drawn;  // strip, top row
  };
  // Twice the easing angle: 0 rests one row low, 60 (30 degrees) drops 36 rows, 120 (60 degrees)
  // drops 129 rows, 180 and more drop 256.
  const Case cases[] = {
      // Strip 2 lands on rows 171..191, outside the shown rows but inside the frame; strip 3 would start
      // at row 192, so neither it nor strip 4 (which would fit) is drawn.
      {{0, 60, 120, 120, 0}, {{0, 1}, {1, 57}, {2, 171}}},
      {{0, 0, 0, 0, 0}, {{0, 1}, {1, 22}, {2, 43}, {3, 64}, {4, 85}}},
      {{180, 0, 0, 0, 0}, {}},
      {{400, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    ResetShowState();
    ClosingBanner.StripAngles = c.angles;
    Display.FrameBuffer.fill(7);
    DrawBannerStrips();
    Screen expected;
    expected.fill(7);
    for (auto [strip, top] : c.drawn) std::copy_n(&assets::EndPicture[21 * strip * 320], 21 * 320, &expected[top * 320]);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Display.FrameBuffer.begin())) << c.angles[1];
  }
  ResetShowState();
}

}  // namespace
}  // namespace retrace
