// SPDX-License-Identifier: GPL-2.0-or-later
// How the big-font text writer lays a text out on the screen: the bytes with a meaning of their
// own, the pen's steps, where a glyph lands, which letters the font has and where their glyphs lie
// in the sprite sheet, and the sway that moves the letters. Shared by the show's text writer and by
// the build tool that lays the texts out into the text block (tools/textblock), so the two can
// never disagree.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

// Text bytes with a meaning of their own; every other byte is a letter. A text ends with kTextEnd
// (control/text_block_layout.h).
inline constexpr std::uint8_t kTextLineStep = ',';
inline constexpr std::uint8_t kTextBlank = ' ';

// The pen moves in frame buffer byte offsets: one cell right, one line (20 rows) down. A line step
// keeps the pen's column; sixteen cells are exactly one row of the screen.
inline constexpr std::uint16_t kCellStep = 20;
inline constexpr std::uint16_t kLineStep = 20 * kScreenWidth;
inline constexpr int kCellsPerRow = kScreenWidth / kCellStep;

// A glyph's top left corner lies two rows up and seven pixels right of its pen, and letters in a
// row of three sit a little apart: one right, one down and two right, in place.
inline constexpr std::int16_t kGlyphFromPen = -633;
inline constexpr std::uint16_t kJitter[3] = {1, 322, 0};
inline constexpr int kGlyphWidth = 15;
inline constexpr int kGlyphHeight = 17;

// The font's cells band by band, in the sprite sheet's order; the space cell is in the sheet but
// never drawn. Every other byte is drawn as an 'a'.
inline constexpr const char* kFontBands[3] = {
    "abcdefghijklmnop",
    "qrstuvwxyz-.!<> ",
    "0123456789+",
};

// The font's three bands in the sprite sheet, 18 rows apart, cells 16 pixels apart.
inline constexpr int kFontSheetRow = 77;
inline constexpr int kFontBandRows = 18;
inline constexpr int kFontCellColumns = 16;

// Sprite sheet byte offset of the cell of `letter` from the font's first row, or -1 for a byte
// the font has no cell for.
constexpr int FontCellOffset(std::uint8_t letter) {
  for (int band = 0; band < 3; ++band) {
    for (int cell = 0; kFontBands[band][cell] != '\0'; ++cell) {
      if (static_cast<std::uint8_t>(kFontBands[band][cell]) == letter) {
        return band * kFontBandRows * kScreenWidth + cell * kFontCellColumns;
      }
    }
  }
  return -1;
}

// One lap of the sway: 19 steps (entry 0 is never used) that add up to nothing.
inline constexpr std::array<std::int16_t, 20> SwaySteps = {
    0, 1, 321, 2, 2, 322, 2, 2, 1, 0, -1, -2, -321, -2, -2, -322, -2, 0, -1, 0,
};

}  // namespace retrace
