// SPDX-License-Identifier: GPL-2.0-or-later
// The input state the keyboard handler (control/keyboard.h) keeps for the show: plain words that the
// sequence, the scenes and the frame presentation read.
#pragma once

#include <cstdint>

namespace retrace {

struct InputState {
  // 0 nothing, 1 skip (F12 held), 2 quit.
  std::uint16_t KeyState = 0;
  // Set once the hidden sequence was typed; never cleared.
  std::uint16_t HiddenPartFlag = 0;
  // Position in HiddenCode of the next expected code.
  std::uint16_t HiddenCodeIndex = 0;
  // Switches the raster-time display while it equals kRasterTimeTarget; wraps modulo 65,536.
  std::uint16_t DebugCounter = 0;
};

extern InputState Input;

void ResetInputState();

inline constexpr std::uint16_t kKeyNothing = 0;
inline constexpr std::uint16_t kKeySkip = 1;
inline constexpr std::uint16_t kKeyQuit = 2;

// PresentFrame shows the raster time while DebugCounter equals this.
inline constexpr std::uint16_t kRasterTimeTarget = 7;

}  // namespace retrace
