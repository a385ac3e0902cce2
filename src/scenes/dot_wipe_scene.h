// SPDX-License-Identifier: GPL-2.0-or-later
// The opening: a band of halftone dots, smallest on top, rises from the bottom edge and moves on out
// past the top, leaving the screen an even light grey. Thirty-two frames; no key shortens it.
#pragma once

namespace retrace::dot_wipe {

// The scene keeps nothing between its frames but the frame buffer itself, so it has no reset.
void DotWipeScene();

}  // namespace retrace::dot_wipe
