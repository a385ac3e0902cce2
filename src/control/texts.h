// SPDX-License-Identifier: GPL-2.0-or-later
// The block of all texts of the show, and the start-up routines that read it first.
#pragma once

#include <array>
#include <cstdint>

#include "control/text_block_layout.h"

namespace retrace {

// The working block: scrambled as built in until UnscrambleTexts has run, plain text afterwards.
// Scene texts are read by offset (slot k at TextSlotOffset(k)). ResetShowState copies it from the
// stored form, so anything that reads texts without running the program's start-up must call
// UnscrambleTexts once itself.
extern std::array<std::uint8_t, kTextBlockBytes> TextBlock;

void ResetTexts();

// Turns the block into plain text in place. Runs once: a second run would scramble it further.
void UnscrambleTexts();

// On a greeting date: text mode, the greeting from the top-left corner, 120 retrace periods.
// Otherwise nothing.
void ShowDateGreeting();

}  // namespace retrace
