// SPDX-License-Identifier: GPL-2.0-or-later
// When each song position starts as libmikmod's software mixer plays the song: one player tick
// every 44,100 x 125 / (tempo x 50) frames, whole frames only, the tempo being the one the tick
// itself left set; a row lasts the speed's number of ticks.
#pragma once

#include <cstddef>
#include <vector>

#include "song.h"

namespace modbuild {

inline constexpr int kMixRate = 44100;

// Frames between two player ticks at `tempo`, as the mixer counts them.
std::size_t TickFrames(int tempo);

struct PositionStart {
  int position;
  std::size_t frame;  // of the position's first row, from the song's first tick
  int tempo;          // while that row plays
  int speed;
};

// The song positions in the order they play, from the start until `frames` frames have played.
std::vector<PositionStart> PlayOrder(const Song& song, std::size_t frames);

}  // namespace modbuild
