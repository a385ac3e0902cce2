// The input state the keyboard handler keeps for the show.
#pragma once

#include <cstdint>

namespace retrace {

struct InputState {
  // 0 nothing, 1 skip (F12 held), 2 quit.
  std::uint16_t KeyState = 0;
  // Set once the hidden sequence was typed; never cleared.
  std::uint16_t HiddenPartFlag = 0;
  // Position in HiddenCode of the next expected code.
  std::uint16_t HiddenCodeIndex = 0;
  // Switches the raster-time display while it equals kRasterTimeTarget; wraps modulo 65,536.
  std::uint16_t DebugCounter = 0;
};

extern InputState Input;

void ResetInputState();

inline constexpr std::uint16_t kKeyNothing = 0;
inline constexpr std::uint16_t kKeySkip = 1;
inline constexpr std::uint16_t kKeyQuit = 2;

// Runs once for every byte the keyboard sends: a press, a release (bit 7) or a prefix byte.
void KeyboardHandler(std::uint8_t scan_code);

// The keys the handler knows, in one table.
inline constexpr std::uint8_t kScanEscape = 0x01;
inline constexpr std::uint8_t kScanF12Press = 0x58;
inline constexpr std::uint8_t kScanF12Release = 0xD8;
inline constexpr std::uint8_t kHiddenCodeEnd = 0xDB;
inline constexpr int kHiddenCodeLength = 30;
extern const std::uint8_t HiddenCode[kHiddenCodeLength + 1];

struct CounterKey {
  std::uint8_t press_code;
  std::int16_t amount;
};
inline constexpr CounterKey kCounterKeys[3] = {
    {0x43, +1},  // F9
    {0x44, -1},  // F10
    {0x57, -3},  // F11
};
// Every other key press moves the counter far away from the target.
inline constexpr std::int16_t kCounterOtherKeys = -1000;
inline constexpr std::uint16_t kRasterTimeTarget = 7;

}  // namespace retrace
