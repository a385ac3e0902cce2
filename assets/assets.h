// The data the build embeds from the sources in this directory (see tools/embed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace retrace::assets {

// 256 entries of red, green, blue, 6-bit values (base_palette.txt).
extern const std::uint8_t BasePalette[768];
// 320x200, one base-palette index per pixel (sprite_sheet.png).
extern const std::uint8_t SpriteSheet[64000];
// The text screen's font: 256 codes of 16 rows, bit 7 the leftmost pixel (text_font.png).
extern const std::uint8_t TextModeFont[4096];

}  // namespace retrace::assets
