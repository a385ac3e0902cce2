// SPDX-License-Identifier: GPL-2.0-or-later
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
// 320x200 base-palette pictures of the scenes: the title lettering (title_picture.png), the flower in
// the five values 32, 64, 96, 128, 160 (flower_picture.png) and the closing banner (end_picture.png).
extern const std::uint8_t TitlePicture[64000];
extern const std::uint8_t FlowerPicture[64000];
extern const std::uint8_t EndPicture[64000];
// 320x108, the hidden part's three faces (faces_picture.png).
extern const std::uint8_t FacesPicture[34560];

// 64x64 red, green, blue, alpha: the window's icon, which is also the desktop entry's
// (dist/retrace.png, made by tools/art/make_icon.py).
inline constexpr int kWindowIconSize = 64;
extern const std::uint8_t WindowIcon[kWindowIconSize * kWindowIconSize * 4];

// The text block as stored: scrambled texts at their offsets, then the end mark "^" (texts.txt,
// laid out by tools/textblock).
extern const std::uint8_t TextBlockStored[2844];
extern const std::size_t TextBlockStoredSize;
// The music module in libmikmod's UNI format ("UN04"), built from music/theme.song by tools/modbuild.
extern const std::uint8_t EmbeddedModule[];
extern const std::size_t EmbeddedModuleSize;

}  // namespace retrace::assets
