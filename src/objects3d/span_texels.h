// SPDX-License-Identifier: GPL-2.0-or-later
// Which texel each pixel of a stretched texture span shows.
//
// A span of w pixels spreads about the first 256 texels of a texture row over itself with an error
// accumulator: every pixel uses up 100, every texel supplies step = floor(100 * w / 256), at least 1.
// The texel of pixel p depends only on w, so the stepping is done once, at compile time, for every
// width a row can hold, and drawing a span is one table read per pixel.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

// A span is at most one row wide.
inline constexpr int kWidestSpan = kScreenWidth;

constexpr int SpanTexelsStart(int width) { return width * (width - 1) / 2; }

inline constexpr std::array<std::uint16_t, SpanTexelsStart(kWidestSpan + 1)> kSpanTexels = [] {
  std::array<std::uint16_t, SpanTexelsStart(kWidestSpan + 1)> texels{};
  for (int width = 1; width <= kWidestSpan; ++width) {
    const int step = std::max(100 * width / 256, 1);
    // The accumulator starts full with texel 0 loaded; a pixel that would take it below zero loads
    // the next texel first.
    int accumulator = step;
    int texel = 0;
    for (int p = 0; p < width; ++p) {
      while (accumulator < 100) {
        accumulator += step;
        ++texel;
      }
      accumulator -= 100;
      texels[SpanTexelsStart(width) + p] = static_cast<std::uint16_t>(texel);
    }
  }
  return texels;
}();

// The texel offsets (from the start of the texture row) of the `width` pixels of a span, 1..320.
inline const std::uint16_t* SpanTexels(int width) { return &kSpanTexels[SpanTexelsStart(width)]; }

}  // namespace retrace
