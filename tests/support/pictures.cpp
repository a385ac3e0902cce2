#include "support/pictures.h"

#include <png.h>

namespace retrace::testing {

Image ReadPng(const std::filesystem::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
  const bool colour_mapped = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(rgb);
  image.colour_mapped = colour_mapped;
  return image;
}

}  // namespace retrace::testing
