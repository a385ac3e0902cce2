// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard handler: what each set-1 scan code does to the input state.
#pragma once

#include <cstdint>

#include "control/input.h"

namespace retrace {

// Runs once for every byte the keyboard sends: a press, a release (bit 7) or a prefix byte.
void KeyboardHandler(std::uint8_t scan_code);

// The keys the handler knows, all in this one place.
inline constexpr std::uint8_t kScanEscape = 0x01;
inline constexpr std::uint8_t kScanF12Press = 0x58;
inline constexpr std::uint8_t kScanF12Release = 0xD8;

// The unlock sequence: the press codes of "open the door behind the curtain now", typed as one word
// (letters only, so any keyboard can type it), then the end marker.
inline constexpr std::uint8_t kHiddenCodeEnd = 0xDB;
inline constexpr int kHiddenCodeLength = 30;
inline constexpr std::uint8_t HiddenCode[kHiddenCodeLength + 1] = {
    0x18, 0x19, 0x12, 0x31,                    // o p e n
    0x14, 0x23, 0x12,                          // t h e
    0x20, 0x18, 0x18, 0x13,                    // d o o r
    0x30, 0x12, 0x23, 0x17, 0x31, 0x20,        // b e h i n d
    0x14, 0x23, 0x12,                          // t h e
    0x2E, 0x16, 0x13, 0x14, 0x1E, 0x17, 0x31,  // c u r t a i n
    0x31, 0x18, 0x11,                          // n o w
    kHiddenCodeEnd};

struct CounterKey {
  std::uint8_t press_code;
  std::int16_t amount;
};
// The digit keys of the top row: the same place on every keyboard and layout, laptops included,
// and no window system takes them for itself (as it may the function keys).
inline constexpr CounterKey kCounterKeys[3] = {
    {0x02, +1},  // 1
    {0x03, -1},  // 2
    {0x04, -3},  // 3
};
// Every other key press moves the counter far from the target. From 0 the target is seven presses
// of the adding key away; since 8 divides both this amount and 65,536 but not the target, no amount
// of other typing alone ever lands on it.
inline constexpr std::int16_t kCounterOtherKeys = -1000;

}  // namespace retrace
