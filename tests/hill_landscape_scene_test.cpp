// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/hill_landscape_scene.h"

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
#include "display/picture_memory.h"
#include "objects3d/trig.h"
#include "scenes/text_writer.h"
#include "support/headless_run.h"
#include "support/scene_frames.h"

namespace retrace {
namespace {

using namespace hill_landscape;

using Screen = std::array<std::uint8_t, kFrameBytes>;
constexpr int kFrames = testing::FramesOf("HillLandscapeScene");  // 415 loop frames and the closing one
constexpr std::uint32_t kFirstFrameRefresh = 2;

int MapHeight(int row, int column) {
  return (SinTable[(4 * column) % 360] + SinTable[(8 * row) % 360] + 512) / 16;
}

// The landscape as the rows would leave it drawn from the farthest to the nearest, each bar in full:
// row k stands on frame row 100 + 3k, reads map row R + k from column 80 + C - k, and its entry j
// covers the columns from X(j - 1) to X(j) - 1, X(j) = floor((j + 1) scale / 100) + 1, X(-1) = 0.
Screen PaintedLandscape(int scroll_row, int scroll_column, int sink) {
  Screen screen{};
  for (int k = 0; k < 34; ++k) {
    const int scale = 400 - 4 * k;
    const int base = 100 + 3 * k;
    int j = 0;
    for (int x = 0; x < 320; ++x) {
      while ((j + 1) * scale / 100 + 1 <= x) ++j;
      const int h = std::max(MapHeight(scroll_row + k, 80 + scroll_column - k + j) - sink, 1);
      for (int y = base - h + 1; y <= base; ++y) screen[y * 320 + x] = static_cast<std::uint8_t>(128 + h);
    }
  }
  return screen;
}

TEST(HillLandscape, DrawnNearestFirstGivesThePictureOfTheFarthestFirst) {
  struct Case {
    int row, column, sink;
  };
  const Case cases[] = {{0, 0, 70}, {0, 0, 0}, {44, 89, 0}, {20, 37, 12}, {7, 60, 35}, {44, 0, 69}};
  for (const Case& c : cases) {
    ResetShowState();
    ComputeHillMap();
    HillLandscape.HillSinkLevel = static_cast<std::uint8_t>(c.sink);
    Display.FrameBuffer.fill(0);
    DrawHillLandscape(static_cast<std::uint16_t>(c.row), static_cast<std::uint16_t>(c.column));
    const Screen expected = PaintedLandscape(c.row, c.column, c.sink);
    for (int p = 0; p < 64000; ++p) {
      ASSERT_EQ(Display.FrameBuffer[p], expected[p]) << c.row << "/" << c.column << "/" << c.sink << " row "
                                                     << p / 320 << " column " << p % 320;
    }
  }
  ResetShowState();
}

TEST(HillLandscape, BarsTakeTheirWidthsFromTheScaleAndStopAtTheRightEdge) {
  // Heights 2 and 3 in turn, so that every bar shows where it starts; base row 150.
  for (int scale : {400, 333, 268, 101}) {
    ResetShowState();
    for (int j = 0; j < 320; ++j) TitleMemory[1000 + j] = static_cast<std::uint8_t>(2 + j % 2);
    HillLandscape.HillSinkLevel = 0;
    HillLandscape.HillHorizon.fill(200);
    Display.FrameBuffer.fill(0);
    DrawHillRow(1000, 150 * 320, static_cast<std::uint16_t>(scale));
    int j = 0;
    for (int x = 0; x < 320; ++x) {
      while ((j + 1) * scale / 100 + 1 <= x) ++j;
      const std::uint8_t colour = static_cast<std::uint8_t>(128 + 2 + j % 2);
      ASSERT_EQ(Display.FrameBuffer[150 * 320 + x], colour) << scale << " column " << x;
      ASSERT_EQ(Display.FrameBuffer[149 * 320 + x], colour) << scale << " column " << x;
      ASSERT_EQ(Display.FrameBuffer[148 * 320 + x], j % 2 == 1 ? colour : 0) << scale << " column " << x;
    }
    // Nothing of the cut bar goes on into the next row.
    for (int row : {146, 147, 151}) {
      ASSERT_TRUE(std::all_of(&Display.FrameBuffer[row * 320], &Display.FrameBuffer[row * 320 + 320],
                              [](auto v) { return v == 0; }))
          << scale << " row " << row;
    }
  }
  ResetShowState();
}

TEST(HillLandscape, HeightsAtOrBelowTheSinkLevelDrawOnePixelHigh) {
  struct Case {
    int entry, sink, height;
  };
  const Case cases[] = {{20, 20, 1}, {19, 20, 1}, {0, 70, 1}, {21, 20, 1}, {22, 20, 2}, {63, 0, 63}};
  for (const Case& c : cases) {
    ResetShowState();
    std::fill_n(&TitleMemory[0], 320, static_cast<std::uint8_t>(c.entry));
    HillLandscape.HillSinkLevel = static_cast<std::uint8_t>(c.sink);
    HillLandscape.HillHorizon.fill(200);
    Display.FrameBuffer.fill(0);
    DrawHillRow(0, 199 * 320, 300);
    for (int row = 0; row < 200; ++row) {
      const std::uint8_t expected = row > 199 - c.height ? static_cast<std::uint8_t>(128 + c.height) : 0;
      ASSERT_EQ(Display.FrameBuffer[row * 320 + 160], expected) << c.entry << "-" << c.sink << " row " << row;
    }
  }
  ResetShowState();
}

TEST(HillLandscape, PaletteRampsFromBlackToMagenta) {
  ResetShowState();
  BuildHillPalette();
  const auto& p = Palette.CurrentPalette;
  // The lower half keeps the base colours: the letters and the logo are drawn in them.
  EXPECT_TRUE(std::equal(p.begin(), p.begin() + 3 * 128, assets::BasePalette));
  // The bars' colours, 128 + height: black at the foot of the ramp, one step brighter a height, the
  // two tallest bars alike at the top.
  struct Entry {
    int entry, red, green, blue;
  };
  for (const Entry& e : {Entry{128, 0, 0, 0}, Entry{129, 1, 0, 1}, Entry{160, 32, 0, 32}, Entry{189, 61, 0, 61},
                         Entry{190, 62, 0, 62}, Entry{191, 62, 0, 62}, Entry{255, 62, 0, 62}}) {
    EXPECT_EQ(p[3 * e.entry], e.red) << e.entry;
    EXPECT_EQ(p[3 * e.entry + 1], e.green) << e.entry;
    EXPECT_EQ(p[3 * e.entry + 2], e.blue) << e.entry;
  }
  // Between them the ramp never darkens and stays a pure magenta.
  for (int entry = 129; entry < 256; ++entry) {
    ASSERT_GE(p[3 * entry], p[3 * (entry - 1)]) << entry;
    ASSERT_EQ(p[3 * entry], p[3 * entry + 2]) << entry;
    ASSERT_EQ(p[3 * entry + 1], 0) << entry;
  }
  ResetShowState();
}

// What the loop shows in frame f (1..415): the view steps one map row back and one column on a
// frame; the hills rise over frames 1..70, stand over 71..296 and sink over 297..366; the first
// text is typed from frame 67, the second replaces it at frame 177 and is typed on, then taken away
// from its end from frame 297, the letters not yet typed going first.
struct Timeline {
  int first_letters = 0, second_letters = 0;

  int SinkLevel(int f) const {
    if (f <= 70) return 71 - f;
    if (f <= 296) return 0;
    return std::min(f - 296, 70);
  }
  // Which text, and how many of its letters.
  std::pair<std::uint16_t, int> Letters(int f) const {
    if (f < 177) return {308, std::clamp(f - 66, 0, std::min(first_letters, 110))};
    const int typed = std::min(second_letters, 120);
    if (f <= 296) return {462, std::min(f - 176, second_letters)};
    const int untyped = second_letters - typed;
    return {462, std::max(typed - std::max(f - 296 - untyped, 0), 0)};
  }
};

int LettersOf(std::uint16_t offset) {
  LayoutText(offset);
  return TextWriter.LetterCount;
}

Screen ExpectedFrame(int f, const Timeline& timeline) {
  ResetShowState();
  UnscrambleTexts();
  ComputeHillMap();
  HillLandscape.HillSinkLevel = static_cast<std::uint8_t>(timeline.SinkLevel(f));
  Display.FrameBuffer.fill(0);
  DrawHillLandscape(static_cast<std::uint16_t>((45 - (f - 1) % 45) % 45), static_cast<std::uint16_t>((f - 1) % 90));
  DrawCornerLogo();
  const auto [text, letters] = timeline.Letters(f);
  LayoutText(text);
  TextWriter.LetterCount = static_cast<std::uint16_t>(letters);
  DrawText();
  Screen screen;
  std::copy(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), screen.begin());
  return screen;
}

Screen LogoOnBlack() {
  ResetShowState();
  Display.FrameBuffer.fill(0);
  DrawCornerLogo();
  Screen screen;
  std::copy(Display.FrameBuffer.begin(), Display.FrameBuffer.end(), screen.begin());
  return screen;
}

TEST(HillLandscapeScene, PresentsItsFramesThroughRiseGlideTypingAndSink) {
  testing::RunOptions options;
  for (int f = 1; f <= kFrames; ++f) options.capture.insert(kFirstFrameRefresh + f - 1);
  const auto run = testing::RunRoutineHeadless([] { HillLandscapeScene(); }, options);
  const auto presented = run.PresentRefreshes("routine");
  ASSERT_EQ(presented.size(), static_cast<std::size_t>(kFrames));
  for (int f = 1; f <= kFrames; ++f) ASSERT_EQ(presented[f - 1], kFirstFrameRefresh + f - 1);

  ResetShowState();
  UnscrambleTexts();
  Timeline timeline;
  timeline.first_letters = LettersOf(308);
  timeline.second_letters = LettersOf(462);
  ASSERT_GT(timeline.first_letters, 0);
  ASSERT_GT(timeline.second_letters, 1);

  // The telling frames: the flat plain, the first letter, the second text's first letter, the first
  // frame of sinking.
  EXPECT_EQ(timeline.Letters(66).second, 0);
  EXPECT_EQ(timeline.Letters(67).second, 1);
  EXPECT_EQ(timeline.Letters(177), (std::pair<std::uint16_t, int>{462, 1}));
  // The second text is short enough to be typed in full before the sinking starts.
  ASSERT_LT(timeline.second_letters, 120);
  EXPECT_EQ(timeline.Letters(296).second, timeline.second_letters);
  EXPECT_EQ(timeline.Letters(297).second, timeline.second_letters - 1);
  for (int f = 1; f < kFrames; ++f) {
    const Screen expected = ExpectedFrame(f, timeline);
    ASSERT_EQ(run.captures.at(presented[f - 1]).video, expected) << "frame " << f;
  }

  // Frame 1: 34 lines of colour 129 on every third row from 100, black elsewhere but the logo.
  const auto& first = run.captures.at(presented[0]).video;
  for (int row = 0; row < 179; ++row) {
    const std::uint8_t colour = row >= 100 && (row - 100) % 3 == 0 ? 129 : 0;
    ASSERT_TRUE(std::all_of(&first[row * 320], &first[row * 320 + 320], [&](auto v) { return v == colour; })) << row;
  }
  // The closing frame: black with the logo.
  EXPECT_EQ(run.captures.at(presented.back()).video, LogoOnBlack());
  ResetShowState();
}

TEST(HillLandscapeScene, AKeyFromTheStartShowsTheFlatPlainThenTheBlackFrame) {
  const std::vector<std::vector<std::uint8_t>> presses = {{0x58}, {0x01}};
  for (const auto& press : presses) {
    testing::RunOptions options;
    options.keys = {{1, press}};
    options.capture = {kFirstFrameRefresh, kFirstFrameRefresh + 1};
    const auto run = testing::RunRoutineHeadless([] { HillLandscapeScene(); }, options);
    ASSERT_EQ(run.PresentRefreshes("routine"),
              (std::vector<std::uint32_t>{kFirstFrameRefresh, kFirstFrameRefresh + 1}));
    EXPECT_EQ(run.captures.at(kFirstFrameRefresh).video, ExpectedFrame(1, Timeline{}));
    EXPECT_EQ(run.captures.at(kFirstFrameRefresh + 1).video, LogoOnBlack());
  }
  ResetShowState();
}

}  // namespace
}  // namespace retrace
