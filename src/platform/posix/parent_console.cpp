// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/parent_console.h"

namespace retrace {

// The standard streams are the parent's already.
void ReachParentConsole() {}

}  // namespace retrace
