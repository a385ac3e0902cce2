// SPDX-License-Identifier: GPL-2.0-or-later
// The keys a libretro frontend reports, as the PC keyboard's keys.
#pragma once

#include <cstdint>

namespace retrace {

// The USB HID keyboard usage (platform/set_one_codes.h) of the key a frontend names `retro_key`
// (a RETROK_ value), or 0 where the PC keyboard has no such key. Frontends name keys by what they
// type on the player's layout; a character typed with Shift is named for the key that carries it on
// the US layout, whose set-1 codes the show knows.
std::uint16_t UsbUsageOfRetroKey(unsigned retro_key);

}  // namespace retrace
