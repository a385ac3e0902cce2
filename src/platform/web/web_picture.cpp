#include "platform/web/web_picture.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"

namespace retrace {

const std::uint32_t* WebPicture::Draw(const ScreenState& screen, std::uint64_t serial, int width, int height) {
  const bool same_size = width == width_ && height == height_;
  if (showing_ && same_size && serial == serial_) return nullptr;
  serial_ = serial;
  // Most refreshes repeat the one before (pauses, held pictures): nothing to draw again.
  if (showing_ && same_size && screen.SameAs(shown_)) return nullptr;
  shown_ = screen;
  showing_ = true;
  return Render(screen, width, height);
}

const std::uint32_t* WebPicture::DrawCover(int width, int height) {
  ScreenState cover;
  cover.mode = VideoMode::Mode13h;
  std::memcpy(cover.video.data(), assets::TitlePicture, kFrameBytes);
  std::memcpy(cover.dac.data(), assets::BasePalette, kDacBytes);
  // The show's screen is drawn afresh once it plays.
  showing_ = false;
  return Render(cover, width, height);
}

const std::uint32_t* WebPicture::Render(const ScreenState& screen, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width != width_ || height != height_) {
    // The bars: black, opaque. The scaler draws only the box, so they stay as they are.
    pixels_.assign(size, PackRgbaBytes(0, 0, 0));
    width_ = width;
    height_ = height;
  }
  const PictureBox box = native_ ? PictureBox{0, 0, width, height} : FitPictureBox(width, height);
  if (native_) {
    // One output pixel a screen pixel: the colours alone.
    if (!scaler_ || scaler_->box_width() != width || scaler_->box_height() != height || scaler_->step_x() != 1 ||
        scaler_->step_y() != 1 || scaler_->mode().has_value()) {
      scaler_.emplace(width, height, width, height, 1, 1);
    }
  } else {
    // With the mode's own whole-number steps, as the window draws it: the text screen as crisp as 13h.
    FitScaler(scaler_, screen.mode, box.width, box.height);
  }
  if (box.width > 0 && box.height > 0) {
    const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
    scaler_->Scale(indices, ScreenPixelWidth(screen.mode), ScreenColours(screen, PackRgbaBytes),
                   pixels_.data() + static_cast<std::size_t>(box.y) * width + box.x,
                   static_cast<std::ptrdiff_t>(width) * 4);
  }
  return pixels_.data();
}

}  // namespace retrace
