// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/flower_text_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "control/input.h"
#include "control/keyboard.h"
#include "control/text_block_layout.h"
#include "control/texts.h"
#include "display/display.h"
#include "display/palette.h"
#include "scenes/text_writer.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace flower_text;

constexpr int kFullRunFrames = testing::FramesOf("FlowerTextScene");
constexpr std::uint8_t kBackground = 32;
// Presents: the opening, the 160 typed frames, the picture, the 130 swaying frames, the picture.
constexpr int kFirstTyped = 1, kFirstPicture = 161, kFirstSwaying = 162, kLastPicture = 292;

struct SceneRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;
  std::uint32_t refreshes = 0;
  std::array<std::uint8_t, kDacBytes> palette_after{};

  const ScreenState& Frame(int n) const { return run.captures.at(presented.at(static_cast<std::size_t>(n))); }
};

// The scene with the show's texts, or with `first_page` in place of the first page.
SceneRun RunScene(testing::RunOptions options, std::optional<std::string> first_page = std::nullopt) {
  for (std::uint32_t refresh = 0; refresh < 400; ++refresh) options.capture.insert(refresh);
  SceneRun scene;
  scene.run = testing::RunRoutineHeadless(
      [&] {
        UnscrambleTexts();
        if (first_page) {
          std::memcpy(&TextBlock[TextSlotOffset(0)], first_page->data(), first_page->size());
          TextBlock[TextSlotOffset(0) + first_page->size()] = kTextEnd;
        }
        FlowerTextScene();
      },
      options);
  scene.presented = scene.run.PresentRefreshes("routine");
  scene.refreshes = static_cast<std::uint32_t>(scene.run.records.size());
  scene.palette_after = Palette.CurrentPalette;
  return scene;
}

const SceneRun& FullRun() {
  static const SceneRun scene = RunScene({});
  return scene;
}

// One letter in the top left corner, clear of both parts.
const SceneRun& OneLetterRun() {
  static const SceneRun scene = RunScene({}, "a");
  return scene;
}

bool InLogo(int x, int y) {
  return x >= kLogoFrameColumn && x < kLogoFrameColumn + kLogoWidth && y >= kLogoFrameRow &&
         y < kLogoFrameRow + kLogoHeight;
}

std::uint8_t Picture(int x, int y) { return assets::FlowerPicture[y * 320 + x]; }

TEST(FlowerTextScene, AFullRunPresentsItsFramesWithOneRetraceWaitAndThreePauses) {
  const SceneRun& scene = FullRun();
  ASSERT_EQ(scene.presented.size(), static_cast<std::size_t>(kFullRunFrames));
  for (std::size_t i = 1; i < scene.presented.size(); ++i) {
    const std::uint32_t gap = i == kFirstTyped ? 22 : i == kFirstSwaying ? 21 : 1;
    EXPECT_EQ(scene.presented[i] - scene.presented[i - 1], gap) << "frame " << i;
  }
  // The last pause: 20 more refreshes after the last frame, then the scene returns.
  EXPECT_EQ(scene.refreshes - 1 - scene.presented.back(), 20u);
}

TEST(FlowerTextScene, LeavesTheFlowerPaletteAndTheFlowerPictureOnScreen) {
  const SceneRun& scene = FullRun();
  struct Case {
    int entry;
    std::array<std::uint8_t, 3> rgb;
  };
  const auto base = [](int entry) {
    return std::array<std::uint8_t, 3>{assets::BasePalette[3 * entry], assets::BasePalette[3 * entry + 1],
                                       assets::BasePalette[3 * entry + 2]};
  };
  const Case cases[] = {
      {1, {28, 0, 10}},   {32, {28, 0, 10}},   {63, {28, 0, 10}},  {64, {30, 2, 12}}, {95, {30, 2, 12}},
      {96, {33, 4, 15}},  {127, {33, 4, 15}},  {128, {35, 7, 18}}, {159, {35, 7, 18}}, {160, {26, 0, 6}},
      {191, {26, 0, 6}},  {0, base(0)},        {2, base(2)},       {21, base(21)},     {31, base(31)},
      {192, base(192)},   {255, base(255)},
  };
  const auto& last = scene.Frame(kLastPicture);
  for (const Case& c : cases) {
    EXPECT_TRUE(std::equal(c.rgb.begin(), c.rgb.end(), &scene.palette_after[3 * c.entry])) << "entry " << c.entry;
    if (c.entry != 0) {
      EXPECT_TRUE(std::equal(c.rgb.begin(), c.rgb.end(), &last.dac[3 * c.entry])) << "entry " << c.entry;
    }
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (InLogo(x, y)) continue;
      ASSERT_EQ(last.video[y * 320 + x], Picture(x, y)) << "column " << x << " row " << y;
    }
  }
}

// Typed frame n (1..160) shows the petal `slide` pixels right of its place and the flower `rise`
// rows below it; everything else but the letter, the logo and the stray picture pixels is
// background.
void ExpectPartsAt(const ScreenState& frame, int n, int slide, int rise) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (InLogo(x, y) || (y < 20 && x < 40)) continue;  // the swaying letter
      std::uint8_t expected = kBackground;
      if (y < kPetalPartRows && x >= kPetalPartColumn + slide && x <= 318) expected = Picture(x - slide, y);
      if (y >= kFlowerPartRow && x < kFlowerPartColumns) expected = Picture(x, y - rise);
      ASSERT_EQ(frame.video[y * 320 + x], expected) << "typed frame " << n << " column " << x << " row " << y;
    }
  }
}

TEST(FlowerTextScene, ThePetalSlidesTwoPixelsAndTheFlowerRisesOneRowPerFrameUntilInPlace) {
  const SceneRun& scene = OneLetterRun();
  struct Case {
    int n, slide, rise;
  };
  const Case cases[] = {
      {1, 131, 94}, {2, 129, 93}, {3, 127, 92}, {65, 3, 30}, {66, 1, 29},
      // Cycle 33 is the petal's last moving one, cycle 47 the flower's.
      {67, 0, 28}, {94, 0, 1}, {95, 0, 0}, {160, 0, 0},
  };
  for (const Case& c : cases) ExpectPartsAt(scene.Frame(kFirstTyped - 1 + c.n), c.n, c.slide, c.rise);
  // From the picture on, column 319 and the stray pixels show the picture itself.
  const auto& picture = scene.Frame(kFirstPicture);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!InLogo(x, y)) {
        ASSERT_EQ(picture.video[y * 320 + x], Picture(x, y)) << "column " << x << " row " << y;
      }
    }
  }
}

TEST(FlowerTextScene, TheFirstPageShowsAtMostEightyLetters) {
  // Seven lines of sixteen letters: a line step after sixteen cells starts the next line at the left
  // edge, 21 rows lower. Lines 0..4 are the first 80 letters.
  std::string page;
  for (int line = 0; line < 7; ++line) page += std::string(16, 'm') + ",";
  const SceneRun scene = RunScene({}, page);
  const auto& last_typed = scene.Frame(kFirstPicture - 1);
  const auto lettering = [&](int first_row, int last_row) {
    int lit = 0;
    for (int y = first_row; y <= last_row; ++y) {
      for (int x = 96; x < 187; ++x) {
        const std::uint8_t p = last_typed.video[y * 320 + x];
        if (p >= 21 && p <= 25) ++lit;
      }
    }
    return lit;
  };
  EXPECT_GT(lettering(82, 100), 0) << "line 4";
  EXPECT_EQ(lettering(103, 121), 0) << "line 5";
  EXPECT_EQ(lettering(124, 142), 0) << "line 6";
}

TEST(FlowerTextScene, KeysEndEachPageAfterItsCurrentCycle) {
  struct Case {
    const char* what;
    std::uint32_t refresh;
    std::uint8_t key;
    std::size_t frames;
    bool ends_on_picture;
  };
  // The typed frames are presented in refreshes 23..182, the swaying ones in 204..333.
  const Case cases[] = {
      {"ESC in the first frame of cycle 4", 29, kScanEscape, 1 + 8, false},
      {"ESC in the second frame of cycle 4", 30, kScanEscape, 1 + 8, false},
      {"ESC in the first frame of cycle 5", 31, kScanEscape, 1 + 10, false},
      {"ESC during the opening pause", 10, kScanEscape, 1 + 2, false},
      {"ESC in the second page's cycle 4", 210, kScanEscape, 1 + 160 + 1 + 8 + 1, true},
      {"F12 held from the opening", 1, kScanF12Press, 1 + 2 + 1 + 2 + 1, true},
  };
  for (const Case& c : cases) {
    testing::RunOptions options;
    options.keys = {{c.refresh, {c.key}}};
    const SceneRun scene = RunScene(options);
    ASSERT_EQ(scene.presented.size(), c.frames) << c.what;
    const auto& last = scene.Frame(static_cast<int>(c.frames) - 1);
    bool picture = true;
    for (int i = 0; i < 64000 && picture; ++i) picture = InLogo(i % 320, i / 320) || last.video[i] == assets::FlowerPicture[i];
    EXPECT_EQ(picture, c.ends_on_picture) << c.what;
    // A picture is always followed by its pause.
    EXPECT_EQ(scene.refreshes - 1 - scene.presented.back(), c.ends_on_picture ? 20u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace retrace
