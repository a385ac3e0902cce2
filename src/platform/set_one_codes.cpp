// SPDX-License-Identifier: GPL-2.0-or-later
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
  // The key's name in the web's KeyboardEvent.code, which names physical keys after these usages.
  const char* name;
  SetOneCode set_one;
};

constexpr SetOneCode Plain(std::uint8_t code) { return {code, false}; }
constexpr SetOneCode Extended(std::uint8_t code) { return {code, true}; }

constexpr Key kKeys[] = {
    // Letters, A to Z.
    {0x04, "KeyA", Plain(0x1E)}, {0x05, "KeyB", Plain(0x30)}, {0x06, "KeyC", Plain(0x2E)},
    {0x07, "KeyD", Plain(0x20)}, {0x08, "KeyE", Plain(0x12)}, {0x09, "KeyF", Plain(0x21)},
    {0x0A, "KeyG", Plain(0x22)}, {0x0B, "KeyH", Plain(0x23)}, {0x0C, "KeyI", Plain(0x17)},
    {0x0D, "KeyJ", Plain(0x24)}, {0x0E, "KeyK", Plain(0x25)}, {0x0F, "KeyL", Plain(0x26)},
    {0x10, "KeyM", Plain(0x32)}, {0x11, "KeyN", Plain(0x31)}, {0x12, "KeyO", Plain(0x18)},
    {0x13, "KeyP", Plain(0x19)}, {0x14, "KeyQ", Plain(0x10)}, {0x15, "KeyR", Plain(0x13)},
    {0x16, "KeyS", Plain(0x1F)}, {0x17, "KeyT", Plain(0x14)}, {0x18, "KeyU", Plain(0x16)},
    {0x19, "KeyV", Plain(0x2F)}, {0x1A, "KeyW", Plain(0x11)}, {0x1B, "KeyX", Plain(0x2D)},
    {0x1C, "KeyY", Plain(0x15)}, {0x1D, "KeyZ", Plain(0x2C)},
    // Digits 1 to 9, then 0.
    {0x1E, "Digit1", Plain(0x02)}, {0x1F, "Digit2", Plain(0x03)}, {0x20, "Digit3", Plain(0x04)},
    {0x21, "Digit4", Plain(0x05)}, {0x22, "Digit5", Plain(0x06)}, {0x23, "Digit6", Plain(0x07)},
    {0x24, "Digit7", Plain(0x08)}, {0x25, "Digit8", Plain(0x09)}, {0x26, "Digit9", Plain(0x0A)},
    {0x27, "Digit0", Plain(0x0B)},
    {0x28, "Enter", Plain(0x1C)},
    {0x29, "Escape", Plain(0x01)},
    {0x2A, "Backspace", Plain(0x0E)},
    {0x2B, "Tab", Plain(0x0F)},
    {0x2C, "Space", Plain(0x39)},
    {0x2D, "Minus", Plain(0x0C)},         // - _
    {0x2E, "Equal", Plain(0x0D)},         // = +
    {0x2F, "BracketLeft", Plain(0x1A)},   // [ {
    {0x30, "BracketRight", Plain(0x1B)},  // ] }
    {0x31, "Backslash", Plain(0x2B)},
    // The key beside Enter on ISO keyboards: the same position. Browsers report it as Backslash.
    {0x32, nullptr, Plain(0x2B)},
    {0x33, "Semicolon", Plain(0x27)},  // ; :
    {0x34, "Quote", Plain(0x28)},      // ' "
    {0x35, "Backquote", Plain(0x29)},  // ` ~
    {0x36, "Comma", Plain(0x33)},      // , <
    {0x37, "Period", Plain(0x34)},     // . >
    {0x38, "Slash", Plain(0x35)},      // / ?
    {0x39, "CapsLock", Plain(0x3A)},
    // F1 to F10 run on; F11 and F12 came later and sit elsewhere.
    {0x3A, "F1", Plain(0x3B)}, {0x3B, "F2", Plain(0x3C)}, {0x3C, "F3", Plain(0x3D)}, {0x3D, "F4", Plain(0x3E)},
    {0x3E, "F5", Plain(0x3F)}, {0x3F, "F6", Plain(0x40)}, {0x40, "F7", Plain(0x41)}, {0x41, "F8", Plain(0x42)},
    {0x42, "F9", Plain(0x43)}, {0x43, "F10", Plain(0x44)}, {0x44, "F11", Plain(0x57)}, {0x45, "F12", Plain(0x58)},
    {0x46, "PrintScreen", Extended(0x37)},
    {0x47, "ScrollLock", Plain(0x46)},
    {0x48, "Pause", {}},  // a sequence of its own (AppendSetOneBytes)
    {0x49, "Insert", Extended(0x52)},
    {0x4A, "Home", Extended(0x47)},
    {0x4B, "PageUp", Extended(0x49)},
    {0x4C, "Delete", Extended(0x53)},
    {0x4D, "End", Extended(0x4F)},
    {0x4E, "PageDown", Extended(0x51)},
    {0x4F, "ArrowRight", Extended(0x4D)},
    {0x50, "ArrowLeft", Extended(0x4B)},
    {0x51, "ArrowDown", Extended(0x50)},
    {0x52, "ArrowUp", Extended(0x48)},
    {0x53, "NumLock", Plain(0x45)},
    {0x54, "NumpadDivide", Extended(0x35)},
    {0x55, "NumpadMultiply", Plain(0x37)},
    {0x56, "NumpadSubtract", Plain(0x4A)},
    {0x57, "NumpadAdd", Plain(0x4E)},
    {0x58, "NumpadEnter", Extended(0x1C)},
    // Keypad 1 to 9, 0 and the point: the codes of the cursor keys they share, without E0.
    {0x59, "Numpad1", Plain(0x4F)}, {0x5A, "Numpad2", Plain(0x50)}, {0x5B, "Numpad3", Plain(0x51)},
    {0x5C, "Numpad4", Plain(0x4B)}, {0x5D, "Numpad5", Plain(0x4C)}, {0x5E, "Numpad6", Plain(0x4D)},
    {0x5F, "Numpad7", Plain(0x47)}, {0x60, "Numpad8", Plain(0x48)}, {0x61, "Numpad9", Plain(0x49)},
    {0x62, "Numpad0", Plain(0x52)}, {0x63, "NumpadDecimal", Plain(0x53)},
    {0x64, "IntlBackslash", Plain(0x56)},  // the extra key left of Z on ISO keyboards
    {0x65, "ContextMenu", Extended(0x5D)},
    {0xE0, "ControlLeft", Plain(0x1D)},
    {0xE1, "ShiftLeft", Plain(0x2A)},
    {0xE2, "AltLeft", Plain(0x38)},
    {0xE3, "MetaLeft", Extended(0x5B)},  // left Windows
    {0xE4, "ControlRight", Extended(0x1D)},
    {0xE5, "ShiftRight", Plain(0x36)},
    {0xE6, "AltRight", Extended(0x38)},   // AltGr
    {0xE7, "MetaRight", Extended(0x5C)},  // right Windows
};

constexpr std::uint16_t kPause = 0x48;
constexpr std::size_t kUsages = 0xE8;

constexpr std::array<SetOneCode, kUsages> kByUsage = [] {
  std::array<SetOneCode, kUsages> table{};
  for (const Key& key : kKeys) table[key.usage] = key.set_one;
  return table;
}();

}  // namespace

std::uint16_t UsbUsageOfKeyName(std::string_view name) {
  for (const Key& key : kKeys) {
    if (key.name != nullptr && name == key.name) return key.usage;
  }
  return 0;
}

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
