// The screen as the page's canvas shows it: either the 4:3 picture at the canvas's device pixels,
// between black bars, by the scaler every host picture goes through; or the screen at its own
// pixels (320x200, or 720x400 in text mode), which the browser enlarges into the 4:3 box.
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
  // The screen's own size for `mode`, as the output's size when the browser enlarges the picture.
  static int NativeWidth(VideoMode mode) { return ScreenPixelWidth(mode); }
  static int NativeHeight(VideoMode mode) { return ScreenPixelHeight(mode); }
  // Whether outputs are the screen's own pixels (no box, no bars, no enlargement) from now on.
  void set_native(bool native) { native_ = native; }
  // The size of the last picture returned.
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  const std::uint32_t* Render(const ScreenState& screen, int width, int height);

  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> text_pixels_;
  std::optional<PictureScaler> scaler_;
  ScreenState shown_;
  bool showing_ = false;
  bool native_ = false;
  std::uint64_t serial_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace retrace
