// SDL key events as the bytes a PC keyboard sends in scan code set 1.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace retrace {

// Appends the set-1 bytes of one key event: the press code (sent again for each auto-repeat), or the
// release code with bit 7 set, each preceded by E0 for the extended keys. Keys the PC keyboard does
// not have add nothing.
void AppendSetOneBytes(SDL_Scancode key, bool pressed, std::vector<std::uint8_t>& out);

}  // namespace retrace
