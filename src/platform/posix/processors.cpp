// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>

#include "platform/headless/frame_writer.h"

namespace retrace {

unsigned UsableProcessors() {
#if defined(__GLIBC__)
  // The processors this process may run on, which a `taskset` narrows, not all the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
#else
  return 1;
#endif
}

}  // namespace retrace
