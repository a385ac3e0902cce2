// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/title_wave_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "control/input.h"
#include "control/keyboard.h"
#include "control/show_state.h"
#include "display/display.h"
#include "display/palette.h"
#include "display/picture_memory.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace title_wave;

constexpr int kFullRunFrames = testing::FramesOf("TitleWaveScene");
// Lies outside the 0 to 232 that the test picture uses, so a marker still in place cannot be
// mistaken for a copied pixel.
constexpr std::uint8_t kMarker = 0xEE;

// Keeps copies of the global palette and display values next to the run, because a later run or
// reset changes the globals while a test may still need these.
struct SceneRun {
  testing::RunResult run;
  std::vector<std::uint32_t> presented;  // refresh of frame n at index n (0-based)
  std::array<std::uint8_t, kDacBytes> palette_after{};
  std::array<std::uint8_t, kDacBytes> target_after{};
  // Both start at 1 so that the 0 the tests expect has to come from the values copied after the
  // run.
  std::uint16_t offset_after = 1, trim_after = 1;

  // Both lookups use at(), so a frame that was not presented, or whose refresh was not captured,
  // throws instead of giving a wrong screen.
  const ScreenState& Frame(int n) const { return run.captures.at(presented.at(static_cast<std::size_t>(n))); }
};

SceneRun RunScene(testing::RunOptions options) {
  // Frame() works just for captured refreshes, so a scene that presents beyond refresh 399 would
  // need a higher limit here.
  for (std::uint32_t refresh = 0; refresh < 400; ++refresh) options.capture.insert(refresh);
  SceneRun scene;
  scene.run = testing::RunRoutineHeadless([] { TitleWaveScene(); }, options);
  scene.presented = scene.run.PresentRefreshes("routine");
  scene.palette_after = Palette.CurrentPalette;
  scene.target_after = Palette.TargetPalette;
  scene.offset_after = Display.DisplayOffset;
  scene.trim_after = Display.PresentTrim;
  return scene;
}

// The scene runs once, on the first call, and the tests that need an uninterrupted run share the
// result.
const SceneRun& FullRun() {
  static const SceneRun scene = RunScene({});
  return scene;
}

std::array<std::uint8_t, kDacBytes> Base() {
  std::array<std::uint8_t, kDacBytes> base;
  std::memcpy(base.data(), assets::BasePalette, kDacBytes);
  return base;
}

TEST(TitleWaveScene, AFullRunPresentsItsFramesAndLeavesTheBasePalette) {
  const SceneRun& scene = FullRun();
  ASSERT_EQ(scene.presented.size(), static_cast<std::size_t>(kFullRunFrames));
  for (std::size_t i = 1; i < scene.presented.size(); ++i) EXPECT_EQ(scene.presented[i], scene.presented[i - 1] + 1);
  EXPECT_EQ(scene.offset_after, 0);
  EXPECT_EQ(scene.trim_after, 0);
  EXPECT_EQ(scene.palette_after, Base());
  EXPECT_EQ(scene.target_after, Base());
  // The DAC is compared from byte 3 on, which leaves out entry 0. The two palette comparisons
  // above do include it.
  const auto& dac = scene.Frame(kFullRunFrames - 1).dac;
  EXPECT_TRUE(std::equal(dac.begin() + 3, dac.end(), assets::BasePalette + 3));
}

TEST(TitleWaveScene, TheTitleRisesOnAQuarterCosineOverWhiteAndTheScreenThenFlashesWhite) {
  const SceneRun& scene = FullRun();
  struct Case {
    int frame;
    int top;  // the screen row showing the picture's row 1
  };
  const Case cases[] = {{0, 170}, {1, 166}, {2, 162}, {3, 157}, {4, 153}, {42, 44}, {43, 43}, {49, 43}};
  for (const Case& c : cases) {
    const auto& video = scene.Frame(c.frame).video;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Counts picture rows from row 1. On frame 0 the top is 170, so screen rows 170 to 199
        // show 0 to 29 and the rest is white. On frame 49 the top is 43 and the picture fills rows
        // 43 to 191.
        const int shown = y - c.top;
        const std::uint8_t expected =
            (shown < 0 || shown >= 149) ? kTitleWhite : assets::TitlePicture[322 + 320 * shown + x];
        ASSERT_EQ(video[y * 320 + x], expected) << "frame " << c.frame << " row " << y << " column " << x;
      }
    }
  }
  // Frames 0 to 49 are the rise, which makes frame 50 the flash, with no picture row left on it.
  const auto& flash = scene.Frame(50);
  EXPECT_TRUE(std::all_of(flash.video.begin(), flash.video.end(), [](std::uint8_t p) { return p == kTitleWhite; }));
}

TEST(TitleWaveScene, TheRippleBandLiesBetweenWhiteBandsAndStartsWashedOut) {
  const SceneRun& scene = FullRun();
  for (const int frame : {51, 52, 110, 200, kFullRunFrames - 1}) {
    const auto& video = scene.Frame(frame).video;
    const auto white = [](std::uint8_t p) { return p == kTitleWhite; };
    EXPECT_TRUE(std::all_of(video.begin(), video.begin() + 40 * 320, white)) << frame;
    EXPECT_TRUE(std::all_of(video.begin() + 160 * 320, video.end(), white)) << frame;
    // Without this, a scene that drew nothing in rows 40 to 159 would pass the two white checks.
    EXPECT_FALSE(std::all_of(video.begin() + 40 * 320, video.begin() + 160 * 320, white)) << frame;
  }
  // Every component starts at 60 and moves one unit toward the base palette per ripple frame. Each
  // frame's palette is written during the refresh before it is shown, so the refresh of the flash
  // ends with the first step and the refresh of frame n with step n - 49.
  struct Case {
    int frame, entry;
    std::array<std::uint8_t, 3> rgb;
  };
  // Entry 1 heads for 28, 0, 55. Frame 60 is step 11: red and green are at 60 - 11 = 49, while
  // blue reached 55 at step 5 and stays. Green needs all 60 steps, so it is 1 on frame 108 and 0
  // on frame 109. Entry 28 climbs instead, since its base value lies above 60.
  const Case cases[] = {
      {50, 1, {59, 59, 59}},  {50, 28, {61, 61, 61}}, {50, 86, {59, 59, 59}}, {51, 1, {58, 58, 58}},
      {60, 1, {49, 49, 55}},  {108, 1, {28, 1, 55}},  {109, 1, {28, 0, 55}},  {109, 86, {47, 4, 18}},
  };
  for (const Case& c : cases) {
    const auto& dac = scene.Frame(c.frame).dac;
    EXPECT_EQ((std::array<std::uint8_t, 3>{dac[3 * c.entry], dac[3 * c.entry + 1], dac[3 * c.entry + 2]}), c.rgb)
        << "frame " << c.frame << " entry " << c.entry;
  }
}

TEST(TitleWaveScene, AKeyDuringTheRiseOrTheFlashEndsTheSceneAfterTheFirstRippleFrame) {
  struct Case {
    std::uint32_t refresh;
    std::uint8_t key;
  };
  for (const Case& c : {Case{1, kScanEscape}, Case{30, kScanF12Press}, Case{51, kScanEscape}}) {
    testing::RunOptions options;
    options.keys = {{c.refresh, {c.key}}};
    const SceneRun scene = RunScene(options);
    // 50 frames of the rise, the flash and one ripple frame make 52, whichever of the three
    // refreshes the key came in. It is thus acted on after the first ripple frame, not when it is
    // pressed.
    ASSERT_EQ(scene.presented.size(), 52u) << "key at refresh " << c.refresh;
    EXPECT_EQ(scene.offset_after, 0);
    EXPECT_EQ(scene.trim_after, 0);
    // The last frame is a ripple frame in its band, and the palette is left part-faded.
    const auto& last = scene.Frame(51);
    EXPECT_TRUE(std::all_of(last.video.begin(), last.video.begin() + 40 * 320,
                            [](std::uint8_t p) { return p == kTitleWhite; }));
    // Byte 3 is the red of entry 1: one step down from 60. The target is still the whole base
    // palette, so the fade was cut short and not redirected.
    EXPECT_EQ(scene.palette_after[3], 59);
    EXPECT_EQ(scene.target_after, Base());
  }
  testing::RunOptions options;
  // Once the ripple is running, a key ends the scene without delay: 100 frames, numbered 0 to 99.
  options.keys = {{100, {kScanEscape}}};
  EXPECT_EQ(RunScene(options).presented.size(), 100u);
}

// DrawWavingTitle on its own, from a picture in which every byte tells where it came from.
class WavingTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState();
    // With a period of 233, neighbours in a row differ by 1 and neighbours in a column by 87, so a
    // shift of a few columns or rows shows up as a wrong value.
    for (std::size_t i = 0; i < kFrameBytes; ++i) TitleMemory[i] = static_cast<std::uint8_t>(i % 233);
    TitleWave.WaveBuffer.fill(kMarker);
    Display.FrameBuffer.fill(kMarker);
  }
  void TearDown() override { ResetShowState(); }
};

// From row 1 on, the angle is 4 degrees per row and the shift is 8 + sine * 8 / 256 rounded down:
// 254 gives 8 + 7 = 15, -18 gives 8 - 1 = 7. The copy goes in units of four bytes, rounded up. At
// shift 15 the remaining 305 bytes become 308, which leaves a tail of 12 and takes the last three
// bytes from the next picture row.
TEST_F(WavingTitleTest, RowsShiftByTheirSineAndKeepTheirTailsWhereWholeUnitsDoNotReach) {
  DrawWavingTitle();  // row phase 0
  struct Case {
    int row;
    int shift;
    int tail;  // the last bytes of the row left as they were
  };
  const Case cases[] = {
      {0, 0, 0},     // always unshifted
      {1, 8, 8},     // 0 degrees: sine 0
      {23, 15, 12},  // 88 degrees: sine 254
      {47, 7, 4},    // 184 degrees: sine -18
      {50, 5, 4},    // 196 degrees: sine -71
      {69, 0, 0},    // 272 degrees: sine -255
      {92, 8, 8},    // 364 = 4 degrees: sine 17
  };
  for (const Case& c : cases) {
    const std::uint8_t* row = &TitleWave.WaveBuffer[c.row * 320];
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t expected = x < 320 - c.tail ? TitleMemory[c.row * 320 + c.shift + x] : kMarker;
      ASSERT_EQ(row[x], expected) << "row " << c.row << " column " << x;
    }
  }
}

// Column c stands at 4 * c degrees and moves by sine * 4 / 256, here cut toward zero: 254 gives 3,
// -255 gives -3 and -18 gives 0. A positive shift moves the column down and leaves the rows above
// it untouched.
TEST_F(WavingTitleTest, ColumnsMoveUpOrDownByTheirSineInWholeRows) {
  DrawWavingTitle();  // column phase 0
  struct Case {
    int column;
    int shift;
  };
  const Case cases[] = {
      {0, 0},    // 0 degrees
      {4, 1},    // 16 degrees: sine 70
      {8, 2},    // 32 degrees: sine 135
      {23, 3},   // 92 degrees: sine 254
      {50, -1},  // 200 degrees: sine -88
      {68, -3},  // 272 degrees: sine -255
      {89, 0},   // 356 degrees: sine -18
  };
  for (const Case& c : cases) {
    for (int y = 0; y < 123; ++y) {
      const int from = y - c.shift;
      // The expected pixel comes from WaveBuffer, the result of the row pass, so this test checks
      // the column pass alone.
      const std::uint8_t expected = (from >= 0 && from < kWaveRows) ? TitleWave.WaveBuffer[from * 320 + c.column] : kMarker;
      ASSERT_EQ(Display.FrameBuffer[y * 320 + c.column], expected) << "column " << c.column << " row " << y;
    }
  }
  EXPECT_TRUE(std::all_of(Display.FrameBuffer.begin() + 123 * 320, Display.FrameBuffer.end(),
                          [](std::uint8_t p) { return p == kMarker; }));
}

// The row phase grows by 4 and goes back to 0 at 360, a lap of 90 calls. The column phase grows by
// 8, may stand at 360, and restarts at 4 once it would pass that: 360 + 8 and 356 + 8 both become
// 4. After the first restart at call 46, its laps take 45 calls, hence 4 again at 91 and 136.
TEST_F(WavingTitleTest, PhasesStepAndWrapOnTheirOwnLaps) {
  struct Case {
    int calls;
    std::uint16_t row_phase, column_phase;
  };
  const Case cases[] = {{1, 4, 8}, {45, 180, 360}, {46, 184, 4}, {89, 356, 348}, {90, 0, 356}, {91, 4, 4}, {136, 184, 4}};
  // Runs on across the cases instead of starting over, so they must be listed in rising order of
  // calls.
  int calls = 0;
  for (const Case& c : cases) {
    for (; calls < c.calls; ++calls) DrawWavingTitle();
    EXPECT_EQ(TitleWave.RowWavePhase, c.row_phase) << c.calls << " calls";
    EXPECT_EQ(TitleWave.ColumnWavePhase, c.column_phase) << c.calls << " calls";
  }
}

}  // namespace
}  // namespace retrace
