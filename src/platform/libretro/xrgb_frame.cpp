// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libretro/xrgb_frame.h"

#include "platform/picture_scaler.h"
#include "platform/screen_image.h"

namespace retrace {

// A frontend may keep the last frame's address to show it again (a paused menu, a screenshot): the
// pixels never move, whichever mode the screen is in.
XrgbFrame::XrgbFrame() { pixels_.reserve(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight); }

void XrgbFrame::Draw(const ScreenState& screen) {
  if (any_drawn_ && drawn_.SameAs(screen)) return;
  drawn_ = screen;
  any_drawn_ = true;
  width_ = ScreenPixelWidth(screen.mode);
  height_ = ScreenPixelHeight(screen.mode);
  // The frontend reads XRGB8888 as a native 32-bit word and ignores the top byte.
  const auto colours = ScreenColours(screen, PackArgb);
  const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  pixels_.resize(count);
  for (std::size_t i = 0; i < count; ++i) pixels_[i] = colours[indices[i]];
}

}  // namespace retrace
