// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/scancodes.h"

#include "platform/set_one_codes.h"

namespace retrace {

// SDL numbers its scancodes by the USB HID keyboard usages, which is what the set-1 table is keyed on.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_Z == 0x1D && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_0 == 0x27);
static_assert(SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_F12 == 0x45);
static_assert(SDL_SCANCODE_PAUSE == 0x48 && SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_ENTER == 0x58);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_APPLICATION == 0x65);
static_assert(SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RCTRL == 0xE4 && SDL_SCANCODE_RGUI == 0xE7);

void AppendSetOneBytes(SDL_Scancode key, bool pressed, std::vector<std::uint8_t>& out) {
  AppendSetOneBytes(static_cast<std::uint16_t>(key), pressed, out);
}

}  // namespace retrace
