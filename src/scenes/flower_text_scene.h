// SPDX-License-Identifier: GPL-2.0-or-later
// The fourth scene: on a dark crimson screen a flower rises into the lower left corner and a petal
// slides in from the right while the first page of text is typed; then the whole flower picture,
// the second page swaying over it, and the picture alone. It leaves its palette and picture for the
// figure zoom.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace retrace::flower_text {

// The two moving parts of the flower picture: the flower (rows 94..199, columns 0..95 of the frame)
// and the petal (rows 0..109, columns 187..318 of the picture).
inline constexpr int kFlowerPartRow = 94;
inline constexpr int kFlowerPartRows = 106;
inline constexpr int kFlowerPartColumns = 96;
inline constexpr int kPetalPartRows = 110;
inline constexpr int kPetalPartColumn = 187;
inline constexpr int kPetalPartColumns = 132;

struct State {
  // How far the lower left flower is still below its place, as a byte offset (94 rows at first).
  std::uint16_t FlowerRise = kFlowerPartRow * kScreenWidth;
  // How many pixels the upper right petal is still right of its place.
  std::uint16_t FlowerSlide = 131;
};

extern State FlowerText;

void Reset();
void FlowerTextScene();

// The base palette with the flower's blocks and entry 1, into CurrentPalette (not the DAC).
void LoadFlowerPalette();

}  // namespace retrace::flower_text
