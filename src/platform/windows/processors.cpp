// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <bit>

#include "platform/headless/frame_writer.h"

namespace retrace {

// The processors of the process's affinity mask, which `start /affinity` narrows. (A process in
// more than one processor group sees only its own group's here, as a process does by default.)
unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int count = std::popcount(static_cast<std::uint64_t>(process));
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace retrace
