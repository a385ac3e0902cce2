// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/tumbling_bar_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "assets/assets.h"
#include "control/input.h"
#include "control/keyboard.h"
#include "control/show_state.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/faces.h"
#include "objects3d/object.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace tumbling_bar;

constexpr int kFullRunFrames = testing::FramesOf("TumblingBarScene");
constexpr std::uint8_t kBackground = 11;

using Screen = std::array<std::uint8_t, kFrameBytes>;

struct SceneRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;  // refresh of frame n at index n - 1
  std::array<std::uint8_t, kDacBytes> palette_after{};
  std::uint16_t offset_after = 0;
  State state_after;

  const ScreenState& Frame(int n) const { return run.captures.at(presented.at(static_cast<std::size_t>(n - 1))); }
};

SceneRun RunScene(testing::RunOptions options) {
  SceneRun scene;
  scene.run = testing::RunRoutineHeadless([] { TumblingBarScene(); }, options);
  scene.presented = scene.run.PresentRefreshes("routine");
  scene.palette_after = Palette.CurrentPalette;
  scene.offset_after = Display.DisplayOffset;
  scene.state_after = TumblingBar;
  return scene;
}

// One untouched run, with every refresh captured.
const SceneRun& FullRun() {
  static const SceneRun scene = [] {
    testing::RunOptions options;
    for (std::uint32_t refresh = 0; refresh < 300; ++refresh) options.capture.insert(refresh);
    return RunScene(options);
  }();
  return scene;
}

const std::uint8_t* PawPrintPixels() { return &assets::SpriteSheet[kPawPrintSheetRow * 320 + kPawPrintSheetColumn]; }

// The paw print pixels (those that are not 0 in the sheet) of place i: frame buffer offset and colour.
std::map<int, std::uint8_t> PawPrintAt(int i) {
  std::map<int, std::uint8_t> pixels;
  for (int row = 0; row < kPawPrintHeight; ++row) {
    for (int column = 0; column < kPawPrintWidth; ++column) {
      const std::uint8_t colour = PawPrintPixels()[row * 320 + column];
      if (colour != 0) pixels[PawPrintPlaces[i] + row * 320 + column] = colour;
    }
  }
  return pixels;
}

bool InLogo(int row, int column) {
  return row >= kLogoFrameRow && row < kLogoFrameRow + kLogoHeight && column >= kLogoFrameColumn &&
         column < kLogoFrameColumn + kLogoWidth;
}
std::uint8_t LogoPixel(int row, int column) {
  return assets::SpriteSheet[(row - kLogoFrameRow) * 320 + column - kLogoFrameColumn + kLogoSheetColumn];
}

// What frame `frame` must put on the screen: the bar at its pitch on the background alone, as if the
// frame buffer had been cleared whole, then the paw prints; shown 173 - frame rows down (0 once the
// slide is over) below rows that keep the cleared screen; the logo on top, in its fixed place.
Screen ExpectedScreen(int frame, int paw_prints) {
  ResetObjects3dState();
  Objects3d.PitchAngle = static_cast<std::int16_t>(3 * (frame - 1) % 360);
  RotateObject();
  ProjectObject();
  Display.FrameBuffer.fill(kBackground);
  DrawNearestFaces();
  TumblingBar.PawPrintCount = static_cast<std::uint16_t>(paw_prints);
  DrawPawPrints();
  const int rows_down = std::max(173 - frame, 0);
  Screen screen;
  screen.fill(kBackground);
  std::copy(Display.FrameBuffer.begin(), Display.FrameBuffer.end() - rows_down * 320, screen.begin() + rows_down * 320);
  for (int row = 0; row < kLogoHeight; ++row) {
    for (int column = 0; column < kLogoWidth; ++column) {
      const int r = kLogoFrameRow + row, c = kLogoFrameColumn + column;
      screen[r * 320 + c] = LogoPixel(r, c);
    }
  }
  ResetShowState();
  return screen;
}

TEST(TumblingBarScene, AFullRunPresentsItsFramesOnConsecutiveRefreshes) {
  const SceneRun& scene = FullRun();
  ASSERT_EQ(scene.presented.size(), static_cast<std::size_t>(kFullRunFrames));
  for (std::size_t i = 1; i < scene.presented.size(); ++i) EXPECT_EQ(scene.presented[i], scene.presented[i - 1] + 1);
  EXPECT_EQ(scene.offset_after, 0);
  EXPECT_EQ(scene.state_after.BarScenePhase, 2);
  EXPECT_EQ(scene.state_after.PawPrintCount, 4);
}

TEST(TumblingBarScene, FirstFrameShowsTheTopRowsAtTheBottomWithTheLogoInPlace) {
  const ScreenState& first = FullRun().Frame(1);
  // Display offset 55040: frame rows 0..27 on screen rows 172..199, all background at pitch 0; the
  // rows above keep the cleared screen.
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const std::uint8_t expected = InLogo(row, column) ? LogoPixel(row, column) : kBackground;
      ASSERT_EQ(first.video[row * 320 + column], expected) << "row " << row << " column " << column;
    }
  }
}

TEST(TumblingBarScene, ShadedPaletteColours) {
  struct Case {
    int entry;
    std::uint8_t red, green, blue;
  };
  const Case cases[] = {
      {11, 63, 59, 63},          // the background
      {14, 63, 48, 55},          // the paw prints
      {13, 63, 63, 63},          // the logo's white
      {7, 59, 34, 63},           // texel 7 at level 0
      {16 * 15 + 7, 44, 19, 56}, // texel 7 at level 15
  };
  const ScreenState& first = FullRun().Frame(1);
  for (const Case& c : cases) {
    EXPECT_EQ(first.dac[3 * c.entry], c.red) << c.entry;
    EXPECT_EQ(first.dac[3 * c.entry + 1], c.green) << c.entry;
    EXPECT_EQ(first.dac[3 * c.entry + 2], c.blue) << c.entry;
  }
  // Each block of 16 is one of the renderer's shade levels: a level is one unit darker than the
  // level above it in every component, but where that one is clipped at full brightness.
  for (int level = 1; level < 16; ++level) {
    for (int i = 1; i < 16; ++i) {
      const int entry = 16 * level + i, brighter = 16 * (level - 1) + i;
      for (int component = 0; component < 3; ++component) {
        const int here = first.dac[3 * entry + component], above = first.dac[3 * brighter + component];
        if (above < 63) {
          ASSERT_EQ(here, above - 1) << "entry " << entry << " component " << component;
        } else {
          ASSERT_GE(here, 62) << "entry " << entry << " component " << component;
        }
      }
    }
  }
}

TEST(TumblingBarScene, EveryFrameUpToTheFadeIsTheBarOnAClearFrameAtItsSlidePosition) {
  const SceneRun& scene = FullRun();
  // The first frames (bar still below the screen), the slide, its end, the paw prints one by one,
  // and the last frame before the fade.
  for (const int frame : {1, 2, 12, 40, 100, 150, 172, 173, 174, 211, 212, 225, 241, 242, 251}) {
    const int paw_prints = frame < 212 ? 0 : std::min((frame - 212) / 10 + 1, 4);
    const Screen expected = ExpectedScreen(frame, paw_prints);
    EXPECT_TRUE(scene.Frame(frame).video == expected) << "frame " << frame;
  }
}

TEST(TumblingBarScene, PawPrintsAppearTenFramesApartAndStay) {
  const SceneRun& scene = FullRun();
  const int first_frame[4] = {212, 222, 232, 242};
  for (int i = 0; i < 4; ++i) {
    const std::map<int, std::uint8_t> pixels = PawPrintAt(i);
    ASSERT_FALSE(pixels.empty()) << "the sprite sheet has no paw print";
    for (const int frame : {first_frame[i] - 1, first_frame[i], first_frame[i] + 1, 260, kFullRunFrames}) {
      const auto& video = scene.Frame(frame).video;
      const bool shown = std::all_of(pixels.begin(), pixels.end(),
                                     [&](const auto& pixel) { return video[pixel.first] == pixel.second; });
      EXPECT_EQ(shown, frame >= first_frame[i]) << "paw print " << i + 1 << " on frame " << frame;
    }
  }
}

TEST(TumblingBarScene, WithoutFacesTheBandsHoldOnlyBackgroundAndPawPrints) {
  const SceneRun& scene = FullRun();
  std::map<int, std::uint8_t> paw;
  for (int i = 0; i < 4; ++i) paw.merge(PawPrintAt(i));
  for (int frame = 268; frame <= kFullRunFrames; ++frame) {
    const auto& video = scene.Frame(frame).video;
    for (const auto& [first, rows] : {std::pair{22, 30}, std::pair{140, 37}}) {
      for (int offset = first * 320; offset < (first + rows) * 320; ++offset) {
        const auto pixel = paw.find(offset);
        const std::uint8_t expected = pixel != paw.end() ? pixel->second : kBackground;
        ASSERT_EQ(video[offset], expected) << "frame " << frame << " row " << offset / 320 << " column " << offset % 320;
      }
    }
  }
}

TEST(TumblingBarScene, AFullRunLeavesTheFadedPalette) {
  const SceneRun& scene = FullRun();
  const auto& dac = scene.Frame(kFullRunFrames).dac;
  for (int entry = 0; entry < 256; ++entry) {
    std::array<std::uint8_t, 3> expected = FadeColour;
    if (entry == 0) expected = {0, 0, 0};
    if (entry == 13) expected = {63, 63, 63};
    if (entry == 14) expected = {63, 48, 55};
    for (int component = 0; component < 3; ++component) {
      EXPECT_EQ(scene.palette_after[3 * entry + component], expected[component]) << "entry " << entry;
      EXPECT_EQ(dac[3 * entry + component], expected[component]) << "entry " << entry;
    }
  }
}

TEST(TumblingBarScene, AKeyHeldFromTheStartEndsItAfterOneUnfadedFrame) {
  for (const std::uint8_t key : {kScanF12Press, kScanEscape}) {
    testing::RunOptions options;
    options.keys = {{1, {key}}};
    const SceneRun scene = RunScene(options);
    EXPECT_EQ(scene.presented.size(), 1u) << int{key};
    EXPECT_EQ(scene.offset_after, 0) << int{key};
    EXPECT_EQ(scene.state_after.BarScenePhase, 0) << int{key};
    EXPECT_EQ(scene.palette_after[3 * 11], 63) << int{key};
    EXPECT_EQ(scene.palette_after[3 * 11 + 1], 59) << int{key};
  }
}

}  // namespace
}  // namespace retrace
