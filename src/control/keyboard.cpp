#include "control/input.h"

namespace retrace {

InputState Input;

void ResetInputState() { Input = InputState{}; }

// The unlock sequence: the set-1 press codes of "open the door behind the curtain now", typed as one
// word, then the end marker.
const std::uint8_t HiddenCode[kHiddenCodeLength + 1] = {
    0x18, 0x19, 0x12, 0x31, 0x14, 0x23, 0x12, 0x20, 0x18, 0x18, 0x13, 0x30, 0x12, 0x23, 0x17, 0x31, 0x20, 0x14, 0x23, 0x12, 0x2E, 0x16, 0x13, 0x14, 0x1E, 0x17, 0x31, 0x31, 0x18, 0x11,
    kHiddenCodeEnd};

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
