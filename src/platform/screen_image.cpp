// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen_image.h"

#include "assets/assets.h"

namespace retrace {

// Turns the text screen into pixels: each cell's character and attribute bytes become colour
// indices, and a palette built once, on first use, from the default DAC's first sixteen entries
// gives those indices their colours.
const std::array<std::uint8_t, 48>& TextColours() {
  static const std::array<std::uint8_t, 48> colours = [] {
    std::array<std::uint8_t, 48> out{};
    const auto& dac = DefaultDac();
    for (std::size_t i = 0; i < 48; ++i) out[i] = ScaleDacComponent(dac[i]);
    return out;
  }();
  return colours;
}

void RenderTextScreen(const std::array<std::uint8_t, kTextBytes>& text, std::uint8_t* pixels) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * kTextColumns + column) * 2;
      const std::uint8_t code = text[at];
      const std::uint8_t attribute = text[at + 1];
      const std::uint8_t foreground = attribute & 0x0F;
      // Three bits only, so the top one is dropped: attribute 0x9F gives background 1 and
      // foreground 15.
      const std::uint8_t background = (attribute >> 4) & 0x07;
      for (int line = 0; line < 16; ++line) {
        const std::uint8_t bits = assets::TextModeFont[code * 16 + line];
        std::uint8_t* out = pixels + (row * 16 + line) * kTextPixelWidth + column * 9;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
        // The ninth column repeats the eighth for the line-drawing characters, as text mode does.
        out[8] = (code >= 0xC0 && code <= 0xDF && (bits & 1)) ? foreground : background;
      }
    }
  }
}

}  // namespace retrace
