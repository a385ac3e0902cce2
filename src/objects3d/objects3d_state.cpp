// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/objects3d_state.h"

#include "objects3d/faces.h"

namespace retrace {

// Holds the shared object state and resets it with the face renderer's.
Objects3dState Objects3d;

void ResetObjects3dState() {
  // Also restores kBarVertices over vertices a scene wrote.
  Objects3d = Objects3dState{};
  FaceRenderer = FaceRendererState{};
}

}  // namespace retrace
