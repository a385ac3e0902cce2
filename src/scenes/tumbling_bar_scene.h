// SPDX-License-Identifier: GPL-2.0-or-later
// The third scene: the textured bar tumbling on a light background while the frame rises into view,
// a trail of paw prints, and the fade to a muted pink.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace::tumbling_bar {

struct State {
  // 0 running, 1 ending (fading), 2 done.
  std::uint16_t BarScenePhase = 0;
  // Frames left in the current interval: the wait before the first paw print, then 10 between paw
  // prints, then the 30 frames of the fade.
  std::uint16_t BarSceneCountdown = 40;
  // Paw prints drawn each frame, 0..4.
  std::uint16_t PawPrintCount = 0;
};

extern State TumblingBar;

void Reset();
void TumblingBarScene();

// Frame buffer offsets of the paw prints' top left corners, in the order they appear: a trail from
// the lower middle to the upper left.
inline constexpr std::array<std::uint16_t, 4> PawPrintPlaces = {
    133 * kScreenWidth + 180,
    106 * kScreenWidth + 115,
    37 * kScreenWidth + 133,
    12 * kScreenWidth + 70,
};
inline constexpr int kPawPrintWidth = 57;
inline constexpr int kPawPrintHeight = 61;
inline constexpr int kPawPrintSheetRow = 137;
inline constexpr int kPawPrintSheetColumn = 260;

// Where everything fades to: entry 14 of the base palette, which the paw prints keep bright.
inline constexpr std::array<std::uint8_t, 3> FadeColour = {52, 32, 39};

// The first PawPrintCount paw prints into the frame buffer; their colour 0 is transparent.
void DrawPawPrints();

}  // namespace retrace::tumbling_bar
