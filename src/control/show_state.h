// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace retrace {

// Puts every piece of show state back to its built-in starting values, as at program start.
void ResetShowState();

}  // namespace retrace
