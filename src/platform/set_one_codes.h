// SPDX-License-Identifier: GPL-2.0-or-later
// Key events as the bytes a PC keyboard sends in scan code set 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace retrace {

// Keys are named by their USB HID keyboard usage (usage page 7): the numbering of physical keys that
// window systems report (SDL's scancodes are these numbers), whatever the layout prints on them.
//
// Appends the set-1 bytes of one key event: the press code (a window system's auto-repeat sends it
// again), or the release code with bit 7 set, each preceded by E0 for the keys the 101-key keyboard
// added. Keys the PC keyboard does not have add nothing.
void AppendSetOneBytes(std::uint16_t usb_usage, bool pressed, std::vector<std::uint8_t>& out);

// The usage of the key a web browser names `name` in KeyboardEvent.code ("KeyA", "F12",
// "ArrowUp", ...); 0 for a name the PC keyboard has no key for.
std::uint16_t UsbUsageOfKeyName(std::string_view name);

}  // namespace retrace
