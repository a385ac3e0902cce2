#include "platform/set_one_codes.h"

#include <array>

namespace retrace {

namespace {

struct SetOneCode {
  std::uint8_t code = 0;  // 0: no such key on the PC keyboard
  bool extended = false;
};

struct Key {
  std::uint16_t usage;
  SetOneCode set_one;
};

constexpr SetOneCode Plain(std::uint8_t code) { return {code, false}; }
constexpr SetOneCode Extended(std::uint8_t code) { return {code, true}; }

constexpr Key kKeys[] = {
    // Letters, A to Z.
    {0x04, Plain(0x1E)}, {0x05, Plain(0x30)}, {0x06, Plain(0x2E)}, {0x07, Plain(0x20)}, {0x08, Plain(0x12)},
    {0x09, Plain(0x21)}, {0x0A, Plain(0x22)}, {0x0B, Plain(0x23)}, {0x0C, Plain(0x17)}, {0x0D, Plain(0x24)},
    {0x0E, Plain(0x25)}, {0x0F, Plain(0x26)}, {0x10, Plain(0x32)}, {0x11, Plain(0x31)}, {0x12, Plain(0x18)},
    {0x13, Plain(0x19)}, {0x14, Plain(0x10)}, {0x15, Plain(0x13)}, {0x16, Plain(0x1F)}, {0x17, Plain(0x14)},
    {0x18, Plain(0x16)}, {0x19, Plain(0x2F)}, {0x1A, Plain(0x11)}, {0x1B, Plain(0x2D)}, {0x1C, Plain(0x15)},
    {0x1D, Plain(0x2C)},
    // Digits 1 to 9, then 0.
    {0x1E, Plain(0x02)}, {0x1F, Plain(0x03)}, {0x20, Plain(0x04)}, {0x21, Plain(0x05)}, {0x22, Plain(0x06)},
    {0x23, Plain(0x07)}, {0x24, Plain(0x08)}, {0x25, Plain(0x09)}, {0x26, Plain(0x0A)}, {0x27, Plain(0x0B)},
    {0x28, Plain(0x1C)},  // Enter
    {0x29, Plain(0x01)},  // Escape
    {0x2A, Plain(0x0E)},  // Backspace
    {0x2B, Plain(0x0F)},  // Tab
    {0x2C, Plain(0x39)},  // Space
    {0x2D, Plain(0x0C)},  // - _
    {0x2E, Plain(0x0D)},  // = +
    {0x2F, Plain(0x1A)},  // [ {
    {0x30, Plain(0x1B)},  // ] }
    {0x31, Plain(0x2B)},  // backslash
    {0x32, Plain(0x2B)},  // the key beside Enter on ISO keyboards: the same position
    {0x33, Plain(0x27)},  // ; :
    {0x34, Plain(0x28)},  // ' "
    {0x35, Plain(0x29)},  // ` ~
    {0x36, Plain(0x33)},  // , <
    {0x37, Plain(0x34)},  // . >
    {0x38, Plain(0x35)},  // / ?
    {0x39, Plain(0x3A)},  // Caps Lock
    // F1 to F10 run on; F11 and F12 came later and sit elsewhere.
    {0x3A, Plain(0x3B)}, {0x3B, Plain(0x3C)}, {0x3C, Plain(0x3D)}, {0x3D, Plain(0x3E)}, {0x3E, Plain(0x3F)},
    {0x3F, Plain(0x40)}, {0x40, Plain(0x41)}, {0x41, Plain(0x42)}, {0x42, Plain(0x43)}, {0x43, Plain(0x44)},
    {0x44, Plain(0x57)}, {0x45, Plain(0x58)},
    {0x46, Extended(0x37)},  // Print Screen
    {0x47, Plain(0x46)},     // Scroll Lock
    {0x49, Extended(0x52)},  // Insert
    {0x4A, Extended(0x47)},  // Home
    {0x4B, Extended(0x49)},  // Page Up
    {0x4C, Extended(0x53)},  // Delete
    {0x4D, Extended(0x4F)},  // End
    {0x4E, Extended(0x51)},  // Page Down
    {0x4F, Extended(0x4D)},  // Right
    {0x50, Extended(0x4B)},  // Left
    {0x51, Extended(0x50)},  // Down
    {0x52, Extended(0x48)},  // Up
    {0x53, Plain(0x45)},     // Num Lock
    {0x54, Extended(0x35)},  // keypad /
    {0x55, Plain(0x37)},     // keypad *
    {0x56, Plain(0x4A)},     // keypad -
    {0x57, Plain(0x4E)},     // keypad +
    {0x58, Extended(0x1C)},  // keypad Enter
    // Keypad 1 to 9, 0 and the point: the codes of the cursor keys they share, without E0.
    {0x59, Plain(0x4F)}, {0x5A, Plain(0x50)}, {0x5B, Plain(0x51)}, {0x5C, Plain(0x4B)}, {0x5D, Plain(0x4C)},
    {0x5E, Plain(0x4D)}, {0x5F, Plain(0x47)}, {0x60, Plain(0x48)}, {0x61, Plain(0x49)}, {0x62, Plain(0x52)},
    {0x63, Plain(0x53)},
    {0x64, Plain(0x56)},     // the extra key left of Z on ISO keyboards
    {0x65, Extended(0x5D)},  // Menu
    {0xE0, Plain(0x1D)},     // left Ctrl
    {0xE1, Plain(0x2A)},     // left Shift
    {0xE2, Plain(0x38)},     // left Alt
    {0xE3, Extended(0x5B)},  // left Windows
    {0xE4, Extended(0x1D)},  // right Ctrl
    {0xE5, Plain(0x36)},     // right Shift
    {0xE6, Extended(0x38)},  // right Alt (AltGr)
    {0xE7, Extended(0x5C)},  // right Windows
};

constexpr std::uint16_t kPause = 0x48;
constexpr std::size_t kUsages = 0xE8;

constexpr std::array<SetOneCode, kUsages> kByUsage = [] {
  std::array<SetOneCode, kUsages> table{};
  for (const Key& key : kKeys) table[key.usage] = key.set_one;
  return table;
}();

}  // namespace

void AppendSetOneBytes(std::uint16_t usb_usage, bool pressed, std::vector<std::uint8_t>& out) {
  if (usb_usage == kPause) {
    // Pause sends its whole make-and-break sequence on the press and nothing on release.
    if (pressed) out.insert(out.end(), {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    return;
  }
  if (usb_usage >= kUsages) return;
  const SetOneCode key = kByUsage[usb_usage];
  if (key.code == 0) return;
  if (key.extended) out.push_back(0xE0);
  out.push_back(pressed ? key.code : static_cast<std::uint8_t>(key.code | 0x80));
}

}  // namespace retrace
