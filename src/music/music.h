// SPDX-License-Identifier: GPL-2.0-or-later
// The show's glue to the music library (libmikmod): start the module from the temporary file, tick
// the player, stop it at the end. The music runs on its own; the show never waits for it, and runs
// with the same timing in silence when there is no sound.
#pragma once

#include <cstdint>
#include <string>

struct MODULE;  // libmikmod's loaded module

namespace retrace {

// MusicOffFlag's value once the music could not start.
inline constexpr std::uint16_t kMusicOff = 2;

struct MusicState {
  // 0 at start; kMusicOff when the music failed to start. Start and stop do nothing while non-zero.
  std::uint16_t MusicOffFlag = 0;
  // The module the library loaded from the temporary file; freed by StopMusic.
  MODULE* LoadedModule = nullptr;
  // Why the music is off although there was an output to play it on (the module file could not be
  // made, the library could not load it or start), in one line; empty while it plays, and when
  // there is no output at all (the show's silence by design). A recording that asked for sound
  // reports it; the window stays silent.
  std::string Failure;
};

extern MusicState Music;

void ResetMusicState();

// Loads the module from the temporary file and starts it looping, through the output the machine
// offers: the desktop's sound server in a window, the recorder's audio track, or none.
void StartMusic();
// One player tick. The library's mixer calls it 2 x BPM / 5 times per second of sound, at the
// module's current tempo.
void MusicTick();
// Stops the music and frees the module; no tick is running or will run when it frees it. The sound
// does not stop mid-note: it fades to silence over the next 5 ms the output plays.
void StopMusic();

}  // namespace retrace
