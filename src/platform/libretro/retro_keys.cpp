// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libretro/retro_keys.h"

#include <libretro.h>

#include <array>

namespace retrace {

namespace {

// Maps a frontend's key numbers to USB usages through a table indexed by the key number. The pairs
// in kKeys are unpacked into that table at compile time, together with the letters, which are
// computed. A lookup is then one bounds check and one read, with 0 standing for no key throughout.
struct RetroKey {
  unsigned retro_key;
  std::uint16_t usage;
};

// The order of the entries does not matter, but a retro_key should appear once, since a later
// entry would overwrite an earlier one. Usages may repeat: RETROK_QUOTE and RETROK_QUOTEDBL both
// give 0x34, because one physical key types both characters.
constexpr RetroKey kKeys[] = {
    {RETROK_BACKSPACE, 0x2A},
    {RETROK_TAB, 0x2B},
    {RETROK_RETURN, 0x28},
    {RETROK_PAUSE, 0x48},
    {RETROK_ESCAPE, 0x29},
    {RETROK_SPACE, 0x2C},
    // The digits' row, and what Shift types on it.
    {RETROK_1, 0x1E},
    {RETROK_2, 0x1F},
    {RETROK_3, 0x20},
    {RETROK_4, 0x21},
    {RETROK_5, 0x22},
    {RETROK_6, 0x23},
    {RETROK_7, 0x24},
    {RETROK_8, 0x25},
    {RETROK_9, 0x26},
    {RETROK_0, 0x27},
    {RETROK_EXCLAIM, 0x1E},
    {RETROK_AT, 0x1F},
    {RETROK_HASH, 0x20},
    {RETROK_DOLLAR, 0x21},
    {RETROK_CARET, 0x23},
    {RETROK_AMPERSAND, 0x24},
    {RETROK_ASTERISK, 0x25},
    {RETROK_LEFTPAREN, 0x26},
    {RETROK_RIGHTPAREN, 0x27},
    {RETROK_MINUS, 0x2D},
    {RETROK_UNDERSCORE, 0x2D},
    {RETROK_EQUALS, 0x2E},
    {RETROK_PLUS, 0x2E},
    {RETROK_LEFTBRACKET, 0x2F},
    {RETROK_LEFTBRACE, 0x2F},
    {RETROK_RIGHTBRACKET, 0x30},
    {RETROK_RIGHTBRACE, 0x30},
    {RETROK_BACKSLASH, 0x31},
    {RETROK_BAR, 0x31},
    {RETROK_SEMICOLON, 0x33},
    {RETROK_COLON, 0x33},
    {RETROK_QUOTE, 0x34},
    {RETROK_QUOTEDBL, 0x34},
    {RETROK_BACKQUOTE, 0x35},
    {RETROK_TILDE, 0x35},
    {RETROK_COMMA, 0x36},
    {RETROK_LESS, 0x36},
    {RETROK_PERIOD, 0x37},
    {RETROK_GREATER, 0x37},
    {RETROK_SLASH, 0x38},
    {RETROK_QUESTION, 0x38},
    {RETROK_CAPSLOCK, 0x39},
    {RETROK_F1, 0x3A},
    {RETROK_F2, 0x3B},
    {RETROK_F3, 0x3C},
    {RETROK_F4, 0x3D},
    {RETROK_F5, 0x3E},
    {RETROK_F6, 0x3F},
    {RETROK_F7, 0x40},
    {RETROK_F8, 0x41},
    {RETROK_F9, 0x42},
    {RETROK_F10, 0x43},
    {RETROK_F11, 0x44},
    {RETROK_F12, 0x45},
    {RETROK_PRINT, 0x46},
    {RETROK_SYSREQ, 0x46},
    {RETROK_SCROLLOCK, 0x47},
    {RETROK_BREAK, 0x48},
    {RETROK_INSERT, 0x49},
    {RETROK_HOME, 0x4A},
    {RETROK_PAGEUP, 0x4B},
    {RETROK_DELETE, 0x4C},
    {RETROK_END, 0x4D},
    {RETROK_PAGEDOWN, 0x4E},
    {RETROK_RIGHT, 0x4F},
    {RETROK_LEFT, 0x50},
    {RETROK_DOWN, 0x51},
    {RETROK_UP, 0x52},
    {RETROK_NUMLOCK, 0x53},
    {RETROK_KP_DIVIDE, 0x54},
    {RETROK_KP_MULTIPLY, 0x55},
    {RETROK_KP_MINUS, 0x56},
    {RETROK_KP_PLUS, 0x57},
    {RETROK_KP_ENTER, 0x58},
    {RETROK_KP1, 0x59},
    {RETROK_KP2, 0x5A},
    {RETROK_KP3, 0x5B},
    {RETROK_KP4, 0x5C},
    {RETROK_KP5, 0x5D},
    {RETROK_KP6, 0x5E},
    {RETROK_KP7, 0x5F},
    {RETROK_KP8, 0x60},
    {RETROK_KP9, 0x61},
    {RETROK_KP0, 0x62},
    {RETROK_KP_PERIOD, 0x63},
    {RETROK_OEM_102, 0x64},  // the extra key left of Z on ISO keyboards
    {RETROK_MENU, 0x65},
    {RETROK_COMPOSE, 0x65},
    {RETROK_LCTRL, 0xE0},
    {RETROK_LSHIFT, 0xE1},
    {RETROK_LALT, 0xE2},
    {RETROK_LSUPER, 0xE3},
    {RETROK_RCTRL, 0xE4},
    {RETROK_RSHIFT, 0xE5},
    {RETROK_RALT, 0xE6},
    {RETROK_MODE, 0xE6},
    {RETROK_RSUPER, 0xE7},
};

// Evaluated by the compiler, so an entry in kKeys at or beyond RETROK_LAST fails the build instead
// of writing outside the table.
constexpr std::array<std::uint16_t, RETROK_LAST> kByRetroKey = [] {
  // Starts as zeros, so key numbers that nothing below fills in report no key.
  std::array<std::uint16_t, RETROK_LAST> table{};
  // Letters: a to z are consecutive both ways.
  for (unsigned letter = 0; letter < 26; ++letter) table[RETROK_a + letter] = static_cast<std::uint16_t>(0x04 + letter);
  // RETROK_c, for instance, was filled by the loop above as 0x04 + 2 = 0x06; the remaining keys
  // have no such regular order and come from the list.
  for (const RetroKey& key : kKeys) table[key.retro_key] = key.usage;
  return table;
}();

}  // namespace

std::uint16_t UsbUsageOfRetroKey(unsigned retro_key) {
  // The number comes from the frontend, so one past the table's end gives 0 instead of an outside
  // read.
  return retro_key < kByRetroKey.size() ? kByRetroKey[retro_key] : 0;
}

}  // namespace retrace
