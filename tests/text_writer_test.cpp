// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "control/show_state.h"
#include "control/texts.h"
#include "display/display.h"
#include "scenes/text_page_layout.h"

namespace retrace {
namespace {

using Frame = std::array<std::uint8_t, kFrameBytes>;

constexpr std::uint8_t kBackdrop = 200;  // no glyph uses it

class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShowState(); }
  void TearDown() override { ResetShowState(); }

  // Puts `text` and the end byte into the text block at `offset`, then lays it out.
  static void Layout(const std::string& text, std::uint16_t offset = 154) {
    std::memcpy(&TextBlock[offset], text.data(), text.size());
    TextBlock[offset + text.size()] = kTextEnd;
    LayoutText(offset);
  }

  static std::vector<std::uint16_t> Pens() {
    return {TextWriter.LetterPositions.begin(), TextWriter.LetterPositions.begin() + TextWriter.LetterCount};
  }
};

const std::uint8_t* Glyph(char letter) {
  return &assets::SpriteSheet[kFontSheetRow * 320 + GlyphCell(static_cast<std::uint8_t>(letter))];
}

TEST_F(TextWriterTest, LayoutPlacesLettersOnTheirPens) {
  struct Case {
    std::string text;
    std::vector<std::uint16_t> pens;
  };
  const Case cases[] = {
      {"ab c", {0, 20, 60}},
      // A line step keeps the pen's column: after sixteen cells it is the left edge one row down.
      {"abcdefghijklmnop,q", {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320 + 6400}},
      {"abc,d", {0, 20, 40, 60 + 6400}},
      {",, ,x", {3 * 6400 + 20}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Layout(c.text);
    EXPECT_EQ(Pens(), c.pens) << '"' << c.text << '"';
    EXPECT_EQ(TextWriter.LetterCount, c.pens.size()) << '"' << c.text << '"';
  }
  Layout("ab c");
  EXPECT_EQ(std::string(TextWriter.LetterCodes.begin(), TextWriter.LetterCodes.begin() + 3), "abc");
}

TEST_F(TextWriterTest, LayoutStopsAtTheEndOfTheBlockOrOfTheLetterList) {
  // No end byte at all from this offset on: the text runs into the block's last byte and no further.
  const std::uint16_t near_end = static_cast<std::uint16_t>(TextBlock.size() - 5);
  std::fill(TextBlock.begin() + near_end, TextBlock.end(), std::uint8_t{'x'});
  LayoutText(near_end);
  EXPECT_EQ(TextWriter.LetterCount, 5);

  std::fill(TextBlock.begin(), TextBlock.begin() + 300, std::uint8_t{'y'});
  LayoutText(0);
  EXPECT_EQ(TextWriter.LetterCount, kMaxLetters);
  EXPECT_EQ(TextWriter.LetterPositions[kMaxLetters - 1], (kMaxLetters - 1) * 20);
}

TEST_F(TextWriterTest, GlyphCellsFollowTheFontBands) {
  struct Case {
    std::uint8_t letter;
    std::uint16_t cell;
  };
  const Case cases[] = {
      {'a', 0},
      {'p', 15 * 16},
      {'q', 18 * 320},
      {'z', 18 * 320 + 9 * 16},
      {'!', 18 * 320 + 12 * 16},
      {'>', 18 * 320 + 14 * 16},
      {'0', 36 * 320},
      {'+', 36 * 320 + 10 * 16},
      {'A', 0},
      {'?', 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GlyphCell(c.letter), c.cell) << int{c.letter};
}

// Where a glyph must show: glyph rows first..last, glyph pixel (first, 0) at frame buffer byte `at`;
// the rest of each row follows byte by byte, into the next frame row past column 319.
struct Piece {
  int first, last, at;
};

Frame Expected(char letter, const std::vector<Piece>& pieces) {
  Frame frame;
  frame.fill(kBackdrop);
  for (const Piece& p : pieces) {
    for (int row = p.first; row <= p.last; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        const std::uint8_t pixel = Glyph(letter)[row * 320 + column];
        if (pixel != 0) frame[p.at + (row - p.first) * 320 + column] = pixel;
      }
    }
  }
  return frame;
}

TEST_F(TextWriterTest, DrawingPutsEachLetterTwoRowsUpAndSevenRightOfItsPenWithItsJitter) {
  // Letters 0 and 1, where a case needs them before the letter under test, on row 150.
  const std::uint16_t kFirstPen = 150 * 320 + 200, kSecondPen = 150 * 320 + 240;
  const Piece kFirst{0, 16, 148 * 320 + 208}, kSecond{0, 16, 149 * 320 + 249};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> pens;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"the first letter at pen 0: its top rows above the frame", {0}, {{2, 16, 8}}},
      {"second jitter: one row down, two right", {kFirstPen, 20 * 320 + 40}, {kFirst, {0, 16, 19 * 320 + 49}}},
      {"third jitter: none", {kFirstPen, kSecondPen, 100 * 320 + 100}, {kFirst, kSecond, {0, 16, 98 * 320 + 107}}},
      {"swayed above the top edge: the lower rows stay",
       {kFirstPen, kSecondPen, static_cast<std::uint16_t>(-322)},
       {kFirst, kSecond, {3, 16, 5}}},
      {"past column 319: on into the next row", {kFirstPen, kSecondPen, 40 * 320 + 300},
       {kFirst, kSecond, {0, 16, 38 * 320 + 307}}},
      // The rows past the frame's end are dropped until the offset wraps round to its start.
      {"at the bottom edge", {199 * 320 + 100}, {{0, 2, 197 * 320 + 108}, {8, 16, 172}}},
  };
  for (const Case& c : cases) {
    Display.FrameBuffer.fill(kBackdrop);
    TextWriter.LetterCount = static_cast<std::uint16_t>(c.pens.size());
    for (std::size_t i = 0; i < c.pens.size(); ++i) {
      TextWriter.LetterCodes[i] = 'g';
      TextWriter.LetterPositions[i] = c.pens[i];
    }
    DrawText();
    EXPECT_TRUE(Display.FrameBuffer == Expected('g', c.pieces)) << c.what;
  }
}

TEST_F(TextWriterTest, DrawingShowsOnlyTheFirstLetterCountLettersAndUnknownBytesAsA) {
  Layout(",aAb");
  const Piece a{0, 16, 6400 - 632}, second{0, 16, 6400 + 20 - 311}, b{0, 16, 6400 + 40 - 633};
  struct Case {
    std::uint16_t count;
    Frame expected;
  };
  Frame both_a = Expected('a', {a, second});
  const Frame with_b = Expected('b', {b});
  for (int i = 0; i < static_cast<int>(kFrameBytes); ++i) {
    if (with_b[i] != kBackdrop) both_a[i] = with_b[i];
  }
  const Case cases[] = {
      {0, Expected('a', {})},
      {1, Expected('a', {a})},
      {2, Expected('a', {a, second})},
      {3, both_a},
  };
  for (const Case& c : cases) {
    Display.FrameBuffer.fill(kBackdrop);
    TextWriter.LetterCount = c.count;
    DrawText();
    EXPECT_TRUE(Display.FrameBuffer == c.expected) << c.count << " letters";
  }
}

TEST_F(TextWriterTest, NineteenSwaysBringTheLettersBackAndTheSwayGoesOnAcrossTexts) {
  Layout("abc de,f");
  const std::vector<std::uint16_t> laid_out = Pens();
  // Only the letters counted are moved: letters 4 and 5 miss the first step.
  TextWriter.LetterCount = 4;
  SwayText();
  EXPECT_EQ(TextWriter.SwayIndex, 1);
  EXPECT_EQ(TextWriter.LetterPositions[3], laid_out[3] + 1);
  EXPECT_EQ(TextWriter.LetterPositions[4], laid_out[4]);
  TextWriter.LetterCount = 6;
  for (int step = 2; step <= 19; ++step) SwayText();
  EXPECT_EQ(TextWriter.SwayIndex, 19);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(TextWriter.LetterPositions[i], i < 4 ? laid_out[i] : laid_out[i] - 1) << "letter " << i;
  }

  // A new text starts from its layout pens but keeps the sway where it was: the next step is entry 1.
  Layout("x");
  EXPECT_EQ(TextWriter.SwayIndex, 19);
  SwayText();
  SwayText();
  EXPECT_EQ(TextWriter.SwayIndex, 2);
  EXPECT_EQ(TextWriter.LetterPositions[0], 1 + 321);
}

TEST_F(TextWriterTest, TheFontHasAGlyphForEveryLetterItMaps) {
  std::string letters;
  for (const char* band : kFontBands) letters += band;
  for (const char letter : letters) {
    if (letter == ' ') continue;  // in the sheet, never drawn
    int lit = 0;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        const std::uint8_t pixel = Glyph(letter)[row * 320 + column];
        if (pixel != 0) {
          ++lit;
          EXPECT_TRUE(pixel >= 21 && pixel <= 25) << letter;
        }
      }
    }
    EXPECT_GT(lit, 10) << letter;
  }
}

}  // namespace
}  // namespace retrace
