// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/keyboard.h"

namespace retrace {

InputState Input;

void ResetInputState() { Input = InputState{}; }

void KeyboardHandler(std::uint8_t scan_code) {
  // F12 and ESC decide the key state on their own and take no further part.
  if (scan_code == kScanF12Press) {
    Input.KeyState = kKeySkip;
    return;
  }
  if (scan_code == kScanF12Release) {
    Input.KeyState = kKeyNothing;
    return;
  }
  if (scan_code == kScanEscape) {
    Input.KeyState = kKeyQuit;
    return;
  }

  // The hidden sequence is a subsequence of everything typed: a code that does not match is skipped.
  // Once all codes matched, the next code to arrive fires the unlock without being compared.
  const std::uint8_t expected = HiddenCode[Input.HiddenCodeIndex];
  if (expected == kHiddenCodeEnd) {
    Input.HiddenCodeIndex = 0;
    Input.HiddenPartFlag = 1;
    Input.KeyState = kKeyQuit;
  } else if (scan_code == expected) {
    ++Input.HiddenCodeIndex;
  }

  for (const CounterKey& key : kCounterKeys) {
    if (scan_code == key.press_code) {
      Input.DebugCounter = static_cast<std::uint16_t>(Input.DebugCounter + key.amount);
      return;
    }
  }
  // Releases and prefix bytes leave the counter alone.
  if (scan_code < 0x80) Input.DebugCounter = static_cast<std::uint16_t>(Input.DebugCounter + kCounterOtherKeys);
}

}  // namespace retrace
