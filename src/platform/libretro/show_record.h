// SPDX-License-Identifier: GPL-2.0-or-later
// What a saved state of the core holds. The show is deterministic from the day it sees and the keys
// it is given, so a state is that record and the number of refreshes played: loading it plays the
// show again, unseen, up to that refresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc.h"

namespace retrace {

// A set-1 byte handed to the show's keyboard handler when `refresh` began.
struct KeyAt {
  std::uint32_t refresh = 0;
  std::uint8_t code = 0;
  bool operator==(const KeyAt&) const = default;
};

struct ShowRecord {
  CalendarDate date;
  // Refreshes 0 .. refreshes - 1 have been played.
  std::uint32_t refreshes = 0;
  // In the order they were handed over.
  std::vector<KeyAt> keys;
};

struct SavedState {
  ShowRecord show;
  // The pad's buttons held when the state was saved (the entry points' bits), so that a press or
  // release after a load is one against what the restored show has seen.
  std::uint8_t pad_buttons = 0;
};

// Every state takes this many bytes, whatever it holds (frontends size their buffers once): room
// for 26,000 key bytes, hours of typing.
inline constexpr std::size_t kStateBytes = 128 * 1024;

// Writes `state` into `out` (kStateBytes, the rest zero); false when its keys do not fit.
bool WriteState(const SavedState& state, std::uint8_t* out, std::size_t size);
// A state WriteState wrote; nothing for bytes that are not one (another core's, a damaged file).
std::optional<SavedState> ReadState(const std::uint8_t* in, std::size_t size);

}  // namespace retrace
