// SPDX-License-Identifier: GPL-2.0-or-later
// The sprite sheet and the text font as the show reads them: every region of the sheet holds only the
// entries its users can handle, the blocks the scenes copy are where they look for them, and the
// drawings are what their scenes need (a walk cycle, shrinking dots, a pad and four toes, 41 glyphs).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "scenes/text_page_layout.h"
#include "support/pictures.h"

namespace retrace {
namespace {

constexpr int kSheetWidth = 320;

// One byte per pixel, row after row: (194, 54) is byte 54 * 320 + 194 = 17474. There is no bounds
// check, so callers keep x within 0..319 and y within 0..199.
int Pixel(int x, int y) { return assets::SpriteSheet[y * kSheetWidth + x]; }

// Both corners belong to the area, so {194, 18, 213, 37} is 20 by 20 pixels, not 19 by 19.
struct Rect {
  int x0, y0, x1, y1;  // inclusive
};

std::set<int> ValuesIn(Rect r) {
  std::set<int> values;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) values.insert(Pixel(x, y));
  return values;
}

// The pixels of a rectangle as bytes, to compare whole drawings.
std::string Block(Rect r) {
  // The shape is not stored, only the bytes row by row, so comparing two blocks makes sense only
  // for rectangles of the same size.
  std::string block;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) block.push_back(static_cast<char>(Pixel(x, y)));
  return block;
}

std::set<int> Range(int first, int last) {
  std::set<int> values;
  for (int v = first; v <= last; ++v) values.insert(v);
  return values;
}

// The caller makes sure that four bytes follow `at`. Each goes through uint8_t first, because a
// signed char of 0x80 or more would otherwise spread its sign over the higher bytes.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

// The artist edits the PNG, so its colour table must be the palette the show will put on the screen.
TEST(SpriteSheetFile, IsAnEightBitIndexedPictureUnderTheBasePalette) {
  std::ifstream file(std::string(RETRACE_SOURCE_DIR) + "/assets/sprite_sheet.png", std::ios::binary);
  ASSERT_TRUE(file);
  const std::string png{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(png.size(), 8u);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string header, plte;
  // A PNG chunk is a 4-byte length, a 4-byte kind, the data and a 4-byte CRC. The 13-byte IHDR at
  // offset 8 therefore puts the next chunk at 8 + 12 + 13 = 33. The loop condition guarantees that
  // length and kind can be read.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = BigEndian32(png, at);
    const std::string kind = png.substr(at + 4, 4);
    // Stops the test at a chunk that claims more bytes than the file has, before its data is cut
    // out.
    ASSERT_LE(at + 12 + length, png.size());
    if (kind == "IHDR") header = png.substr(at + 8, length);
    if (kind == "PLTE") plte = png.substr(at + 8, length);
    at += 12 + length;
  }
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(BigEndian32(header, 0), 320u);
  EXPECT_EQ(BigEndian32(header, 4), 200u);
  EXPECT_EQ(header[8], 8) << "bit depth";
  EXPECT_EQ(header[9], 3) << "colour type (indexed)";
  ASSERT_EQ(plte.size(), 768u);
  for (int i = 0; i < 768; ++i) {
    // The show's palette has 6-bit levels and the PNG 8-bit ones. Repeating the top two bits at
    // the bottom stretches the range fully: 63 becomes 252 | 3 = 255, 32 becomes 128 | 2 = 130,
    // and 0 stays 0.
    const int v = assets::BasePalette[i];
    EXPECT_EQ(static_cast<std::uint8_t>(plte[static_cast<std::size_t>(i)]), (v << 2) | (v >> 4)) << "byte " << i;
  }
}

// Areas overlap on purpose of the check: a pixel must satisfy every case that covers it, so the
// solid blocks are held to one entry inside an area that allows two. An allowed entry need not
// occur.
TEST(SpriteSheet, EachRegionHoldsOnlyItsEntries) {
  struct Case {
    const char* what;
    Rect area;
    std::set<int> allowed;
  };
  const std::set<int> black{0};
  const std::vector<Case> cases = {
      {"whole sheet", {0, 0, 319, 199}, Range(0, 27)},
      {"figure tiles and their background", {0, 0, 193, 74}, Range(0, 31)},
      {"white and black areas around the logo", {194, 0, 319, 43}, {0, 13}},
      {"solid white block of the dissolve", {194, 18, 213, 37}, {13}},
      {"solid black block of the dissolve", {229, 18, 248, 37}, black},
      {"dot tiles", {194, 54, 298, 73}, {0, 13, 17, 18, 19}},
      {"black above the dot tiles", {194, 44, 319, 53}, black},
      {"black below the dot tiles", {194, 74, 319, 74}, black},
      {"black right of the dot tiles", {299, 44, 319, 74}, black},
      {"bar texture", {0, 132, 258, 198}, Range(1, 11)},
      {"column right of the texture", {259, 132, 259, 199}, black},
      {"paw print", {260, 137, 316, 197}, {0, 14}},
      {"above the paw print", {260, 132, 319, 136}, black},
      {"right of the paw print", {317, 132, 319, 199}, black},
      {"font cells 16..19 of every band", {256, 77, 319, 129}, black},
      {"band 3 beyond the '+' glyph", {176, 113, 319, 129}, black},
      {"the space cell", {240, 95, 255, 111}, black},
  };
  for (const Case& c : cases) {
    const std::set<int> got = ValuesIn(c.area);
    EXPECT_TRUE(std::includes(c.allowed.begin(), c.allowed.end(), got.begin(), got.end()))
        << c.what << ": has an entry outside the allowed set";
  }
  // Full-width black rows part the tiles above row 75, the three font bands (77..93, 95..111,
  // 113..129) and the texture from row 132.
  for (int row : {75, 76, 94, 112, 130, 131, 199}) EXPECT_EQ(ValuesIn({0, row, 319, row}), black) << "row " << row;
  for (int gap = 0; gap < 4; ++gap) {
    // Dot tiles are 20 wide and start every 21 columns from 194, so the first ends at 213 and the
    // gaps fall on 214, 235, 256 and 277.
    const int x = 214 + 21 * gap;
    EXPECT_EQ(ValuesIn({x, 44, x, 74}), black) << "column between dot tiles " << gap << " and " << gap + 1;
  }
  // A bumpy, shaded surface, not a flat fill.
  EXPECT_GE(ValuesIn({0, 132, 258, 198}).size(), 9u);
}

TEST(SpriteSheet, FigureTilesAreAWalkCycleOnTheBackground) {
  for (int row : {0, 48}) {
    std::set<std::string> frames;
    for (int frame = 0; frame < 8; ++frame) {
      const Rect tile{24 * frame, row, 24 * frame + 23, row + 23};
      const std::set<int> values = ValuesIn(tile);
      EXPECT_TRUE(values.count(12)) << "tile " << frame << " at row " << row << " shows the background";
      EXPECT_GE(values.size(), 5u) << "tile " << frame << " at row " << row << " is a figure, not a flat fill";
      // The set keeps equal drawings once, so two identical poses would leave fewer than eight
      // entries.
      frames.insert(Block(tile));
    }
    EXPECT_EQ(frames.size(), 8u) << "every frame of the walk at row " << row << " is a different pose";
  }
  EXPECT_NE(Block({0, 0, 23, 23}), Block({0, 48, 23, 71})) << "the back view differs from the front view";
}

// One character in every pose: from the top of its outline down to the rows under the sleeves every
// tile of a band holds the same pixels, moved by the walk's one-pixel bob alone, so at the zoom's
// largest factors the head neither slides nor changes; and no pixel of the hair's two shades stands
// alone inside the other, where the zoom would make a blotch of it.
TEST(SpriteSheet, FigureKeepsItsHeadAndShouldersInEveryPoseAndItsHairInLocks) {
  constexpr int kBackground = 12, kHeadAndShoulderRows = 14, kMostBob = 1;
  for (int band : {0, 48}) {
    std::vector<int> tops;
    std::vector<std::string> heads;
    for (int frame = 0; frame < 8; ++frame) {
      const int x0 = 24 * frame;
      const auto pixel = [&](int x, int y) {
        return x >= 0 && x < 24 && y >= 0 && y < 24 ? Pixel(x0 + x, band + y) : kBackground;
      };
      int top = 0;
      while (top < 24 && ValuesIn({x0, band + top, x0 + 23, band + top}) == std::set<int>{kBackground}) ++top;
      ASSERT_LE(top + kHeadAndShoulderRows, 24) << "tile " << frame << " at row " << band;
      tops.push_back(top);
      heads.push_back(Block({x0, band + top, x0 + 23, band + top + kHeadAndShoulderRows - 1}));
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const int v = pixel(x, y);
          if (v != 20 && v != 26) continue;
          EXPECT_TRUE(pixel(x - 1, y) == v || pixel(x + 1, y) == v || pixel(x, y - 1) == v || pixel(x, y + 1) == v)
              << "tile " << frame << " at row " << band << ": a lone hair pixel at " << x << "," << y;
        }
    }
    EXPECT_LE(*std::max_element(tops.begin(), tops.end()) - *std::min_element(tops.begin(), tops.end()), kMostBob)
        << "the figures at row " << band << " bob by more than a pixel";
    for (int frame = 1; frame < 8; ++frame)
      EXPECT_EQ(heads[static_cast<std::size_t>(frame)], heads[0])
          << "tile " << frame << " at row " << band << ": head and shoulders differ from tile 0's";
  }
}

// The zoom magnifies a figure pixel up to fifty times under the flower scene's palette: there the
// texture's entries 2..11 are violets and lavenders that stand on the skin as bruises, and a pixel of
// the ground that the figure closes in (a mouth in the ground's colour) reads as a hole through it.
TEST(SpriteSheet, FigureHoldsNoTextureVioletsAndNoGroundInsideIt) {
  constexpr int kBackground = 12;
  for (int band : {0, 48})
    for (int frame = 0; frame < 8; ++frame) {
      const int x0 = 24 * frame;
      const auto pixel = [&](int x, int y) { return Pixel(x0 + x, band + y); };
      std::vector<bool> reached(24 * 24, false);
      std::vector<std::array<int, 2>> todo;
      const auto reach = [&](int x, int y) {
        if (x < 0 || x >= 24 || y < 0 || y >= 24 || reached[y * 24 + x] || pixel(x, y) != kBackground) return;
        reached[y * 24 + x] = true;
        todo.push_back({x, y});
      };
      for (int k = 0; k < 24; ++k) {
        reach(k, 0);
        reach(k, 23);
        reach(0, k);
        reach(23, k);
      }
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        reach(x + 1, y);
        reach(x - 1, y);
        reach(x, y + 1);
        reach(x, y - 1);
      }
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const int v = pixel(x, y);
          EXPECT_FALSE(v >= 2 && v <= 11) << "tile " << frame << " at row " << band << ": texture entry " << v
                                          << " at " << x << "," << y;
          EXPECT_FALSE(v == kBackground && !reached[y * 24 + x])
              << "tile " << frame << " at row " << band << ": the ground shows through the figure at " << x << ","
              << y;
        }
    }
}

TEST(SpriteSheet, DotTilesShrinkFromANearlySolidSquareToASmallRoundDot) {
  int previous = 401;
  for (int k = 0; k < 5; ++k) {
    const int x0 = 194 + 21 * k, y0 = 54;
    int white = 0;
    double sum_x = 0, sum_y = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (Pixel(x0 + x, y0 + y) == 13) {
          ++white;
          sum_x += x;
          sum_y += y;
        }
    EXPECT_LT(white, previous) << "tile " << k << " covers less than the one before it";
    previous = white;
    ASSERT_GT(white, 0) << "tile " << k;
    EXPECT_NEAR(sum_x / white, 9.5, 0.5) << "tile " << k << " is centred across";
    EXPECT_NEAR(sum_y / white, 9.5, 0.5) << "tile " << k << " is centred down";
    EXPECT_EQ(Pixel(x0 + 10, y0 + 10), 13) << "tile " << k << " centre";
    for (auto [cx, cy] : {std::array{0, 0}, std::array{19, 0}, std::array{0, 19}, std::array{19, 19}}) {
      if (k == 0) {
        EXPECT_NE(Pixel(x0 + cx, y0 + cy), 13) << "tile 0 has its corners cut";
      } else {
        EXPECT_EQ(Pixel(x0 + cx, y0 + cy), 0) << "tile " << k << " is a dot on black";
      }
    }
    if (k == 0) {
      EXPECT_GE(white, 360) << "tile 0 is nearly solid";
    } else {
      // A pixel shows 1.2 times as tall as wide on the 4:3 screen: a dot that shows round is that
      // much wider than tall.
      int across = 0, down = 0;
      for (int i = 0; i < 20; ++i) {
        across += Pixel(x0 + i, y0 + 10) == 13;
        down += Pixel(x0 + 10, y0 + i) == 13;
      }
      EXPECT_NEAR(static_cast<double>(across) / down, 1.2, 0.15) << "tile " << k << " shows round";
    }
  }
}

// Tile 0 blends into the solid grey below it: only its four corner pixels are cut, and a band of
// it leaves no grey between the tiles. The round dots end at the top, bottom and sides in flat runs
// of at least three pixels, not in one-pixel bumps.
TEST(SpriteSheet, DotTilesAreSolidButForTheCornersAndTheDotsEndFlat) {
  int not_white = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) not_white += Pixel(194 + x, 54 + y) != 13;
  EXPECT_EQ(not_white, 4) << "tile 0 is cut at its corners only";
  for (int k = 1; k < 5; ++k) {
    const int x0 = 194 + 21 * k, y0 = 54;
    auto white = [&](int x, int y) { return Pixel(x0 + x, y0 + y) == 13; };
    int top = 20, bottom = -1, left = 20, right = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (white(x, y)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
    int top_run = 0, bottom_run = 0, left_run = 0, right_run = 0;
    for (int i = 0; i < 20; ++i) {
      top_run += white(i, top);
      bottom_run += white(i, bottom);
      left_run += white(left, i);
      right_run += white(right, i);
    }
    for (int run : {top_run, bottom_run, left_run, right_run}) EXPECT_GE(run, 3) << "tile " << k << " ends flat";
  }
}

// The dots are balls lit from the upper left. White is the lightest entry they take, so the lit side
// reads by contrast: the rim facing the light is white, the rim turned away on both sides is the
// darkest grey.
TEST(SpriteSheet, DotsAreWhiteOnTheirLitRimAndDarkestOnTheRimTurnedAway) {
  for (int k = 1; k < 5; ++k) {
    const int x0 = 194 + 21 * k, y0 = 54;
    auto at = [&](int x, int y) { return x < 0 || x > 19 || y < 0 || y > 19 ? 0 : Pixel(x0 + x, y0 + y); };
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        if (at(x, y) == 0) continue;
        const bool lit = at(x - 1, y) == 0 || at(x, y - 1) == 0;
        const bool away = at(x + 1, y) == 0 || at(x, y + 1) == 0;
        const bool turned_away = at(x + 1, y) == 0 && at(x, y + 1) == 0;
        if (lit && !away) {
          EXPECT_EQ(at(x, y), 13) << "tile " << k << " at " << x << "," << y << " faces the light";
        } else if (turned_away && !lit) {
          EXPECT_EQ(at(x, y), 17) << "tile " << k << " at " << x << "," << y << " is turned away";
        }
      }
    }
  }
}

TEST(SpriteSheet, CornerLogoIsDrawnBlackOnWhiteAndWhiteOnBlack) {
  int black_between_white = 0, white_between_black = 0, white = 0;
  for (int y = 0; y <= 16; ++y) {
    for (int x = 247; x <= 318; ++x) {
      white += Pixel(x, y) == 13;
      // The outermost columns count towards the white total but have a neighbour outside the logo,
      // so they are left out of the stroke test.
      if (x == 247 || x == 318) continue;
      const int left = Pixel(x - 1, y), here = Pixel(x, y), right = Pixel(x + 1, y);
      black_between_white += here == 0 && left == 13 && right == 13;
      white_between_black += here == 13 && left == 0 && right == 0;
    }
  }
  EXPECT_EQ(ValuesIn({247, 0, 318, 16}), (std::set<int>{0, 13}));
  // The logo has 72 * 17 = 1224 pixels. Integer division gives the limits 244 and 979, so white
  // covers roughly between one fifth and four fifths.
  EXPECT_GT(white, 72 * 17 / 5);
  EXPECT_LT(white, 72 * 17 * 4 / 5);
  // Thin strokes of one colour with the other on both sides: lettering in both colourings.
  EXPECT_GT(black_between_white, 0);
  EXPECT_GT(white_between_black, 0);
}

TEST(SpriteSheet, PawPrintIsABigPadAndFourToes) {
  constexpr int kX = 260, kY = 137, kW = 57, kH = 61;
  std::vector<int> sizes, bottoms;
  // The callback gets coordinates relative to the paw's own corner and moves them onto the sheet.
  // Sizes and bottoms are stored in the same order, so one index names the same piece in both.
  for (const testing::Component& piece :
       testing::Components(kW, kH, [](int x, int y) { return Pixel(kX + x, kY + y) == 14; }, false)) {
    sizes.push_back(piece.size);
    bottoms.push_back(piece.bottom);
  }
  ASSERT_EQ(sizes.size(), 5u) << "one pad and four toes, apart from each other";
  // If two pieces shared the largest size, the first would be taken as the pad and the other would
  // fail the size comparison below.
  const auto pad = std::max_element(sizes.begin(), sizes.end()) - sizes.begin();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (static_cast<long>(i) == pad) continue;
    EXPECT_GT(sizes[pad], 2 * sizes[i]) << "the pad is much bigger than toe " << i;
    // Rows grow downwards, so a larger bottom is lower on the sheet.
    EXPECT_GT(bottoms[pad], bottoms[i]) << "the pad is below toe " << i;
  }
}

// Every cell the text writer takes its letters from (scenes/text_page_layout.h): its character and
// the sheet position of its top left pixel.
template <typename Visit>
void ForEachGlyph(Visit visit) {
  for (int band = 0; band < 3; ++band) {
    const std::string letters = kFontBands[band];
    for (int k = 0; k < static_cast<int>(letters.size()); ++k) {
      visit(letters[static_cast<std::size_t>(k)], kFontCellColumns * k, kFontSheetRow + kFontBandRows * band);
    }
  }
}

TEST(BigFont, EveryGlyphIsShadedAndDifferent) {
  std::set<std::string> glyphs;
  int count = 0;
  ForEachGlyph([&](char ch, int x0, int y0) {
    const std::set<int> cell = ValuesIn({x0, y0, x0 + 15, y0 + 16});
    if (ch == ' ') {
      EXPECT_EQ(cell, std::set<int>{0}) << "the space cell stays empty";
      return;
    }
    const std::set<int> shades{0, 21, 22, 23, 24, 25};
    EXPECT_TRUE(std::includes(shades.begin(), shades.end(), cell.begin(), cell.end()))
        << "glyph '" << ch << "' uses only transparency and the font's shades";
    EXPECT_GE(cell.size(), 4u) << "glyph '" << ch << "' is shaded with at least three shades";
    EXPECT_EQ(ValuesIn({x0 + 15, y0, x0 + 15, y0 + 16}), std::set<int>{0})
        << "glyph '" << ch << "' stays inside its 15 columns";
    glyphs.insert(Block({x0, y0, x0 + 14, y0 + 16}));
    ++count;
  });
  EXPECT_EQ(static_cast<int>(glyphs.size()), count) << "no two glyphs are the same";
}

// The chrome's horizon (rows 7 and 8) and the glint under it cross every glyph as whole runs: where a
// slanted stroke or a counter's tip meets them, a pixel unlike both its neighbours reads as noise.
TEST(BigFont, TheBandCrossesEveryGlyphWithoutLonePixels) {
  ForEachGlyph([&](char ch, int x0, int y0) {
    auto at = [&](int x, int y) { return x < 0 || x > 14 ? 0 : Pixel(x0 + x, y0 + y); };
    for (int y = 7; y <= 9; ++y) {
      for (int x = 0; x <= 14; ++x) {
        const int left = at(x - 1, y), own = at(x, y), right = at(x + 1, y);
        EXPECT_FALSE(own != 0 && left != 0 && left == right && own != left)
            << "glyph '" << ch << "' at " << x << "," << y << ": entry " << own << " alone between " << left << "s";
      }
    }
  });
}

// A stem's shadow line runs on where a bar or a slant joins the stem: stopped a row short of the
// horizon or of the bottom bar's shadow, with the face showing between, it reads as a dark tick.
TEST(BigFont, StemShadowLinesRunIntoTheHorizonAndTheBottomBarWithoutAGap) {
  ForEachGlyph([&](char ch, int x0, int y0) {
    auto at = [&](int x, int y) { return Pixel(x0 + x, y0 + y); };
    auto shadow = [&](int x, int y) { return at(x, y) == 21 || at(x, y) == 22; };
    for (int x = 1; x <= 13; ++x) {
      EXPECT_FALSE(shadow(x, 4) && shadow(x, 5) && at(x, 6) == 24 && at(x, 7) == 23)
          << "glyph '" << ch << "': the shadow line in column " << x << " stops a row above the horizon";
      for (int y = 11; y <= 13; ++y) {
        EXPECT_FALSE(shadow(x, y - 2) && shadow(x, y - 1) && at(x, y) == 24 && shadow(x, y + 1))
            << "glyph '" << ch << "': the shadow line in column " << x << " breaks at row " << y;
      }
    }
  });
}

// Every glyph is a bevel lit from the upper left. Its outermost pixels stay light on every ground the
// pages cross (a darker edge would vanish on the dark ones): the lightest shade where the glyph
// faces the light (transparency on its left or above), at least the next one where it faces away.
// Its dark shadow faces, the two darkest shades, lie just inside that lip on the right and bottom
// and never beside the lit edge, so that a stroke reads as lit on one side and shaded on the other
// rather than as a hollow outline.
TEST(BigFont, EveryGlyphIsABevelLitFromTheUpperLeftWithALightOutside) {
  ForEachGlyph([&](char ch, int x0, int y0) {
    if (ch == ' ') return;
    auto at = [&](int x, int y) { return x < 0 || x > 14 || y < 0 || y > 16 ? 0 : Pixel(x0 + x, y0 + y); };
    auto lit_edge = [&](int x, int y) { return at(x, y) != 0 && (at(x - 1, y) == 0 || at(x, y - 1) == 0); };
    auto lip = [&](int x, int y) {
      return at(x, y) != 0 && !lit_edge(x, y) && (at(x + 1, y) == 0 || at(x, y + 1) == 0);
    };
    // Inside a counter's filled inside corner the stroke's lip stays rim and the shadow runs on
    // inside it; a shadow between two others, or between one and the horizon, carries one line
    // into the next.
    auto shaded_side = [&](int x, int y) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (lip(x + dx, y + dy) ||
            (at(x + dx, y + dy) == 25 && (lip(x + 2 * dx, y + 2 * dy) || lit_edge(x + 2 * dx, y + 2 * dy)))) {
          return true;
        }
      }
      return false;
    };
    auto shadow = [&](int x, int y) { return at(x, y) == 21 || at(x, y) == 22; };
    auto bridges = [&](int x, int y) {
      return (shadow(x, y - 1) && (shadow(x, y + 1) || (y + 1 == 7 && at(x, y + 1) == 23))) ||
             (shadow(x - 1, y) && shadow(x + 1, y));
    };
    bool shaded = false;
    for (int y = 0; y <= 16; ++y) {
      for (int x = 0; x <= 14; ++x) {
        if (lit_edge(x, y)) {
          EXPECT_EQ(at(x, y), 25) << "glyph '" << ch << "' at " << x << "," << y << " faces the light";
        } else if (lip(x, y)) {
          EXPECT_GE(at(x, y), 24) << "glyph '" << ch << "' at " << x << "," << y << " is its outside";
        } else if (shadow(x, y)) {
          shaded = true;
          EXPECT_FALSE(lit_edge(x - 1, y) || lit_edge(x, y - 1))
              << "glyph '" << ch << "' has a shadow beside its lit edge at " << x << "," << y;
          EXPECT_TRUE(shaded_side(x, y) || bridges(x, y))
              << "glyph '" << ch << "' has a shadow away from its shaded side at " << x << "," << y;
        }
      }
    }
    if (ch != '.' && ch != '-') {
      EXPECT_TRUE(shaded) << "glyph '" << ch << "' has its shadow faces";
    }
  });
}

TEST(TextModeFont, EveryPrintableCharacterIsDrawnAndDistinct) {
  auto glyph = [](int code) {
    // Each glyph is 16 bytes, one after another by code, so 'A' (65) starts at byte 1040. The
    // explicit length keeps the zero bytes, which would end a C string.
    return std::string(reinterpret_cast<const char*>(assets::TextModeFont) + 16 * code, 16);
  };
  EXPECT_EQ(glyph(' '), std::string(16, '\0'));
  std::set<std::string> seen;
  // Starts after the space, which is blank and checked above.
  for (int code = 33; code <= 126; ++code) {
    const std::string rows = glyph(code);
    EXPECT_NE(rows, std::string(16, '\0')) << "code " << code << " is drawn";
    // insert reports false in `second` when the same 16 bytes were drawn for an earlier code.
    EXPECT_TRUE(seen.insert(rows).second) << "code " << code << " looks like another character";
  }
}

}  // namespace
}  // namespace retrace
