// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/program.h"

#include "control/sequence.h"
#include "control/show_state.h"
#include "music/music.h"

namespace retrace {

// Runs the show once; the reset must come first, since start-up unscrambles the texts and erases
// the embedded module in place.
ProgramEnd RunProgram(Backend& backend) {
  ResetShowState();
  Pc& pc = ThePc();
  pc.Attach(&backend);
  ProgramEnd end;
  end.exit_code = RunShow();
  // Stopping the music leaves this message set.
  end.music_failure = Music.Failure;
  pc.Finish();
  pc.Detach();
  return end;
}

}  // namespace retrace
