// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace retrace {

// Encodes an 8-bit indexed PNG into `out`. `palette` holds `colours` entries of 8-bit red, green,
// blue. Touches nothing shared, so pictures may be encoded side by side. False if libpng fails.
bool EncodeIndexedPng(int width, int height, const std::uint8_t* pixels, const std::uint8_t* palette, int colours,
                      std::vector<std::uint8_t>& out);

// Gives `png` (made by EncodeIndexedPng) the palette `palette` of as many colours as it has, so
// that it is byte for byte what EncodeIndexedPng makes of the same pixels with that palette: the
// pixels' compressed data stays, the palette's chunk and its CRC are rewritten. False, leaving
// `png` as it was, if it has no palette of that size.
bool ReplacePngPalette(std::vector<std::uint8_t>& png, const std::uint8_t* palette, int colours);

}  // namespace retrace
