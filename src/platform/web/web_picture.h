// The screen as the page's canvas shows it: the 4:3 picture at the canvas's device pixels, between
// black bars, by the scaler every host picture goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc.h"
#include "platform/picture_scaler.h"

namespace retrace {

class WebPicture {
 public:
  // `screen` drawn into an output of `width` x `height` pixels (RGBA bytes, rows one after the
  // other); null when the output already shows it at that size. `serial` tells screens apart
  // cheaply: the same serial is the same screen.
  const std::uint32_t* Draw(const ScreenState& screen, std::uint64_t serial, int width, int height);
  // The title picture under the base palette, as the cover shows it.
  const std::uint32_t* DrawCover(int width, int height);

 private:
  const std::uint32_t* Render(const ScreenState& screen, int width, int height);

  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> text_pixels_;
  std::optional<PictureScaler> scaler_;
  ScreenState shown_;
  bool showing_ = false;
  std::uint64_t serial_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace retrace
