// Reading the project's 8-bit indexed PNG assets in the build tools: the stored palette indices as
// they are, no colour conversion.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace retrace::tools {

struct IndexedImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> pixels;  // row-major palette indices

  std::uint8_t At(unsigned x, unsigned y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Thrown with the file's name and what is wrong with it.
struct PngFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Unpacks depths below 8; anything but a palette PNG is refused.
IndexedImage ReadIndexedPng(const std::string& path);

}  // namespace retrace::tools
