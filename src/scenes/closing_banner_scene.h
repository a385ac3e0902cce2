// SPDX-License-Identifier: GPL-2.0-or-later
// The ninth scene: the closing banner rises in five strips from below the screen, eases into place,
// stays, and fades to black with the corner logo left standing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace::closing_banner {

inline constexpr int kBannerStrips = 5;
// The frame is shown 40 rows down, so only its rows 0..159 reach the screen.
inline constexpr std::uint16_t kBannerDisplayOffset = 40 * kScreenWidth;

struct State {
  // Twice the easing angle of each strip, counting down by 2 a frame; an angle of at most 90 degrees
  // is taken, so strip i waits 10 * i frames before it starts to move.
  std::array<std::uint16_t, kBannerStrips> StripAngles = {180, 200, 220, 240, 260};
};

extern State ClosingBanner;

void Reset();
void ClosingBannerScene();

// Draws the strips for this frame into frame buffer rows 0..199 (nothing is cleared here).
void DrawBannerStrips();

}  // namespace retrace::closing_banner
