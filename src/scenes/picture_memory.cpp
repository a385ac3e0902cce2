/*
 * Keeps a writable copy of the title picture with zeroed spare bytes behind it, and restores both
 * on reset.
 */
#include "scenes/picture_memory.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"

namespace retrace {

std::array<std::uint8_t, kTitlePictureBytes + kTitleMemorySpare> TitleMemory;

void ResetPictureMemory() {
  std::memcpy(TitleMemory.data(), assets::TitlePicture, kTitlePictureBytes);
  std::fill(TitleMemory.begin() + kTitlePictureBytes, TitleMemory.end(), std::uint8_t{0});
}

}  // namespace retrace
