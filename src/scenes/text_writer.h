// SPDX-License-Identifier: GPL-2.0-or-later
// The big-font text engine shared by the scenes that show pages of text: one global letter list,
// laid out from a text of the text block, swayed along a short looping path and drawn with
// transparency into the frame buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scenes/text_page_layout.h"

namespace retrace {

inline constexpr std::size_t kMaxLetters = 160;

struct TextWriterState {
  std::array<std::uint8_t, kMaxLetters> LetterCodes{};
  // Frame buffer byte offsets of the letters' pens; they wrap as 16-bit offsets do.
  std::array<std::uint16_t, kMaxLetters> LetterPositions{};
  // Letters 0..LetterCount - 1 are swayed and drawn.
  std::uint16_t LetterCount = 0;
  // Where the scenes keep a text's full count while they reveal or remove letters; never read here.
  std::uint16_t LetterTotal = 0;
  // The last sway step taken, 1..19 (0 before the first). Never reset: each text sways on from
  // wherever the one before stopped.
  std::uint16_t SwayIndex = 0;
};

extern TextWriterState TextWriter;

void ResetTextWriterState();

// Lays out the text at byte `offset` of the text block: letters and their pens, LetterCount set to
// the number of letters. Draws nothing.
void LayoutText(std::uint16_t offset);
// The next step of the sway for letters 0..LetterCount - 1.
void SwayText();
// Letters 0..LetterCount - 1 over the frame buffer; later letters cover earlier ones.
void DrawText();
// Sprite sheet byte offset of the letter's glyph, from the font's first row. Bytes the font lacks
// (upper-case letters among them) get the glyph of 'a'.
std::uint16_t GlyphCell(std::uint8_t letter);

}  // namespace retrace
