// SPDX-License-Identifier: GPL-2.0-or-later
// The working and target palettes, the DAC writes and the one-unit fade.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

// Entry 13 of the base palette, light grey (60, 60, 60): the colour the dot wipe and the heart
// dissolve fill the screen with, and the corner logo's lettering, which the scenes that fade their
// palette keep bright.
inline constexpr std::uint8_t kLightGrey = 13;

struct PaletteState {
  // 256 entries of red, green, blue, each 0..63; entry k at bytes 3k..3k+2.
  std::array<std::uint8_t, kDacBytes> CurrentPalette{};
  // What FadeStep moves CurrentPalette toward.
  std::array<std::uint8_t, kDacBytes> TargetPalette{};
};

extern PaletteState Palette;

// Entry `entry` of a palette becomes the red, green, blue bytes at `rgb`.
inline void SetPaletteEntry(std::array<std::uint8_t, kDacBytes>& palette, int entry, const std::uint8_t* rgb) {
  std::copy_n(rgb, 3, &palette[3 * entry]);
}

// The unit of every fade: one step toward the target, nothing once there. Without a branch, so that
// a whole palette steps a vector at a time.
inline void StepToward(std::uint8_t& value, std::uint8_t target) {
  value = static_cast<std::uint8_t>(value + (value < target) - (value > target));
}

void ResetPaletteState();

// Entries 1..255 of CurrentPalette to the DAC; entry 0 (border and raster-time colour) is left alone.
void SetPalette();
// All 256 entries to the DAC.
void SetPaletteAll();
void LoadBasePalette();
// Every byte of CurrentPalette one unit toward TargetPalette.
void FadeStep();

}  // namespace retrace
