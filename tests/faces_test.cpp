// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"

namespace retrace {
namespace {

// Fills the frame before drawing, to show which pixels were written. kRowSheet can't produce it,
// as its bytes end at 199, and its low four bits are 8, so it can't pass for a shaded texel of 0
// or 1 either.
constexpr std::uint8_t kUntouched = 200;

// Sheets whose bytes tell where they were read: the row, the column (modulo 256), or a mix of both.
std::array<std::uint8_t, kFrameBytes> MakeSheet(int row_factor, int column_factor) {
  std::array<std::uint8_t, kFrameBytes> sheet{};
  for (int r = 0; r < 200; ++r) {
    // The cast keeps the sum modulo 256: with factors 37 and 1, row 7 column 0 holds 259 - 256 =
    // 3.
    for (int c = 0; c < 320; ++c) sheet[r * 320 + c] = static_cast<std::uint8_t>(r * row_factor + c * column_factor);
  }
  return sheet;
}
const std::array<std::uint8_t, kFrameBytes> kRowSheet = MakeSheet(1, 0);
const std::array<std::uint8_t, kFrameBytes> kColumnSheet = MakeSheet(0, 1);
// Being one row off changes the byte by 37 and being one column off changes it by 1, so either
// slip shows up in a comparison.
const std::array<std::uint8_t, kFrameBytes> kMixedSheet = MakeSheet(37, 1);
// Texels below 16, so that the shade stays readable in the high four bits.
const std::array<std::uint8_t, kFrameBytes> kSmallSheet = [] {
  std::array<std::uint8_t, kFrameBytes> sheet{};
  // The remainder is 0 to 10, so texels run from 1 to 11 and none is 0.
  for (std::size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<std::uint8_t>((i * 7 + i / 320) % 11 + 1);
  return sheet;
}();

// Where an accumulator that adds `step` until it reaches 100 and then pays 100 per output has got to
// after output k: the smallest n with step * (n + 1) >= 100 * (k + 1).
int Advance(int k, int step) { return (100 * (k + 1) + step - 1) / step - 1; }

std::uint8_t Pixel(int row, int column) { return Display.FrameBuffer[row * 320 + column]; }

class FacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetObjects3dState();
    Display.FrameBuffer.fill(kUntouched);
  }
  void TearDown() override { ResetObjects3dState(); }
  // Keeps a bare pointer, so the sheet must outlive the drawing that reads it. Passing a temporary
  // would leave the pointer dangling.
  void UseSheet(const std::array<std::uint8_t, kFrameBytes>& sheet) { FaceRenderer.TextureSheet = sheet.data(); }
  bool FrameUntouched() const {
    for (const std::uint8_t byte : Display.FrameBuffer) {
      if (byte != kUntouched) return false;
    }
    return true;
  }
};

TEST_F(FacesTest, AtRestTheLowerSideIsNearestAndTheTieGoesToTheLaterFace) {
  RotateObject();
  // The smallest sum is the nearest face, here face 1 with 9780. Faces 2 and 3 tie at 9998, and
  // the later one, 3, becomes second.
  const std::uint16_t sums[4] = {10216, 9780, 9998, 9998};
  for (int face = 0; face < 4; ++face) EXPECT_EQ(FaceDepthSum(face), sums[face]) << "face " << face;
  const NearestFaces picked = PickNearestFaces();
  EXPECT_EQ(picked.nearest, 1);
  EXPECT_EQ(picked.second, 3);
}

// Expects the sum to be 10000 plus the corner depths, compared as unsigned 16-bit numbers, with
// ties going to the higher face number. For depths 1, 2, 1, 3 the smallest is shared by faces 0
// and 2, so 2 is nearest and 0 second.
TEST_F(FacesTest, PickingTiesAndUnsignedSums) {
  struct Case {
    std::int16_t depths[4];  // carried by corner 0 of each face
    int nearest, second;
  };
  const Case cases[] = {
      {{5, 5, 5, 5}, 3, 2},
      {{1, 2, 1, 3}, 2, 0},
      {{4, 1, 3, 1}, 3, 1},  // a face tied with the nearest can still be second
      {{0, 9, 9, 9}, 0, 3},
      {{-11000, 5, 6, 7}, 1, 2},  // 10000 - 11000 wraps to the largest sum
  };
  for (const Case& c : cases) {
    // Clearing all the vertices leaves one non-zero depth at most in each face's sum. A face owns
    // four vertices in a row, so its corner 0 is at 4 * face.
    Objects3d.RotatedVertices = {};
    for (int face = 0; face < 4; ++face) Objects3d.RotatedVertices[4 * face].d = c.depths[face];
    const NearestFaces picked = PickNearestFaces();
    EXPECT_EQ(picked.nearest, c.nearest) << c.depths[0] << " " << c.depths[1] << " " << c.depths[2] << " " << c.depths[3];
    EXPECT_EQ(picked.second, c.second) << c.depths[0] << " " << c.depths[1] << " " << c.depths[2] << " " << c.depths[3];
  }
}

TEST_F(FacesTest, FrameAtRestIsTheLowerSideAsAnUnshadedRectangle) {
  UseSheet(kMixedSheet);
  RotateObject();
  ProjectObject();
  DrawNearestFaces();
  // Face 1: rows 38..161, columns 18..301 (right end 302), 124 rows of 284 pixels.
  const int row_step = 100 * 124 / 64;
  // The steps are whole numbers, 193 for rows and 110 for columns, and the dropped fractions carry
  // the reading a little past 64 rows and 256 columns: the last output row reads source row 132 +
  // 64 = 196 and the last pixel source column 258.
  const int column_step = 100 * 284 / 256;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const bool face_row = row >= 38 && row <= 161;
      std::uint8_t expected = kUntouched;
      if (face_row && column >= 18 && column <= 301) {
        const int source_row = 132 + Advance(row - 38, row_step);
        const int source_column = Advance(column - 18, column_step);
        expected = kMixedSheet[source_row * 320 + source_column];
      } else if (face_row && ((column >= 10 && column <= 17) || (column >= 302 && column <= 309))) {
        // Each span is flanked by eight background pixels on either side. The left edge is
        // vertical, so the shade is 0 and the sheet's bytes arrive unchanged between them.
        expected = kFaceBackground;
      }
      ASSERT_EQ(Pixel(row, column), expected) << "row " << row << " column " << column;
    }
  }
}

TEST_F(FacesTest, EachRowsLeftEraserCoversTheEndOfTheRowAboveOnAFaceAsWideAsTheFrame) {
  // 128 rows of columns 2..317: each source row serves two rows, the last two included, and every
  // row's left eraser reaches back over the last columns of the row drawn before it.
  UseSheet(kMixedSheet);
  // The order is top left, top right, bottom left and bottom right column, then top and bottom
  // row. The right columns and the bottom row are exclusive: pixels end at column 317 and row 147.
  FaceRenderer.Quad = FaceQuad{2, 318, 2, 318, 20, 148};
  DrawTexturedFace();
  const int row_step = 100 * 128 / 64;
  const int column_step = 100 * 316 / 256;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      std::uint8_t expected = kUntouched;
      if (row >= 20 && row <= 147) {
        // A left eraser starts eight pixels before column 2, at column 314 of the row above, and
        // so overwrites that row's last four texture pixels. Row 147 keeps them, as no row is
        // drawn after it.
        const bool under_next_eraser = row < 147 && column >= 314;
        if (column >= 2 && column <= 317 && !under_next_eraser) {
          expected = kMixedSheet[(132 + Advance(row - 20, row_step)) * 320 + Advance(column - 2, column_step)];
        } else {
          expected = kFaceBackground;
        }
      } else if ((row == 19 && column >= 314) || (row == 148 && column <= 5)) {
        // The first row's left eraser spills into the end of row 19. The last row's right eraser
        // covers columns 318 and 319 and runs on over columns 0 to 5 of row 148.
        expected = kFaceBackground;
      }
      ASSERT_EQ(Pixel(row, column), expected) << "row " << row << " column " << column;
    }
  }
}

TEST_F(FacesTest, AtRestTheRightSideIsTurnedAway) {
  RotateObject();
  ProjectObject();
  // Point 12 is the first corner of face 3. Adding 160 and 100 moves the projected coordinates
  // from the frame's centre to its top left origin.
  const ProjectedPoint* corner = &Objects3d.ProjectedPoints[12];
  FaceRenderer.Quad = FaceQuad{static_cast<std::uint16_t>(corner[0].pw + 160), static_cast<std::uint16_t>(corner[1].pw + 160),
                               static_cast<std::uint16_t>(corner[2].pw + 160), static_cast<std::uint16_t>(corner[3].pw + 160),
                               static_cast<std::uint16_t>(corner[0].pu + 100), static_cast<std::uint16_t>(corner[2].pu + 100)};
  EXPECT_EQ(FaceRenderer.Quad.top, 162);
  // The top row lies below the bottom row, which is how a face turned away is told from one to be
  // drawn.
  EXPECT_EQ(FaceRenderer.Quad.bottom, 140);
  DrawTexturedFace();
  EXPECT_TRUE(FrameUntouched());
}

TEST_F(FacesTest, FacesThatCannotBeDrawnWholeAreSkipped) {
  struct Case {
    const char* what;
    FaceQuad quad;
  };
  // Coordinates are unsigned, so -1 is stored as 65535. Bottom row 200 is refused although the
  // bottom row itself is not drawn and rows 20 to 199 would fit in the frame.
  const Case cases[] = {
      {"corner column 320", {10, 320, 10, 300, 20, 80}},
      {"corner column -1", {65535, 300, 10, 300, 20, 80}},
      {"top row equals bottom row", {10, 300, 10, 300, 50, 50}},
      {"top row below bottom row", {10, 300, 10, 300, 80, 20}},
      {"bottom row 200", {10, 300, 10, 300, 20, 200}},
      {"top row -1", {10, 300, 10, 300, 65535, 20}},
  };
  UseSheet(kMixedSheet);
  for (const Case& c : cases) {
    FaceRenderer.Quad = c.quad;
    DrawTexturedFace();
    EXPECT_TRUE(FrameUntouched()) << c.what;
  }
}

TEST_F(FacesTest, RowsOfTheTextureOverTheFaceHeight) {
  struct Case {
    std::uint16_t height;
    std::vector<int> source_rows;
  };
  std::vector<int> rows64, rows32;
  for (int r = 132; r <= 195; ++r) rows64.push_back(r);
  for (int r = 133; r <= 195; r += 2) rows32.push_back(r);
  // The row step is 100 * height / 64. Height 32 gives 50, so the first output already stands on
  // row 133 and each further one moves by two. Height 2 gives 3 (from 3.125), which lands on 132 +
  // 33 = 165 and then 132 + 66 = 198.
  const Case cases[] = {{64, rows64}, {32, rows32}, {2, {165, 198}}};
  UseSheet(kRowSheet);
  for (const Case& c : cases) {
    Display.FrameBuffer.fill(kUntouched);
    FaceRenderer.Quad = FaceQuad{40, 200, 40, 200, 10, static_cast<std::uint16_t>(10 + c.height)};
    DrawTexturedFace();
    std::vector<int> seen;
    // The left edge is vertical, so no shade is mixed in, and a kRowSheet byte is the source row
    // itself whatever the column.
    for (int k = 0; k < c.height; ++k) seen.push_back(Pixel(10 + k, 41));
    EXPECT_EQ(seen, c.source_rows) << "height " << c.height;
    EXPECT_EQ(Pixel(10 + c.height, 41), kUntouched) << "height " << c.height;
  }
}

TEST_F(FacesTest, ColumnsOfTheTextureOverTheSpanWidth) {
  UseSheet(kColumnSheet);
  struct Case {
    std::uint16_t width;
    int first, stride;
  };
  // The column step is 100 * width / 256: width 128 gives 50, so pixel 0 reads column 1 and pixel
  // 127 column 255, still within what one byte can tell.
  const Case cases[] = {{256, 0, 1}, {128, 1, 2}};
  for (const Case& c : cases) {
    DrawTexturedSpan(20, 30, static_cast<std::uint16_t>(30 + c.width), kFaceTextureRow, 0);
    for (int p = 0; p < c.width; ++p) ASSERT_EQ(Pixel(20, 30 + p), c.first + c.stride * p) << "width " << c.width << " pixel " << p;
  }
  // 284 pixels: one texel at a time, never skipping one, from column 0 to column 258.
  DrawTexturedSpan(20, 18, 302, kFaceTextureRow, 0);
  EXPECT_EQ(Pixel(20, 18), 0);
  int column = 0;
  for (int p = 1; p < 284; ++p) {
    // Sheet bytes wrap after column 255, so positions are followed by their differences: from 255
    // to 0 the cast gives 1. A step backwards would become a large number and fail the check.
    const int advance = static_cast<std::uint8_t>(Pixel(20, 18 + p) - Pixel(20, 18 + p - 1));
    ASSERT_LE(advance, 1) << "pixel " << p;
    column += advance;
  }
  EXPECT_EQ(column, 258);
}

TEST_F(FacesTest, SpansOfNoWidthWriteNothing) {
  UseSheet(kMixedSheet);
  // The end column is exclusive, so equal columns make an empty span. Neither this nor an end left
  // of the start may draw even the erasers.
  DrawTexturedSpan(100, 150, 150, kFaceTextureRow, 0);
  DrawTexturedSpan(100, 150, 149, kFaceTextureRow, 0);
  EXPECT_TRUE(FrameUntouched());
}

TEST_F(FacesTest, SpanShadeAndErasers) {
  UseSheet(kSmallSheet);
  // The shade is 0x390, of which 0x90 is used. The span is 64 pixels wide, so the column step is
  // 25 and pixel p reads source column 4 * p + 3, from 3 to 255.
  DrawTexturedSpan(70, 100, 164, 140, 16 * 9 + 0x300);  // only the shade's low byte counts
  for (int column = 0; column < 320; ++column) {
    std::uint8_t expected = kUntouched;
    if (column >= 92 && column <= 99) expected = kFaceBackground;
    if (column >= 164 && column <= 171) expected = kFaceBackground;
    if (column >= 100 && column <= 163) expected = static_cast<std::uint8_t>(kSmallSheet[140 * 320 + 4 * (column - 100) + 3] | 0x90);
    ASSERT_EQ(Pixel(70, column), expected) << "column " << column;
  }
}

TEST_F(FacesTest, ErasersRunIntoNeighbouringRowsButNotOutOfTheFrame) {
  UseSheet(kSmallSheet);
  // Eight pixels to the left of column 3 would begin five bytes before the frame. The three that
  // lie inside it must still be erased.
  DrawTexturedSpan(0, 3, 40, kFaceTextureRow, 0);
  for (int offset = 0; offset < 3; ++offset) EXPECT_EQ(Display.FrameBuffer[offset], kFaceBackground);
  // The right eraser starts at column 316, so its last four pixels fall on columns 0 to 3 of the
  // next row.
  DrawTexturedSpan(5, 4, 316, kFaceTextureRow, 0);
  for (int column = 316; column < 320; ++column) EXPECT_EQ(Pixel(5, column), kFaceBackground);
  for (int column = 0; column < 4; ++column) EXPECT_EQ(Pixel(6, column), kFaceBackground);
  // The same right eraser on the last row has four pixels left before the frame ends.
  DrawTexturedSpan(199, 250, 316, kFaceTextureRow, 0);
  for (int column = 316; column < 320; ++column) EXPECT_EQ(Pixel(199, column), kFaceBackground);
}

TEST_F(FacesTest, TextureReadsPastTheSheetStayOnItsLastByte) {
  // A face one row high steps its source row off the sheet; a 4-pixel span steps 100 texels a pixel.
  UseSheet(kRowSheet);
  // One row gives a row step of 1, so 99 source rows are passed before the first output: 132 + 99
  // = 231 is beyond the sheet, and its last byte, from row 199, is read instead.
  FaceRenderer.Quad = FaceQuad{50, 60, 50, 60, 30, 31};
  DrawTexturedFace();
  EXPECT_EQ(Pixel(30, 55), 199);
  UseSheet(kColumnSheet);
  // Source row 199 is the sheet's last, so running past column 319 leaves the sheet rather than
  // entering another row. The pixels ask for columns 99, 199, 299 and 399; the last is held at
  // 319.
  DrawTexturedSpan(90, 0, 4, 199, 0);
  const int expected[4] = {99, 199, 299 & 255, 319 & 255};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Pixel(90, p), expected[p]) << "pixel " << p;
}

TEST_F(FacesTest, EdgeWalks) {
  struct Case {
    const char* what;
    std::uint16_t start_column, start_row, end_column, end_row;
    std::vector<int> columns;
  };
  // A steep or vertical edge gives one entry per row and leaves out its end row: rows 10 to 15
  // make five entries. A flat edge may write one more, three entries for two rows.
  const Case cases[] = {
      {"steep", 100, 10, 102, 15, {100, 100, 101, 101, 102}},
      {"flat, one entry past the end row", 100, 10, 104, 12, {100, 101, 103}},
      {"flat leftward, first column from the top", 104, 10, 100, 12, {104, 103, 101}},
      {"vertical", 7, 0, 7, 3, {7, 7, 7}},
      {"a single point", 7, 3, 7, 3, {}},
  };
  for (const SpanField field : {SpanField::Left, SpanField::Right}) {
    for (const Case& c : cases) {
      FaceRenderer.FaceSpanTable = {};
      TraceEdge(c.start_column, c.start_row, c.end_column, c.end_row, field);
      std::vector<int> seen;
      // The count is not reset between cases here, so the result fits only if TraceEdge starts
      // again at entry 0. The single point must bring it back to 0.
      for (int k = 0; k < FaceRenderer.NextSpanEntry; ++k) {
        const FaceSpan& span = FaceRenderer.FaceSpanTable[k];
        seen.push_back(field == SpanField::Left ? span.left : span.right);
        // Both edges of a row share one entry, so tracing one side must leave the other side's
        // column alone.
        EXPECT_EQ(field == SpanField::Left ? span.right : span.left, 0) << c.what;
      }
      EXPECT_EQ(seen, c.columns) << c.what;
    }
  }
}

TEST_F(FacesTest, ShadeFollowsTheLeftEdgeLimitedTo15) {
  struct Case {
    const char* what;
    int top_column, column_step;
  };
  // The leftmost column, 100, is at the top in the first case and at the bottom in the second, so
  // the shade has to be measured from whichever end lies further left.
  const Case cases[] = {{"pulled in downward", 100, 1}, {"pulled in upward", 120, -1}, {"vertical", 100, 0}};
  for (const Case& c : cases) {
    for (int k = 0; k < 21; ++k) FaceRenderer.FaceSpanTable[k].left = static_cast<std::uint16_t>(c.top_column + c.column_step * k);
    // If this entry were counted, the leftmost column would be 0 and every row would get the full
    // level 15.
    FaceRenderer.FaceSpanTable[21].left = 0;  // beyond the face: not part of the leftmost end
    ShadeFaceRows(21);
    for (int k = 0; k < 21; ++k) {
      const int left = FaceRenderer.FaceSpanTable[k].left;
      // Column 112 gives level 12 and shade 192; column 120 is 20 away and is held at 15, shade
      // 240. The low four bits stay 0 for the texel.
      const int level = std::min(left - 100, 15);
      EXPECT_EQ(FaceRenderer.FaceSpanTable[k].shade, 16 * level) << c.what << " row " << k;
    }
  }
}

TEST_F(FacesTest, ShadedFaceUsesTheLevelOfEachRow) {
  // Left edge from column 100 at the top to 120 at the bottom: a 20-row diagonal, one column per row.
  UseSheet(kSmallSheet);
  FaceRenderer.Quad = FaceQuad{100, 200, 120, 200, 50, 70};
  DrawTexturedFace();
  for (int k = 0; k < 20; ++k) {
    // The first and last pixels of the row are both checked, as the level holds for the whole row.
    // Row 50 + 17 starts 17 columns in and gets 15. Shifting by four drops the texel, which is at
    // most 11.
    EXPECT_EQ(Pixel(50 + k, 100 + k) >> 4, std::min(k, 15)) << "row " << k;
    EXPECT_EQ(Pixel(50 + k, 199) >> 4, std::min(k, 15)) << "row " << k;
  }
}

TEST_F(FacesTest, OverAFullTurnTheBarStaysInsideTheFrameAndTheTexture) {
  // Texel 1 over the texture's reach (rows 132..198, columns 0..258), 0 everywhere else: a drawn
  // pixel with a low nibble of 0 would have been read from outside it.
  std::array<std::uint8_t, kFrameBytes> reach{};
  // 259 columns cover 0 to 258, the furthest that the face of 284 pixels reads. Row 198 is the
  // furthest that the face two rows high reads.
  for (int row = 132; row <= 198; ++row) std::fill_n(&reach[row * 320], 259, std::uint8_t{1});
  UseSheet(reach);
  for (int pitch = 0; pitch < 360; pitch += 3) {
    Display.FrameBuffer.fill(kUntouched);
    Objects3d.PitchAngle = static_cast<std::int16_t>(pitch);
    RotateObject();
    ProjectObject();
    DrawNearestFaces();
    int drawn = 0;
    for (int offset = 0; offset < 64000; ++offset) {
      const std::uint8_t pixel = Display.FrameBuffer[offset];
      if (pixel == kUntouched) continue;
      const int row = offset / 320, column = offset % 320;
      if (pixel == kFaceBackground) {
        // An eraser beside a span that starts at column 2 runs on into the end of the row above.
        ASSERT_TRUE(row >= 21 && row <= 177) << "pitch " << pitch << " row " << row << " column " << column;
        // Erasers may spill one row above or below the bar, so they get wider row limits than
        // texture pixels and no column check.
        continue;
      }
      ASSERT_TRUE(row >= 22 && row <= 176 && column >= 2 && column <= 317)
          << "pitch " << pitch << " row " << row << " column " << column;
      ASSERT_EQ(pixel & 15, 1) << "pitch " << pitch << " row " << row << " column " << column;
      ++drawn;
    }
    // Keeps the test from passing on an empty frame: the 88 rows must hold more than 22000 texture
    // pixels, an average above 250 each.
    EXPECT_GT(drawn, 88 * 250) << "pitch " << pitch;  // rows 52..139 are always covered
  }
}

// The shade is put into a pixel's high four bits, so a texel of 16 or more would spoil it. This
// checks the real sheet for the range that kSmallSheet imitates, over the rows and columns the
// full-turn test allows.
TEST(SpriteSheetTexture, HoldsTexelsBelow16OverTheBarsWholeReach) {
  for (int row = 132; row <= 198; ++row) {
    for (int column = 0; column <= 258; ++column) {
      const int texel = assets::SpriteSheet[row * 320 + column];
      ASSERT_TRUE(texel >= 1 && texel <= 11) << "row " << row << " column " << column << ": " << texel;
    }
  }
}

}  // namespace
}  // namespace retrace
