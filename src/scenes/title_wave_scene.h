// SPDX-License-Identifier: GPL-2.0-or-later
// The second scene: the title rises from the bottom edge on a white screen, the screen flashes white,
// and the title comes back in a 120-row band, rippling in both directions while its colours darken
// from near-white to their own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace::title_wave {

inline constexpr int kWaveRows = 120;
inline constexpr std::uint8_t kTitleWhite = 28;

struct State {
  // The title's rows after the sideways ripple, between the two passes of a frame; the tail of a
  // row a shift does not reach keeps what earlier frames left.
  std::array<std::uint8_t, kScreenWidth * kWaveRows> WaveBuffer{};
  // Degrees: 0, 4, ..., 356, 0, ...
  std::uint16_t RowWavePhase = 0;
  // Degrees: 0, 8, ..., 360 on the first lap, then 4, 12, ..., 356.
  std::uint16_t ColumnWavePhase = 0;
};

extern State TitleWave;

void Reset();
void TitleWaveScene();

// One ripple frame from the title picture into frame buffer rows 0..119 (by way of the WaveBuffer),
// then both phases step on.
void DrawWavingTitle();

}  // namespace retrace::title_wave
