// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/picture_memory.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"

namespace retrace {

// Holds a writable copy of the title picture, which the reset restores from the assets after
// scenes have overwritten it.
std::array<std::uint8_t, kFrameBytes + kTitleMemorySpare> TitleMemory;

void ResetPictureMemory() {
  std::memcpy(TitleMemory.data(), assets::TitlePicture, kFrameBytes);
  // The copy above stops at kFrameBytes, so the 512 spare bytes are cleared separately.
  std::fill(TitleMemory.begin() + kFrameBytes, TitleMemory.end(), std::uint8_t{0});
}

}  // namespace retrace
