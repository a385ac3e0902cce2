/*
 * Loads a palette PNG through libpng into a buffer of one index byte per pixel. The header is read
 * first so that other colour types are refused before any pixel memory is allocated; the rows are
 * then decoded straight into the result.
 */
#include "indexed_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace retrace::tools {

IndexedImage ReadIndexedPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw PngFailure(path + ": cannot open: " + std::strerror(errno));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  IndexedImage out;
  std::vector<png_bytep> rows;
  // libpng reports an error by jumping back here with a nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw PngFailure(path + ": damaged PNG");
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw PngFailure(path + ": not an indexed (palette) PNG");
  }
  // At depth 2 one stored byte holds four pixels; unpacking gives each its own byte, as the buffer
  // size below assumes.
  if (depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  rows.resize(out.height);
  // libpng writes through these pointers, so the pixel buffer must keep its size until reading
  // ends.
  for (unsigned y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

}  // namespace retrace::tools
