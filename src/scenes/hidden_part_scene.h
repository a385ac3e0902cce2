// SPDX-License-Identifier: GPL-2.0-or-later
// The hidden part: three faces bob up and down on a purple screen under pages of swaying text, one
// page every 500 frames, round and round until a key is pressed.
#pragma once

#include <cstdint>

#include "control/text_block_layout.h"

namespace retrace::hidden_part {

// Pages are the texts of slots 4 to 15. The part starts from the slot before the first page, and
// goes back to it after the last.
inline constexpr std::uint16_t kBeforeFirstPage = TextSlotOffset(3);

struct State {
  // Twice the swing angle, 0..180, and whether it is on its way back to 0.
  std::uint16_t SwingOffset = 0;
  std::uint16_t SwingReturning = 0;
  // Frames until the next page, the text block offset of the page shown (the one before the first
  // page at the start) and whether a page is shown at all.
  std::uint16_t HiddenTextDelay = 410;
  std::uint16_t HiddenTextOffset = kBeforeFirstPage;
  std::uint16_t HiddenTextOn = 0;
};

extern State HiddenPart;

void Reset();
void HiddenPartScene();

// The base colours up to 57, the faces' purple shadow above, and a soft pink for entry 1.
void BuildHiddenPalette();

}  // namespace retrace::hidden_part
