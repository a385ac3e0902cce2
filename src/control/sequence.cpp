// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/sequence.h"

#include "control/input.h"
#include "control/keyboard.h"
#include "control/texts.h"
#include "music/module_file.h"
#include "music/music.h"
#include "platform/pc.h"
#include "scenes/scene_table.h"

namespace retrace {

namespace {

void Startup(Pc& pc) {
  UnscrambleTexts();
  // Shown while the system's own keyboard handling is still in place.
  ShowDateGreeting();
  pc.InstallKeyboardHandler(KeyboardHandler);
  pc.SetMode(VideoMode::Mode13h);
  ExtractModule();
  StartMusic();
  DeleteTempFile();
}

// After every scene but the last, a quit request (KeyState 2) ends the show; a skip request (1, F12
// held) only cuts the running scene short.
void PlayScenes(Pc& pc) {
  const auto scenes = ShowScenes();
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    pc.SetSceneName(scenes[i].name);
    scenes[i].run();
    if (i + 1 < scenes.size() && Input.KeyState == kKeyQuit) return;
  }
}

}  // namespace

int RunShow() {
  Pc& pc = ThePc();
  pc.SetSceneName("startup");
  try {
    Startup(pc);
    PlayScenes(pc);
    // The quit request (or the unlock, which also sets it) must not end the hidden part at once.
    Input.KeyState = kKeyNothing;
    if (Input.HiddenPartFlag != 0) {
      const SceneModule& hidden = HiddenPartModule();
      pc.SetSceneName(hidden.name);
      hidden.run();
    }
  } catch (const QuitRequested&) {
    // Closed from outside: straight to the restore steps.
  }
  pc.SetSceneName("shutdown");
  StopMusic();
  // Normally long gone; this covers a quit that came while the module file still existed.
  DeleteTempFile();
  pc.SetMode(VideoMode::Text3);
  pc.RemoveKeyboardHandler();
  return 0;
}

}  // namespace retrace
