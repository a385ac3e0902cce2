// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/png_file.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

namespace retrace {

namespace {

// Called by libpng with successive pieces of the encoded stream; the io pointer is the `out`
// vector registered through png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The bytes are already in memory. Passing a null flush function instead would select libpng's
// stdio default, which takes the io pointer for a FILE.
void NoFlush(png_structp) {}

// libpng's own handlers print to standard error; a failure here is reported by the caller once.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodeIndexedPng(int width, int height, const std::uint8_t* pixels, const std::uint8_t* palette, int colours,
                      std::vector<std::uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Both vectors are built before setjmp, so a jump out of libpng skips neither constructor nor
  // destructor, and they outlive the write that reads them.
  std::vector<png_color> plte(static_cast<std::size_t>(colours));
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
  // Volatile because it is changed after setjmp and read after a possible longjmp.
  volatile bool ok = false;
  // An error inside libpng comes back here through OnError with 1, skips the body and falls
  // through to the cleanup with `ok` still false; `out` may then hold part of a picture.
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    // Frames are written by the thousand; fast compression keeps recording quick.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int i = 0; i < colours; ++i) {
      plte[static_cast<std::size_t>(i)] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, plte.data(), colours);
    // Rows are packed `width` bytes apart, without padding; libpng gets pointers into `pixels`,
    // not a copy.
    for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels + static_cast<std::size_t>(y) * width;
    png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool ReplacePngPalette(std::vector<std::uint8_t>& png, const std::uint8_t* palette, int colours) {
  constexpr std::size_t kSignature = 8;
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(png[at]) << 24 | static_cast<std::uint32_t>(png[at + 1]) << 16 |
           static_cast<std::uint32_t>(png[at + 2]) << 8 | static_cast<std::uint32_t>(png[at + 3]);
  };
  const std::size_t size = static_cast<std::size_t>(colours) * 3;
  // Chunks: length, type, data, CRC of type and data. The palette comes before the pixels.
  for (std::size_t at = kSignature; at + 12 <= png.size();) {
    const std::size_t length = be32(at);
    // The loop condition keeps this subtraction from wrapping; comparing `at + 12 + length` could
    // overflow where size_t is 32 bits.
    if (length > png.size() - at - 12) return false;
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) return false;
    if (std::memcmp(&png[at + 4], "PLTE", 4) == 0) {
      // Every check comes before the first write, which is what leaves `png` untouched on a false
      // return. 256 colours need a length of 768.
      if (length != size) return false;
      std::memcpy(&png[at + 8], palette, size);
      const auto crc = static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(4 + size)));
      // PNG stores the CRC big-endian, directly after the data.
      for (int i = 0; i < 4; ++i) png[at + 8 + size + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
      return true;
    }
    at += 12 + length;
  }
  return false;
}

}  // namespace retrace
