// SPDX-License-Identifier: GPL-2.0-or-later
#include "timeline.h"

namespace modbuild {

std::size_t TickFrames(int tempo) {
  return static_cast<std::size_t>(kMixRate) * 125 / (static_cast<std::size_t>(tempo) * 50);
}

std::vector<PositionStart> PlayOrder(const Song& song, std::size_t frames) {
  std::vector<PositionStart> starts;
  int tempo = song.tempo;
  int speed = song.speed;
  std::size_t frame = 0;
  int position = 0;
  while (frame < frames) {
    const Pattern& pattern = song.patterns[static_cast<std::size_t>(song.order[static_cast<std::size_t>(position)])];
    int next = position + 1;
    for (int row = 0; row < pattern.rows && frame < frames; ++row) {
      bool jumped = false;
      // The song-wide changes of a row act on its first tick, whichever channel holds them.
      for (const int t : pattern.tracks) {
        for (const Effect& e : song.tracks[static_cast<std::size_t>(t)].rows[static_cast<std::size_t>(row)].effects) {
          if (e.kind == EffectKind::Tempo) tempo = e.value;
          if (e.kind == EffectKind::Speed) speed = e.value;
          if (e.kind == EffectKind::PositionJump) next = e.value, jumped = true;
        }
      }
      if (row == 0) starts.push_back({position, frame, tempo, speed});
      frame += static_cast<std::size_t>(speed) * TickFrames(tempo);
      if (jumped) break;
    }
    position = next;
    if (position >= static_cast<int>(song.order.size())) {
      // The player's looping: back to position 0 at the song's own speed and tempo.
      position = 0;
      tempo = song.tempo;
      speed = song.speed;
    }
  }
  return starts;
}

}  // namespace modbuild
