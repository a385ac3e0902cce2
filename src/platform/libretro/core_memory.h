// SPDX-License-Identifier: GPL-2.0-or-later
// What the core shows a frontend as the machine's video memory (RETRO_MEMORY_VIDEO_RAM): the screen
// the latest refresh left, as the VGA held it. A frontend's memory viewer, cheats or achievements
// read it; the tests compare it with the recorder's log.
#pragma once

#include <cstddef>

#include "platform/pc.h"

namespace retrace {

// One byte for the mode (0 text, 1 mode 13h), then video memory, the DAC (6-bit components) and
// the text screen (character and attribute a cell): a ScreenState, byte for byte.
inline constexpr std::size_t kVideoRamModeAt = 0;
inline constexpr std::size_t kVideoRamVideoAt = 1;
inline constexpr std::size_t kVideoRamDacAt = kVideoRamVideoAt + kFrameBytes;
inline constexpr std::size_t kVideoRamTextAt = kVideoRamDacAt + kDacBytes;
inline constexpr std::size_t kVideoRamBytes = kVideoRamTextAt + kTextBytes;

}  // namespace retrace
