// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/hidden_part_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "control/show_state.h"
#include "control/texts.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/trig.h"
#include "scenes/text_writer.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

using namespace hidden_part;

using Screen = std::array<std::uint8_t, kFrameBytes>;

// Frame f of the part is presented in refresh f: the palette is written without waiting.
std::uint32_t RefreshOf(int frame) { return static_cast<std::uint32_t>(frame); }

// How far the faces hang below their top place in frame f: the sine of an angle that swings
// 0..90..0 degrees, one degree a frame.
int Drop(int f) {
  const int phase = (f - 1) % 180;
  return SinTable[phase <= 90 ? phase : 180 - phase] / 4;
}

// The page drawn in frame f (0 for none): slots 4..15 in turn, the first from frame 411, each for
// 500 frames.
std::uint16_t PageOf(int f) {
  if (f < 411) return 0;
  return static_cast<std::uint16_t>(616 + 154 * (((f - 411) / 500) % 12));
}

// The screen of frame f: purple, the faces at their drop, and the page laid out after frame
// 410 + 500 i and swayed once in every frame since; the sway runs through its 19 steps from the
// part's first page on without a break.
Screen ExpectedFrame(int f) {
  ResetShowState();
  UnscrambleTexts();
  Display.FrameBuffer.fill(4);
  std::copy_n(assets::FacesPicture, sizeof assets::FacesPicture, &Display.FrameBuffer[(15 + Drop(f)) * 320]);
  if (const std::uint16_t page = PageOf(f); page != 0) {
    LayoutText(page);
    const int laid_out_after = 410 + 500 * ((f - 411) / 500);
    std::int16_t moved = 0;
    for (int g = laid_out_after + 1; g <= f; ++g) moved = static_cast<std::int16_t>(moved + SwaySteps[(g - 411) % 19 + 1]);
    for (int i = 0; i < TextWriter.LetterCount; ++i) {
      TextWriter.LetterPositions[i] = static_cast<std::uint16_t>(TextWriter.LetterPositions[i] + moved);
    }
    DrawText();
  }
  Screen screen;
  std::copy(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), screen.begin());
  return screen;
}

TEST(HiddenPartScene, EscapeInTheFirstFrameShowsTheFacesAtTheTopAlone) {
  testing::RunOptions options;
  options.keys = {{RefreshOf(1), {0x01}}};
  options.capture = {RefreshOf(1)};
  const auto run = testing::RunRoutineHeadless(
      [] {
        Display.DisplayOffset = 12800;  // as the closing banner leaves it
        HiddenPartScene();
      },
      options);
  ASSERT_EQ(run.PresentRefreshes("routine"), std::vector<std::uint32_t>{RefreshOf(1)});
  EXPECT_EQ(Display.DisplayOffset, 0);
  const Screen expected = ExpectedFrame(1);
  EXPECT_EQ(run.captures.at(RefreshOf(1)).video, expected);
  // Purple rows above and below the faces at their top place, rows 15..122.
  EXPECT_TRUE(std::all_of(&expected[0], &expected[15 * 320], [](auto v) { return v == 4; }));
  EXPECT_TRUE(std::all_of(&expected[123 * 320], &expected[64000], [](auto v) { return v == 4; }));
}

TEST(HiddenPartScene, PagesComeEvery500FramesFromFrame411AndCycleBackToTheFirst) {
  // Frames where something turns: the top and the bottom of the swing, the last frame without
  // text, the first page, its last frame and the next page's first, the last page (slot 15) and
  // the first page again after it.
  const int frames[] = {1, 91, 181, 271, 410, 411, 910, 911, 5911, 6410, 6411, 6412};
  constexpr int kLastFrame = 6412;
  testing::RunOptions options;
  for (int f : frames) options.capture.insert(RefreshOf(f));
  options.keys = {{RefreshOf(kLastFrame), {0x58}}};  // F12 ends it too
  const auto run = testing::RunRoutineHeadless([] { HiddenPartScene(); }, options);
  EXPECT_EQ(run.PresentedIn("routine"), kLastFrame);
  EXPECT_EQ(PageOf(5911), 2310);
  EXPECT_EQ(PageOf(6411), 616);
  for (int f : frames) EXPECT_EQ(run.captures.at(RefreshOf(f)).video, ExpectedFrame(f)) << "frame " << f;
  // The faces rest lowest on rows 78..185.
  EXPECT_EQ(Drop(91), 63);
  ResetShowState();
}

TEST(HiddenPartScene, PaletteKeepsThePurpleAndTheLettersAndShadesTheFaces) {
  ResetShowState();
  BuildHiddenPalette();
  const auto& p = Palette.CurrentPalette;
  auto rgb = [&p](int entry) { return std::array<int, 3>{p[3 * entry], p[3 * entry + 1], p[3 * entry + 2]}; };
  // What the part shows: the purple screen (entry 4), the big font's shading (21..25) and the base
  // colours the faces are drawn in stay; the faces' shadow entry (86, dark red in the base palette)
  // turns the purple shadow; entry 1 turns a soft pink.
  EXPECT_EQ(rgb(4), (std::array<int, 3>{35, 7, 55}));
  for (int entry = 21; entry <= 25; ++entry) {
    EXPECT_EQ(rgb(entry), (std::array<int, 3>{assets::BasePalette[3 * entry], assets::BasePalette[3 * entry + 1],
                                              assets::BasePalette[3 * entry + 2]}))
        << entry;
  }
  EXPECT_EQ(rgb(86), (std::array<int, 3>{31, 3, 33}));
  EXPECT_EQ(rgb(1), (std::array<int, 3>{40, 27, 39}));
  // Every colour of the faces picture is one of these: a base colour below the shadow's entries, or
  // the shadow itself.
  for (std::size_t i = 0; i < sizeof assets::FacesPicture; ++i) {
    const int entry = assets::FacesPicture[i];
    if (entry == 86) continue;
    ASSERT_EQ(rgb(entry)[0], assets::BasePalette[3 * entry]) << "pixel " << i << " entry " << entry;
    ASSERT_EQ(rgb(entry)[1], assets::BasePalette[3 * entry + 1]) << "pixel " << i << " entry " << entry;
    ASSERT_EQ(rgb(entry)[2], assets::BasePalette[3 * entry + 2]) << "pixel " << i << " entry " << entry;
  }
  ResetShowState();
}

}  // namespace
}  // namespace retrace
