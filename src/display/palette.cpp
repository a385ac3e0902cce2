// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/palette.h"

#include <cstring>

#include "assets/assets.h"
#include "platform/pc.h"

namespace retrace {

// Keeps the working and target palettes; loading and fading change memory alone, so a DAC write
// must follow to show the result.
PaletteState Palette;

void ResetPaletteState() { Palette = PaletteState{}; }

// Byte 3 starts entry 1, so 255 entries end exactly at the array's end.
void SetPalette() { ThePc().WriteDac(1, &Palette.CurrentPalette[3], 255); }

void SetPaletteAll() { ThePc().WriteDac(0, Palette.CurrentPalette.data(), kDacEntries); }

void LoadBasePalette() { std::memcpy(Palette.CurrentPalette.data(), assets::BasePalette, kDacBytes); }

// A byte going from 0 to 63 needs 63 calls.
void FadeStep() {
  for (std::size_t i = 0; i < kDacBytes; ++i) StepToward(Palette.CurrentPalette[i], Palette.TargetPalette[i]);
}

}  // namespace retrace
