// SPDX-License-Identifier: GPL-2.0-or-later
// The core as the system loads a library: the one part of the tests' frontend that is the system's
// own (dlopen on POSIX, LoadLibrary on Windows, as RetroArch loads a core on each).
#pragma once

namespace retrace::testing {

// An entry point as the system hands it out, to be cast to its own type.
using CoreEntry = void (*)();

// Loads the core at `path` (UTF-8); throws with the system's reason when it cannot.
void* LoadCoreLibrary(const char* path);
// The core's entry point `name`, or nullptr when it has none.
CoreEntry FindCoreEntry(void* core, const char* name);
// Lets go of the core, as a frontend does that is done with it.
void UnloadCoreLibrary(void* core);

}  // namespace retrace::testing
