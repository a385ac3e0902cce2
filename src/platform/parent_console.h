// SPDX-License-Identifier: GPL-2.0-or-later
// Where a program's answers to --help and --version go when it was started from a console. A
// Windows program with a window (the GUI subsystem) is given no console, so what it prints goes
// nowhere unless its output was redirected; it then writes to the console it was started from,
// if there is one. On other hosts the standard streams are always the parent's, and this does
// nothing. The forms are in platform/posix/ and platform/windows/.
#pragma once

namespace retrace {

void ReachParentConsole();

}  // namespace retrace
