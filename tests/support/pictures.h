// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures the programs leave as PNG files (frames, screenshots, icons), read back as RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace retrace::testing {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, row-major
  bool colour_mapped = false;     // the file holds indices into a palette
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Reads any PNG (indexed or not) as 8-bit RGB; an empty image if it cannot be read whole.
Image ReadPng(const std::filesystem::path& path);

// A piece of a picture: pixels that touch one another.
struct Component {
  int size = 0;    // pixels
  int bottom = 0;  // its lowest row
};

// The pieces that the pixels of a width x height picture where `in(x, y)` holds make, each pixel
// joined to the four beside it, or to all eight around it with `diagonals`; in the order of their
// first pixels, row by row.
std::vector<Component> Components(int width, int height, const std::function<bool(int, int)>& in, bool diagonals);

}  // namespace retrace::testing
