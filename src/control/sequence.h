// SPDX-License-Identifier: GPL-2.0-or-later
// The program's only control flow above the scenes.
#pragma once

namespace retrace {

// Start-up, the nine scenes in their fixed order, the hidden part if it was unlocked, and shutdown.
// Runs on the PC the caller attached to a backend; returns the process exit code (always 0).
int RunShow();

}  // namespace retrace
