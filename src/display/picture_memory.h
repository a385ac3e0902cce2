// SPDX-License-Identifier: GPL-2.0-or-later
// Picture memory that outlives its first picture: the title lettering, which the column scene later
// reads as its texture and the hill scene as its height map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {
// Spare bytes after the picture: the column scene's reads for its narrowest faces run up to this far
// past the picture's last row and must stay inside the buffer.
inline constexpr std::size_t kTitleMemorySpare = 512;

// The title picture, 320 bytes per row, then the spare bytes (0). Scenes may overwrite it.
extern std::array<std::uint8_t, kFrameBytes + kTitleMemorySpare> TitleMemory;

// Puts the title picture back into TitleMemory and clears the spare bytes.
void ResetPictureMemory();

}  // namespace retrace
