// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/text_writer.h"

#include "assets/assets.h"
#include "control/text_block_layout.h"
#include "control/texts.h"
#include "display/byte_rows.h"
#include "display/display.h"

namespace retrace {

TextWriterState TextWriter;

// Replaces the whole state, SwayIndex included, whereas LayoutText leaves SwayIndex and
// LetterTotal as they are.
void ResetTextWriterState() { TextWriter = TextWriterState{}; }

namespace {

// Runs at compile time, so drawing a letter costs one lookup instead of a search through the
// bands. For example 'q', band 1 cell 0, gets 18 * 320 = 5760.
constexpr std::array<std::uint16_t, 256> BuildGlyphCells() {
  std::array<std::uint16_t, 256> cells{};
  for (int letter = 0; letter < 256; ++letter) {
    const int offset = FontCellOffset(static_cast<std::uint8_t>(letter));
    // Everything the font lacks: cell 0 of band 0, the 'a'.
    cells[static_cast<std::size_t>(letter)] = static_cast<std::uint16_t>(offset < 0 ? 0 : offset);
  }
  return cells;
}

constexpr std::array<std::uint16_t, 256> kGlyphCells = BuildGlyphCells();

void DrawGlyph(const std::uint8_t* glyph, std::uint16_t destination) {
  std::uint8_t* frame = Display.FrameBuffer.data();
  for (int row = 0; row < kGlyphHeight; ++row) {
    const std::uint8_t* source = glyph + row * kScreenWidth;
    // The 16-bit cast lets a glyph begin above the screen: with pen 0 and jitter 1, rows 0 and 1
    // start at 64904 and 65224 and are dropped, and row 2 wraps to offset 8, in the top row.
    const auto start = static_cast<std::uint16_t>(destination + row * kScreenWidth);
    // The block copy is taken only when all 15 bytes fit before the frame buffer's end.
    if (start <= kFrameBytes - kGlyphWidth) {
      CopyOpaqueBytes(frame + start, source, kGlyphWidth);
    } else {
      // Offsets wrap within the 64 KB segment; what lands past the frame buffer's end is dropped.
      for (int column = 0; column < kGlyphWidth; ++column) {
        const auto at = static_cast<std::uint16_t>(start + column);
        if (source[column] != 0 && at < kFrameBytes) frame[at] = source[column];
      }
    }
  }
}

}  // namespace

std::uint16_t GlyphCell(std::uint8_t letter) { return kGlyphCells[letter]; }

void LayoutText(std::uint16_t offset) {
  TextWriterState& w = TextWriter;
  std::uint16_t pen = 0;
  w.LetterCount = 0;
  // A text is trusted to end inside its slot; the end of the block and of the letter list still
  // stop a text that does not.
  for (std::size_t at = offset; at < TextBlock.size() && w.LetterCount < kMaxLetters; ++at) {
    const std::uint8_t byte = TextBlock[at];
    if (byte == kTextEnd) break;
    if (byte == kTextLineStep) {
      // The column carries over: in "ab,c" the pens are 0, 20 and 6440.
      pen = static_cast<std::uint16_t>(pen + kLineStep);
    } else {
      // A blank moves the pen but takes no slot in the list, so it does not advance the i % 3
      // jitter pattern in DrawText either.
      if (byte != kTextBlank) {
        w.LetterCodes[w.LetterCount] = byte;
        w.LetterPositions[w.LetterCount] = pen;
        ++w.LetterCount;
      }
      pen = static_cast<std::uint16_t>(pen + kCellStep);
    }
  }
}

void SwayText() {
  TextWriterState& w = TextWriter;
  // Stepping past 19 goes back to 1, because entry 0 is not part of the lap.
  if (++w.SwayIndex == SwaySteps.size()) w.SwayIndex = 1;
  // A negative step becomes its 16-bit complement, so adding it moves the pen back: -321 turns
  // into 65215.
  const auto step = static_cast<std::uint16_t>(SwaySteps[w.SwayIndex]);
  // Scenes change LetterCount themselves, so it is capped before it indexes the arrays.
  const std::size_t count = w.LetterCount < kMaxLetters ? w.LetterCount : kMaxLetters;
  for (std::size_t i = 0; i < count; ++i) {
    w.LetterPositions[i] = static_cast<std::uint16_t>(w.LetterPositions[i] + step);
  }
}

void DrawText() {
  const TextWriterState& w = TextWriter;
  const std::uint8_t* font = &assets::SpriteSheet[kFontSheetRow * kScreenWidth];
  const std::size_t count = w.LetterCount < kMaxLetters ? w.LetterCount : kMaxLetters;
  for (std::size_t i = 0; i < count; ++i) {
    // The jitter goes by list index, not by screen column, and is added only here, so the stored
    // pens stay unshifted.
    const auto destination =
        static_cast<std::uint16_t>(w.LetterPositions[i] + kGlyphFromPen + kJitter[i % 3]);
    DrawGlyph(font + GlyphCell(w.LetterCodes[i]), destination);
  }
}

}  // namespace retrace
