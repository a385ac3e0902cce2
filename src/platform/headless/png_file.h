#pragma once

#include <cstdint>
#include <vector>

namespace retrace {

// Encodes an 8-bit indexed PNG into `out`. `palette` holds `colours` entries of 8-bit red, green,
// blue. Touches nothing shared, so pictures may be encoded side by side. False if libpng fails.
bool EncodeIndexedPng(int width, int height, const std::uint8_t* pixels, const std::uint8_t* palette, int colours,
                      std::vector<std::uint8_t>& out);

}  // namespace retrace
