// SPDX-License-Identifier: GPL-2.0-or-later
#include "read_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace retrace::tools {

PngImage ReadPng(const std::string& path, PngRead how) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw PngFailure(path + ": cannot open: " + std::strerror(errno));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngImage out;
  // Declared before setjmp, like out, so that libpng's jump back skips no destructor and the throw
  // frees both.
  std::vector<png_bytep> rows;
  // With no error callbacks given, libpng reports failures in the calls below by jumping back
  // here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw PngFailure(path + ": damaged PNG");
  }
  png_init_io(png, file);
  png_read_info(png, info);
  std::size_t bytes_per_pixel = 1;
  if (how == PngRead::Indices) {
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(file);
      throw PngFailure(path + ": not an indexed (palette) PNG");
    }
    // Spreads 1, 2 or 4 bit indices to a byte each, unscaled.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  } else {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte only where the expansion above left a pixel with three channels.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    bytes_per_pixel = 4;
  }
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  const std::size_t row_bytes = out.width * bytes_per_pixel;
  out.pixels.resize(row_bytes * out.height);
  rows.resize(out.height);
  // libpng writes through these pointers into out.pixels, which must not be resized from here on.
  // An RGBA picture 320 wide has row 2 at byte 2560.
  for (unsigned y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

}  // namespace retrace::tools
