// SPDX-License-Identifier: GPL-2.0-or-later
// What a screen looks like as pixels, for the window and for recorded frames.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

inline constexpr int kTextPixelWidth = 720;   // 80 cells of 9 pixels
inline constexpr int kTextPixelHeight = 400;  // 25 cells of 16 pixels

// The sixteen text colours as 8-bit red, green, blue.
const std::array<std::uint8_t, 48>& TextColours();

// Draws the 80x25 text screen as 720x400 indices into TextColours().
void RenderTextScreen(const std::array<std::uint8_t, kTextBytes>& text, std::uint8_t* pixels);

// A 6-bit DAC component on an 8-bit display.
inline std::uint8_t ScaleDacComponent(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace retrace
