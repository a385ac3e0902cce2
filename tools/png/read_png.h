// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the project's PNG assets in the build tools: the stored palette indices of an indexed
// picture as they are (no colour conversion), or any picture as red, green, blue and alpha bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace retrace::tools {

struct PngImage {
  unsigned width = 0;
  unsigned height = 0;
  // Row-major: one palette index per pixel, or four bytes (red, green, blue, alpha) per pixel.
  std::vector<std::uint8_t> pixels;

  // The palette index at (x, y) of a picture read as indices.
  std::uint8_t At(unsigned x, unsigned y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Thrown with the file's name and what is wrong with it.
struct PngFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class PngRead {
  Indices,  // a palette PNG's indices, depths below 8 unpacked; anything but a palette PNG is refused
  Rgba,     // any PNG, opaque where it has no alpha of its own
};

PngImage ReadPng(const std::string& path, PngRead how);

}  // namespace retrace::tools
