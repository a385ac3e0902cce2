// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/web_picture.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"

namespace retrace {

// Turns a screen into RGBA pixels, or into palette indices with their colours, and skips the work
// when the output already shows it. Draw tests size and serial first, then the contents; both it
// and DrawCover end in Render, which also sets the sizes and indices the getters return. The
// returned pointers lead into this object's own buffers, which the next Render overwrites.
const std::uint32_t* WebPicture::Draw(const ScreenState& screen, std::uint64_t serial, int width, int height) {
  const bool same_size = width == width_ && height == height_;
  if (showing_ && same_size && serial == serial_) return nullptr;
  // Kept even if the contents turn out unchanged, so the next call with this serial stops at the
  // cheap test above.
  serial_ = serial;
  if (!ScreenNeedsDrawing(showing_ && same_size ? &shown_ : nullptr, screen)) return nullptr;
  shown_ = screen;
  showing_ = true;
  return Render(screen, width, height);
}

const std::uint32_t* WebPicture::DrawCover(int width, int height) {
  cover_.mode = VideoMode::Mode13h;
  std::memcpy(cover_.video.data(), assets::TitlePicture, kFrameBytes);
  std::memcpy(cover_.dac.data(), assets::BasePalette, kDacBytes);
  // The show's screen is drawn afresh once it plays.
  showing_ = false;
  return Render(cover_, width, height);
}

const std::uint32_t* WebPicture::Render(const ScreenState& screen, int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  source_width_ = ScreenPixelWidth(screen.mode);
  source_height_ = ScreenPixelHeight(screen.mode);
  indices_ = ScreenIndices(screen, text_pixels_);
  colours_ = ScreenColours(screen, PackRgbaBytes);
  if (output_ == Output::Indices) {
    // The steps the window's scaler takes into this box: the text screen with twice its own, as crisp as 13h.
    const PictureBox box = FitPictureBox(width_, height_);
    FitScaler(scaler_, screen.mode, std::max(box.width, 1), std::max(box.height, 1));
    return colours_.data();
  }
  // 320 x 200 gives 64000 pixels, 720 x 400 gives 288000.
  const std::size_t size = static_cast<std::size_t>(source_width_) * static_cast<std::size_t>(source_height_);
  pixels_.resize(size);
  for (std::size_t i = 0; i < size; ++i) pixels_[i] = colours_[indices_[i]];
  return pixels_.data();
}

}  // namespace retrace
