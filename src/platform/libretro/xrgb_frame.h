// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as a libretro frontend takes it: 32-bit XRGB8888 pixels at the screen's own size
// (320x200, or 720x400 for the text screen), coloured as the recorder's frames are. The frontend
// scales it; nothing is enlarged here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace retrace {

class XrgbFrame {
 public:
  XrgbFrame();
  // Draws `screen`, unless it looks the same as the screen drawn last.
  void Draw(const ScreenState& screen);

  const std::uint32_t* pixels() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t pitch() const { return static_cast<std::size_t>(width_) * sizeof(std::uint32_t); }

 private:
  ScreenState drawn_;
  bool any_drawn_ = false;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> text_pixels_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace retrace
