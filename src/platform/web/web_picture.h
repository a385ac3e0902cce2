// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as the page's canvas gets it, in one of two forms: the screen's own pixels (320x200,
// or 720x400 in text mode) in RGBA bytes, which the browser enlarges into the page's 4:3 box; or
// its palette indices and its 256 colours, which the page's WebGL shader looks up and enlarges into
// the box with the picture scaler's whole-number steps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc.h"
#include "platform/picture_scaler.h"

namespace retrace {

class WebPicture {
 public:
  enum class Output : std::uint8_t { ScreenPixels, Indices };

  // `screen` for an output of `width` x `height` pixels (for ScreenPixels the screen's own size):
  // the RGBA bytes of its pixels, rows one after the other, or for Indices its 256 colours (RGBA
  // bytes, the indices then in indices()); null when the output already shows it at that size.
  // `serial` tells screens apart cheaply: the same serial is the same screen.
  const std::uint32_t* Draw(const ScreenState& screen, std::uint64_t serial, int width, int height);
  // The title picture under the base palette, as the cover shows it, in the same form.
  const std::uint32_t* DrawCover(int width, int height);

  // What Draw gives from now on.
  void set_output(Output output) { output_ = output; }
  // The size of the output last drawn for.
  int width() const { return width_; }
  int height() const { return height_; }
  // For Indices: the screen's indices (rows source_width() apart), its size, and the whole-number
  // steps the box's enlargement takes (as the window's picture scaler takes them).
  const std::uint8_t* indices() const { return indices_; }
  int source_width() const { return source_width_; }
  int source_height() const { return source_height_; }
  int step_x() const { return scaler_ ? scaler_->step_x() : 1; }
  int step_y() const { return scaler_ ? scaler_->step_y() : 1; }

 private:
  const std::uint32_t* Render(const ScreenState& screen, int width, int height);

  Output output_ = Output::ScreenPixels;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> text_pixels_;
  std::array<std::uint32_t, 256> colours_{};
  const std::uint8_t* indices_ = nullptr;
  std::optional<PictureScaler> scaler_;
  ScreenState shown_;
  ScreenState cover_;
  bool showing_ = false;
  std::uint64_t serial_ = 0;
  int width_ = 0;
  int height_ = 0;
  int source_width_ = 0;
  int source_height_ = 0;
};

}  // namespace retrace
