// SPDX-License-Identifier: GPL-2.0-or-later
// The scenes, registered once: the sequence plays them from this table and the show state resets
// them from it.
#pragma once

#include <span>

namespace retrace {

struct SceneModule {
  // The routine's name, as the recorder's log names the refreshes that begin while it runs.
  const char* name;
  void (*run)();
  // Puts the scene's state back to its starting values; null for a scene that keeps none.
  void (*reset)();
};

// Every scene: the show's nine in the order they play, then the hidden part.
std::span<const SceneModule> AllScenes();
// The show's nine, in order.
std::span<const SceneModule> ShowScenes();
// Plays after the show, only once the hidden key sequence has been typed.
const SceneModule& HiddenPartModule();

}  // namespace retrace
