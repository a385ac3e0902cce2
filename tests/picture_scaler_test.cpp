// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/screen_image.h"

namespace retrace {
namespace {

// Tests the enlargement of 8-bit indexed pictures into 32-bit pixels, from fitting the 4:3 box to
// redrawing a few rows. The scaler tests build a source picture, run it through a PictureScaler
// with a table of 256 colours, and compare the output with the source cells or with a second
// drawing. Noise pictures and random colours come from fixed seeds, so a failing pixel can be
// reproduced. The closing tests work on ScreenState instead: which rows differ between two
// screens, and which colours a screen shows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::uint8_t at(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
};

// The same size and seed give the same picture, so a test can rebuild one at will, and two seeds
// give two pictures that differ nearly everywhere.
Picture Noise(int width, int height, unsigned seed) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  std::mt19937 rng(seed);
  for (auto& v : p.indices) v = static_cast<std::uint8_t>(rng());
  return p;
}

// 256 different opaque colours in a shuffled order, so that neighbouring indices are far apart.
std::array<std::uint32_t, 256> DistinctColours(unsigned seed) {
  std::array<std::uint32_t, 256> colours{};
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < 256; ++i) {
    // The first component is i itself, so no two entries can be equal whatever the random other
    // two are. A wrong source index therefore shows as a wrong colour.
    colours[i] = PackArgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
  }
  std::shuffle(colours.begin(), colours.end(), rng);
  return colours;
}

struct Output {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Output Scaled(PictureScaler& scaler, const Picture& picture, const std::array<std::uint32_t, 256>& colours) {
  // The output is filled with a value whose top byte is 0xDE, while the opaque colours have 0xFF
  // there. A pixel the scaler fails to write can't pass for a palette colour.
  Output out{scaler.box_width(), scaler.box_height(),
             std::vector<std::uint32_t>(static_cast<std::size_t>(scaler.box_width()) * scaler.box_height(), 0xDEADBEEF)};
  // The source pitch equals the picture width because an index is one byte. The output pitch is in
  // bytes, hence four times the width.
  scaler.Scale(picture.indices.data(), picture.width, colours, out.pixels.data(), out.width * 4);
  return out;
}

// Byte k counts from the least significant end. For a PackArgb pixel 0 is blue, 1 green, 2 red and
// 3 alpha.
std::uint8_t Channel(std::uint32_t pixel, int k) { return static_cast<std::uint8_t>(pixel >> (8 * k)); }

TEST(FitPictureBox, KeepsFourToThreeCentredBetweenBars) {
  struct Case {
    int width, height;
    PictureBox box;
  };
  // Worked cases: 1366x768 is limited by its height, so the width is 768 * 4 / 3 = 1024 and the
  // bars are (1366 - 1024) / 2 = 171. 333x999 is limited by its width, so the height is 249.75
  // rounded down to 249, starting at (999 - 249) / 2 = 375. At 1x1 the height rounds down to 0,
  // and the box is empty.
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},      {320, 240, {0, 0, 320, 240}},      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},  {1000, 720, {20, 0, 960, 720}},    {961, 720, {0, 0, 960, 720}},
      {960, 1000, {0, 140, 960, 720}},   {1366, 768, {171, 0, 1024, 768}},  {333, 999, {0, 375, 333, 249}},
      {2560, 1440, {320, 0, 1920, 1440}}, {1, 1, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    const PictureBox box = FitPictureBox(c.width, c.height);
    EXPECT_EQ(box, c.box) << c.width << "x" << c.height;
    // Inside the output, centred to the pixel, and 4:3 to within the rounding of one side.
    EXPECT_LE(box.x + box.width, c.width);
    EXPECT_LE(box.y + box.height, c.height);
    // An odd remainder can't be split evenly: 961 - 960 leaves 1 with the box at 0, so the two
    // bars may differ by one pixel.
    EXPECT_LE(std::abs((c.width - box.width) - 2 * box.x), 1);
    EXPECT_LE(std::abs((c.height - box.height) - 2 * box.y), 1);
    EXPECT_TRUE(box.width == c.width || box.height == c.height);
    // Rounding one side down costs less than one pixel of it, which is less than 4 in this
    // measure. 333x249 gives 999 - 996 = 3.
    EXPECT_LT(std::abs(box.width * 3 - box.height * 4), 4);
  }
}

TEST(PictureScaler, WholeNumberRatiosAreTheNearestNeighbourEnlargement) {
  struct Case {
    int source_width, source_height, box_width, box_height;
  };
  // 1600x1200 is 5 across and 6 down for 13h, and 20 % taller rows is what 4:3 asks for.
  const Case cases[] = {{320, 200, 1600, 1200}, {320, 200, 640, 400}, {320, 200, 960, 600},
                        {320, 200, 320, 200},   {720, 400, 1440, 1200}, {720, 400, 720, 400},
                        {320, 200, 2880, 200},  {320, 200, 320, 2400}};
  const auto colours = DistinctColours(7);
  for (const Case& c : cases) {
    const Picture picture = Noise(c.source_width, c.source_height, 11);
    PictureScaler scaler(c.source_width == 320 ? VideoMode::Mode13h : VideoMode::Text3, c.box_width, c.box_height);
    const Output out = Scaled(scaler, picture, colours);
    // Both divisions are exact for these cases. At 1600x1200 the factors are 5 and 6, so output
    // pixel (7, 13) must show source pixel (1, 2).
    const int fx = c.box_width / c.source_width, fy = c.box_height / c.source_height;
    // Mismatches are counted and checked once per case, since a check per pixel could print close
    // to two million failures at 1600x1200.
    int wrong = 0;
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) wrong += out.at(x, y) != colours[picture.at(x / fx, y / fy)];
    }
    EXPECT_EQ(wrong, 0) << c.source_width << "x" << c.source_height << " into " << c.box_width << "x" << c.box_height;
  }
}

// The source cells that can reach output coordinate `centre` (in output pixels) along one axis: the
// blend across a source pixel's edge is at most one output pixel wide, so only cells within half an
// output pixel (and a little for the fixed point) of the centre.
std::pair<int, int> CellsNear(double centre, int source, int box) {
  const double scale = static_cast<double>(source) / box;
  // With 200 rows into 720 the scale is 0.278. Output row 3 has its centre at 3.5, which gives
  // 2.98 * 0.278 = 0.83 and 4.02 * 0.278 = 1.12, so source rows 0 and 1 may both contribute. The
  // clamp matters at the ends: row 0 would otherwise start at cell -1, and row 719 would end at
  // cell 200.
  const int low = std::clamp(static_cast<int>(std::floor((centre - 0.52) * scale)), 0, source - 1);
  const int high = std::clamp(static_cast<int>(std::floor((centre + 0.52) * scale)), 0, source - 1);
  return {low, high};
}

TEST(PictureScaler, EveryPixelIsTheSourceColourThereOrABlendOfNeighboursAcrossOneEdge) {
  struct Case {
    int source_width, source_height, output_width, output_height;
  };
  // The boxes are 720, 1080, 700, 240 and 768 rows high, none of them a multiple of its source
  // height, so the check for blended seams applies to each case.
  const Case cases[] = {{320, 200, 960, 720},  {320, 200, 1920, 1080}, {320, 200, 1000, 700}, {320, 200, 320, 240},
                        {720, 400, 960, 720},  {720, 400, 1920, 1080}, {720, 400, 1366, 768}};
  const auto colours = DistinctColours(3);
  for (const Case& c : cases) {
    const PictureBox box = FitPictureBox(c.output_width, c.output_height);
    const Picture picture = Noise(c.source_width, c.source_height, 5);
    PictureScaler scaler(c.source_width == 320 ? VideoMode::Mode13h : VideoMode::Text3, box.width, box.height);
    const Output out = Scaled(scaler, picture, colours);
    // The candidate columns depend on x alone, so they are worked out once and reused for each
    // output row.
    std::vector<std::pair<int, int>> columns;
    for (int x = 0; x < out.width; ++x) columns.push_back(CellsNear(x + 0.5, c.source_width, box.width));
    int outside = 0, blended = 0;
    for (int y = 0; y < out.height; ++y) {
      const auto [top, bottom] = CellsNear(y + 0.5, c.source_height, box.height);
      for (int x = 0; x < out.width; ++x) {
        const auto [left, right] = columns[static_cast<std::size_t>(x)];
        const std::uint32_t pixel = out.at(x, y);
        bool inside = true;
        for (int k = 0; k < 4; ++k) {
          // The limits start crossed, so the first candidate cell sets both. A weighted mean of
          // the candidates can't leave the range between their smallest and largest value,
          // whatever the weights, so the test needn't know the exact blend.
          int low = 255, high = 0;
          for (int sy = top; sy <= bottom; ++sy) {
            for (int sx = left; sx <= right; ++sx) {
              low = std::min<int>(low, Channel(colours[picture.at(sx, sy)], k));
              high = std::max<int>(high, Channel(colours[picture.at(sx, sy)], k));
            }
          }
          inside = inside && Channel(pixel, k) >= low && Channel(pixel, k) <= high;
        }
        outside += !inside;
        // A pixel with a single candidate cell has nothing to blend with and adds 0. The others
        // count when they differ from the top left candidate.
        blended += top == bottom && left == right ? 0 : pixel != colours[picture.at(left, top)];
      }
    }
    const std::string name = std::to_string(c.source_width) + " into " + std::to_string(box.width) + "x" +
                             std::to_string(box.height);
    EXPECT_EQ(outside, 0) << name;
    // The last step is smooth, not a nearest-neighbour one: where the box is not a whole multiple,
    // seams are blended.
    if (box.height % c.source_height != 0) {
      EXPECT_GT(blended, 0) << name;
    }
  }
}

TEST(PictureScaler, BlendsEachByteAloneWhateverThePixelFormat) {
  const Picture picture = Noise(320, 200, 21);
  std::array<std::uint32_t, 256> argb{}, rgba{};
  std::mt19937 rng(4);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto r = static_cast<std::uint8_t>(rng()), g = static_cast<std::uint8_t>(rng()),
               b = static_cast<std::uint8_t>(rng());
    // The same random colour is packed both ways at the same index, so the two outputs may differ
    // only in where each component sits.
    argb[i] = PackArgb(r, g, b);
    rgba[i] = PackRgbaBytes(r, g, b);
  }
  // This size is 4.5 times the width and 5.4 times the height, so seams have to be blended along
  // both axes.
  PictureScaler scaler(320, 200, 1440, 1080);
  const Output a = Scaled(scaler, picture, argb);
  const Output b = Scaled(scaler, picture, rgba);
  int wrong = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const std::uint32_t p = a.pixels[i], q = b.pixels[i];
    // Red is byte 2 in one format and byte 0 in the other, and blue the reverse, while green and
    // alpha keep their places. Alpha must remain 0xFF, as a blend of two opaque colours is opaque.
    // A carry from one byte into the next would break the match.
    wrong += Channel(p, 2) != Channel(q, 0) || Channel(p, 1) != Channel(q, 1) || Channel(p, 0) != Channel(q, 2) ||
             Channel(p, 3) != 0xFF || Channel(q, 3) != 0xFF;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PictureScaler, RedrawingTheChangedRowsEqualsDrawingEverything) {
  struct Case {
    int source_width, source_height, box_width, box_height;
  };
  const Case boxes[] = {{320, 200, 960, 720}, {320, 200, 1440, 1080}, {720, 400, 960, 720}, {320, 200, 333, 249}};
  // The spans cover the first row, the last row of mode 13h, single rows inside and a wide band.
  // For the 400-row text picture, 0 to 200 is just the upper half.
  const RowSpan changes[] = {{0, 1}, {0, 200}, {17, 18}, {50, 90}, {199, 200}, {120, 121}};
  const auto colours = DistinctColours(9);
  for (const Case& c : boxes) {
    PictureScaler scaler(c.source_width == 320 ? VideoMode::Mode13h : VideoMode::Text3, c.box_width, c.box_height);
    for (const RowSpan& change : changes) {
      const Picture before = Noise(c.source_width, c.source_height, 1);
      // The new picture is the old one with the rows of the span replaced from a third picture, so
      // nothing outside the span differs.
      Picture after = before;
      const Picture other = Noise(c.source_width, c.source_height, 2);
      const int end = std::min(change.end, c.source_height);
      std::copy(other.indices.begin() + change.first * c.source_width, other.indices.begin() + end * c.source_width,
                after.indices.begin() + change.first * c.source_width);
      Output redrawn = Scaled(scaler, before, colours);
      // ScaleRows draws over redrawn, so the old output has to be copied first. It is needed below
      // to tell which output rows really changed.
      const Output unchanged = redrawn;
      // Only the changed source rows are named, yet the result must equal a full drawing. That
      // includes output rows at the edge of the span, where a changed row is blended with an
      // unchanged neighbour.
      const RowSpan rows = scaler.ScaleRows(after.indices.data(), after.width, colours, redrawn.pixels.data(),
                                            redrawn.width * 4, change.first, change.end);
      const Output full = Scaled(scaler, after, colours);
      const std::string name = std::to_string(c.box_width) + "x" + std::to_string(c.box_height) + " rows " +
                               std::to_string(change.first) + ".." + std::to_string(change.end);
      EXPECT_TRUE(redrawn.pixels == full.pixels) << name;
      // The rows reported are the rows that can differ, and no more than those.
      ASSERT_FALSE(rows.Empty()) << name;
      for (int y = 0; y < full.height; ++y) {
        const bool same = std::equal(full.pixels.begin() + y * full.width, full.pixels.begin() + (y + 1) * full.width,
                                     unchanged.pixels.begin() + y * full.width);
        if (!same) {
          EXPECT_TRUE(y >= rows.first && y < rows.end) << name << " row " << y;
        }
      }
      // The first and the last reported row must each differ from the old output, which shows that
      // the span is not too wide. The end is exclusive, so the last row is rows.end - 1.
      EXPECT_FALSE(std::equal(full.pixels.begin() + rows.first * full.width,
                              full.pixels.begin() + (rows.first + 1) * full.width,
                              unchanged.pixels.begin() + rows.first * full.width))
          << name;
      EXPECT_FALSE(std::equal(full.pixels.begin() + (rows.end - 1) * full.width,
                              full.pixels.begin() + rows.end * full.width,
                              unchanged.pixels.begin() + (rows.end - 1) * full.width))
          << name;
    }
  }
  PictureScaler scaler(320, 200, 960, 720);
  // An empty source span and one starting past the last row both give no output rows. A span
  // reaching beyond both ends is cut to the picture and gives the whole box.
  EXPECT_TRUE(scaler.OutputRows(5, 5).Empty());
  EXPECT_TRUE(scaler.OutputRows(200, 300).Empty());
  EXPECT_EQ(scaler.OutputRows(-10, 400), (RowSpan{0, 720}));
}

// Streamed stores are a way of writing, not of drawing: the same pixels, wherever the box starts in
// the output (the window's bars put it at any pixel, not only at a 16-byte boundary), and nothing
// written outside the box.
TEST(PictureScaler, StreamedOutputIsTheSamePictureAtAnyOffset) {
  const Picture picture = Noise(320, 200, 4);
  const auto colours = DistinctColours(5);
  for (const int box_width : {960, 1440, 333}) {
    const int box_height = box_width * 3 / 4;
    PictureScaler plain(VideoMode::Mode13h, box_width, box_height);
    const Output expected = Scaled(plain, picture, colours);
    PictureScaler streamed(VideoMode::Mode13h, box_width, box_height);
    streamed.SetStreamedOutput(true);
    // A pixel is 4 bytes, so four successive offsets cover each pixel position within a 16-byte
    // block.
    for (const int offset : {0, 1, 2, 3}) {
      // The box inside a wider output, `offset` pixels in, with a marked pixel on each side.
      const int pitch = box_width + 5;
      std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * box_height, 0xDEADBEEF);
      streamed.Scale(picture.indices.data(), picture.width, colours, out.data() + offset, pitch * 4);
      for (int y = 0; y < box_height; ++y) {
        const auto row = out.begin() + static_cast<std::ptrdiff_t>(y) * pitch;
        ASSERT_TRUE(std::equal(row + offset, row + offset + box_width,
                               expected.pixels.begin() + static_cast<std::ptrdiff_t>(y) * box_width))
            << box_width << " at " << offset << ", row " << y;
        // At offset 0 there is no marked pixel to the left within the row, and on row 0 the index
        // would fall before the buffer.
        if (offset > 0) {
          ASSERT_EQ(row[offset - 1], 0xDEADBEEFu);
        }
        ASSERT_EQ(row[offset + box_width], 0xDEADBEEFu);
      }
    }
  }
}

// A text screen full of characters in several colours, as 720x400 indices.
Picture BusyTextScreen() {
  std::array<std::uint8_t, kTextBytes> text{};
  for (std::size_t cell = 0; cell < kTextBytes / 2; ++cell) {
    // Each cell is a character byte followed by its attribute. The characters run from 0x21 to
    // 0x7E and then repeat, so no cell is a blank space.
    text[2 * cell] = static_cast<std::uint8_t>(0x21 + cell % 94);
    // Each seventh cell has attribute 0x1E, with a background other than black. The rest go from
    // 0x07 to 0x0F, as in cell 8: 8 % 7 is 1, so it gets 0x07 + 8 = 0x0F.
    text[2 * cell + 1] = static_cast<std::uint8_t>(cell % 7 == 0 ? 0x1E : 0x07 + cell % 9);
  }
  Picture p{kTextPixelWidth, kTextPixelHeight,
            std::vector<std::uint8_t>(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight)};
  RenderTextScreen(text, p.indices.data());
  return p;
}

// The share of output pixels that are none of the text colours: smoothed seams.
double BlendedShare(PictureScaler& scaler, const Picture& picture, const std::array<std::uint32_t, 256>& colours) {
  const Output out = Scaled(scaler, picture, colours);
  std::size_t blended = 0;
  for (const std::uint32_t pixel : out.pixels) {
    // The source pictures measured here use indices below 16, so an unblended pixel is found among
    // the first 16 colours. The search stopping at the end of that range means the pixel is a
    // mixture.
    blended += std::find(colours.begin(), colours.begin() + 16, pixel) == colours.begin() + 16;
  }
  return static_cast<double>(blended) / static_cast<double>(out.pixels.size());
}

// Every pixel unlike its four neighbours: every seam shows.
Picture Checkerboard(int width, int height) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    // Indices 1 and 15 both lie within the 16 text colours that BlendedShare looks for, so the
    // same colour table serves the text board and the mode 13h board.
    for (int x = 0; x < width; ++x) p.indices[static_cast<std::size_t>(y) * width + x] = (x + y) % 2 == 0 ? 1 : 15;
  }
  return p;
}

TEST(PictureScaler, TextScreenIsAsCrispAsTheModeThirteenPicture) {
  ScreenState screen;
  screen.mode = VideoMode::Text3;
  const auto text_colours = ScreenColours(screen, PackArgb);
  const Picture text_board = Checkerboard(kTextPixelWidth, kTextPixelHeight);
  const Picture mode13_board = Checkerboard(320, 200);
  const Picture text = BusyTextScreen();
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{1440, 1080}}) {
    PictureScaler crisp(VideoMode::Text3, w, h);
    PictureScaler mode13(VideoMode::Mode13h, w, h);
    // Enlarged only as far as the box (2 and 2 for 720x400 into 960x720), most of the seams of
    // the text screen are smoothed: about half of its columns and half of its rows.
    PictureScaler soft(kTextPixelWidth, kTextPixelHeight, w, h);
    // The checkerboards give the worst case, since no two adjoining pixels are alike and no
    // blended seam can hide. The text screen measured afterwards has runs of equal pixels, where a
    // seam leaves no trace.
    const double crisp_worst = BlendedShare(crisp, text_board, text_colours);
    const double soft_worst = BlendedShare(soft, text_board, text_colours);
    const double mode13_worst = BlendedShare(mode13, mode13_board, text_colours);
    EXPECT_LE(crisp_worst, mode13_worst + 0.01) << w;
    EXPECT_LT(crisp_worst, soft_worst * 0.6) << w;
    const double crisp_text = BlendedShare(crisp, text, text_colours);
    const double soft_text = BlendedShare(soft, text, text_colours);
    EXPECT_LT(crisp_text, soft_text * 0.6) << w << ": crisp " << crisp_text << ", soft " << soft_text;
  }
  const PictureScaler at_default(VideoMode::Text3, 960, 720);
  // The text steps are twice the 2 and 2 of the scaler built from sizes alone. For mode 13h, 960 /
  // 320 is exactly 3, while 720 / 200 is 3.6 and the step is the next whole number, 4.
  EXPECT_EQ(at_default.step_x(), 4);
  EXPECT_EQ(at_default.step_y(), 4);
  const PictureScaler mode13(VideoMode::Mode13h, 960, 720);
  EXPECT_EQ(mode13.step_x(), 3);
  EXPECT_EQ(mode13.step_y(), 4);
}

TEST(ChangedRows, FindsTheRowsToRedrawBetweenTwoScreens) {
  ScreenState before;
  before.mode = VideoMode::Mode13h;
  ScreenState after = before;
  EXPECT_TRUE(ChangedRows(before, after).Empty());
  // One pixel in row 5 and the last pixel of row 120 give one span from 5 to 121, end exclusive.
  // The unchanged rows between them are included, as a RowSpan has no gaps.
  after.video[5 * 320 + 17] = 9;
  after.video[120 * 320 + 319] = 9;
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{5, 121}));
  after = before;
  after.video[199 * 320] = 1;
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{199, 200}));
  // New colours or another mode change every row.
  after = before;
  // A single component of one DAC entry is enough, although no byte of video memory differs.
  after.dac[3 * 200] = 63;
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{0, 200}));
  after = before;
  after.mode = VideoMode::Text3;
  // The span is as high as the new screen, 400 rows of text, not the 200 of the screen before.
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{0, 400}));
  // Text mode: the text cells, 16 pixel rows to a text row; the DAC is not what it shows.
  before.mode = VideoMode::Text3;
  BlankTextScreen(before.text);
  after = before;
  after.dac[0] = 63;
  EXPECT_TRUE(ChangedRows(before, after).Empty());
  // Two bytes to a cell, and the + 1 picks the attribute, so a change of colour alone counts. Text
  // row 3 covers pixel rows 3 * 16 = 48 up to 64.
  after.text[(3 * kTextColumns + 79) * 2 + 1] = 0x1F;
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{48, 64}));
}

TEST(ScreenColours, WidensTheDacInThirteenAndUsesTheTextColoursInText) {
  ScreenState screen;
  screen.mode = VideoMode::Mode13h;
  // The three levels check the widening from 6 to 8 bits at its top, middle and bottom: 63 becomes
  // 0xFF, 32 becomes 0x82 and 1 becomes 0x04. This agrees with v * 4 + v / 16, as 32 gives 128 + 2
  // = 130.
  screen.dac[3 * 5] = 63;
  screen.dac[3 * 5 + 1] = 32;
  screen.dac[3 * 5 + 2] = 1;
  const auto argb = ScreenColours(screen, PackArgb);
  EXPECT_EQ(argb[5], 0xFFFF8204u);
  EXPECT_EQ(argb[6], 0xFF000000u);
  const auto rgba = ScreenColours(screen, PackRgbaBytes);
  const std::uint8_t bytes[4] = {0xFF, 0x82, 0x04, 0xFF};
  EXPECT_EQ(std::memcmp(&rgba[5], bytes, 4), 0);  // R, G, B, A in memory, as a canvas wants them
  screen.mode = VideoMode::Text3;
  const auto text = ScreenColours(screen, PackArgb);
  const auto& expected = TextColours();
  for (std::size_t i = 0; i < 16; ++i) {
    // The text colours are packed as they stand, without widening, and the DAC values set above no
    // longer have any effect.
    EXPECT_EQ(text[i], PackArgb(expected[3 * i], expected[3 * i + 1], expected[3 * i + 2])) << i;
  }
}

}  // namespace
}  // namespace retrace
