#include "display/palette.h"

#include <cstring>

#include "assets/assets.h"
#include "platform/pc.h"

namespace retrace {

PaletteState Palette;

void ResetPaletteState() { Palette = PaletteState{}; }

void SetPalette() { ThePc().WriteDac(1, &Palette.CurrentPalette[3], 255); }

void SetPaletteAll() { ThePc().WriteDac(0, Palette.CurrentPalette.data(), 256); }

void LoadBasePalette() { std::memcpy(Palette.CurrentPalette.data(), assets::BasePalette, 768); }

void FadeStep() {
  for (std::size_t i = 0; i < 768; ++i) StepToward(Palette.CurrentPalette[i], Palette.TargetPalette[i]);
}

}  // namespace retrace
