// SPDX-License-Identifier: GPL-2.0-or-later
// Window key events as the bytes a PC keyboard sends, keys named by their USB HID usages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/set_one_codes.h"

namespace retrace {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each usage is sent through AppendSetOneBytes once as a press and once as a release, and the
// whole byte strings are compared, so a missing prefix or a stray extra byte fails. A release
// repeats the press with bit 7 set in the key's own byte: A gives 0x1E, then 0x1E + 0x80 = 0x9E.
// An E0 prefix stays as it is, so right Ctrl goes from E0 1D to E0 9D.
TEST(SetOneCodes, SendsPressesReleasesAndPrefixesAsThePcKeyboardDoes) {
  struct Case {
    std::string key;
    std::uint16_t usage;
    Bytes press;
    Bytes release;
  };
  // Pairs such as Up and keypad 8 share a code and differ only in the prefix. Pause sends its
  // release bytes within the press, so letting it go must add nothing. Usages without a key, even
  // one far past the table such as 0x1234, must leave the output empty.
  const Case cases[] = {
      {"A", 0x04, {0x1E}, {0x9E}},
      {"Z", 0x1D, {0x2C}, {0xAC}},
      {"1", 0x1E, {0x02}, {0x82}},
      {"0", 0x27, {0x0B}, {0x8B}},
      {"Escape", 0x29, {0x01}, {0x81}},
      {"F1", 0x3A, {0x3B}, {0xBB}},
      {"F10", 0x43, {0x44}, {0xC4}},
      {"F11", 0x44, {0x57}, {0xD7}},
      {"F12", 0x45, {0x58}, {0xD8}},
      {"Enter", 0x28, {0x1C}, {0x9C}},
      {"keypad Enter", 0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"left Ctrl", 0xE0, {0x1D}, {0x9D}},
      {"right Ctrl", 0xE4, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"left Alt", 0xE2, {0x38}, {0xB8}},
      {"right Alt", 0xE6, {0xE0, 0x38}, {0xE0, 0xB8}},
      {"Up", 0x52, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"keypad 8, the same key without E0", 0x60, {0x48}, {0xC8}},
      {"Left", 0x50, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"Right", 0x4F, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"Down", 0x51, {0xE0, 0x50}, {0xE0, 0xD0}},
      {"Insert", 0x49, {0xE0, 0x52}, {0xE0, 0xD2}},
      {"Delete", 0x4C, {0xE0, 0x53}, {0xE0, 0xD3}},
      {"Home", 0x4A, {0xE0, 0x47}, {0xE0, 0xC7}},
      {"End", 0x4D, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {"Page Up", 0x4B, {0xE0, 0x49}, {0xE0, 0xC9}},
      {"Page Down", 0x4E, {0xE0, 0x51}, {0xE0, 0xD1}},
      {"keypad /", 0x54, {0xE0, 0x35}, {0xE0, 0xB5}},
      {"Pause: all on the press", 0x48, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"a key the PC keyboard lacks (F13)", 0x68, {}, {}},
      {"no key", 0x00, {}, {}},
      {"beyond the table", 0x1234, {}, {}},
  };
  for (const Case& c : cases) {
    // Fresh vectors for each case, since the function adds to what it is given.
    Bytes press, release;
    AppendSetOneBytes(c.usage, true, press);
    AppendSetOneBytes(c.usage, false, release);
    EXPECT_EQ(press, c.press) << c.key;
    EXPECT_EQ(release, c.release) << c.key;
  }
}

// A browser names physical keys in KeyboardEvent.code; each name leads to the same bytes the window
// sends for that key, through the one table.
TEST(SetOneCodes, BrowserKeyNamesSendTheWindowsBytes) {
  struct Case {
    const char* name;
    Bytes press;
    Bytes release;
  };
  // Names must match exactly, in case and in full: "keya" and the bare "Key" give no bytes,
  // although "KeyA" does.
  const Case cases[] = {
      {"KeyA", {0x1E}, {0x9E}},
      {"KeyZ", {0x2C}, {0xAC}},
      {"Digit1", {0x02}, {0x82}},
      {"Digit0", {0x0B}, {0x8B}},
      {"Escape", {0x01}, {0x81}},
      {"F12", {0x58}, {0xD8}},
      {"Enter", {0x1C}, {0x9C}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"Numpad8", {0x48}, {0xC8}},
      {"Backslash", {0x2B}, {0xAB}},
      {"IntlBackslash", {0x56}, {0xD6}},
      {"AltLeft", {0x38}, {0xB8}},
      {"AltRight", {0xE0, 0x38}, {0xE0, 0xB8}},
      {"MetaLeft", {0xE0, 0x5B}, {0xE0, 0xDB}},
      {"ContextMenu", {0xE0, 0x5D}, {0xE0, 0xDD}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys the PC keyboard lacks, names no browser sends, and names in the wrong case.
      {"F13", {}, {}},
      {"AudioVolumeUp", {}, {}},
      {"", {}, {}},
      {"keya", {}, {}},
      {"Key", {}, {}},
  };
  for (const Case& c : cases) {
    Bytes press, release;
    // The name is first turned into a usage and that into bytes, so an unknown name has to come
    // out as a usage that sends nothing, on press and release alike.
    AppendSetOneBytes(UsbUsageOfKeyName(c.name), true, press);
    AppendSetOneBytes(UsbUsageOfKeyName(c.name), false, release);
    EXPECT_EQ(press, c.press) << c.name;
    EXPECT_EQ(release, c.release) << c.name;
  }
}

}  // namespace
}  // namespace retrace
