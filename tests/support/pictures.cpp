// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pictures.h"

#include <png.h>

#include <algorithm>

namespace retrace::testing {

// Reads PNG files as plain RGB, and separately sorts the chosen pixels of a picture into connected
// pieces. ReadPng fills its Image only after the whole file has been decoded, so a failure at
// either stage returns the empty one.
Image ReadPng(const std::filesystem::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.string().c_str()) == 0) return image;
  // Must be noted before the format is overwritten, as PNG_FORMAT_RGB lacks this flag; the buffer
  // size below in turn depends on the new format.
  const bool colour_mapped = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(rgb);
  image.colour_mapped = colour_mapped;
  return image;
}

std::vector<Component> Components(int width, int height, const std::function<bool(int, int)>& in, bool diagonals) {
  std::vector<bool> seen(static_cast<std::size_t>(width) * height, false);
  std::vector<Component> pieces;
  for (int start = 0; start < width * height; ++start) {
    if (seen[static_cast<std::size_t>(start)] || !in(start % width, start / width)) continue;
    Component piece;
    // A list of pixels still to visit replaces recursion, so a large piece cannot exhaust the call
    // stack.
    std::vector<int> todo = {start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      const int x = at % width, y = at / width;
      ++piece.size;
      piece.bottom = std::max(piece.bottom, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // Pixels (0,0) and (1,1) alone make one piece with diagonals and two without.
          if ((dx == 0 && dy == 0) || (!diagonals && dx != 0 && dy != 0)) continue;
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const auto n = static_cast<std::size_t>(ny) * width + nx;
          if (!seen[n] && in(nx, ny)) {
            // Marked when queued, not when visited; otherwise a pixel with several neighbours
            // would be queued and counted more than once.
            seen[n] = true;
            todo.push_back(static_cast<int>(n));
          }
        }
      }
    }
    pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace retrace::testing
