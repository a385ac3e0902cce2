// SPDX-License-Identifier: GPL-2.0-or-later
// SDL key events as the bytes a PC keyboard sends in scan code set 1.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace retrace {

// The bytes of one key event (see platform/set_one_codes.h); auto-repeated presses are presses.
void AppendSetOneBytes(SDL_Scancode key, bool pressed, std::vector<std::uint8_t>& out);

}  // namespace retrace
