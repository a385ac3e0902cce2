// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libretro/show_record.h"

#include <cstring>

namespace retrace {

namespace {

// "retrace state", then the layout's version. All numbers little-endian.
constexpr char kMagic[8] = {'R', 'T', 'R', 'C', 'S', 'T', 'A', 'T'};
// ReadState refuses every other number, so a change to the layout needs a new one here.
constexpr std::uint32_t kVersion = 1;
// Magic, version, year, month, day, pad buttons, refreshes, key count.
constexpr std::size_t kHeaderBytes = 8 + 4 + 2 + 1 + 1 + 1 + 4 + 4;
// Must equal what WriteState puts for each key: 4 bytes and 1 byte.
constexpr std::size_t kKeyBytes = 5;  // refresh, code

// Writes the lowest byte first and moves the caller's pointer on. The year 1999 (0x07CF) in 2
// bytes becomes CF 07; higher bits are dropped.
void Put(std::uint8_t*& at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reverse of Put, for at most 4 bytes.
std::uint32_t Take(const std::uint8_t*& at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{*at++} << (8 * i);
  return value;
}

}  // namespace

bool WriteState(const SavedState& state, std::uint8_t* out, std::size_t size) {
  const ShowRecord& show = state.show;
  // Checked before anything is written. (131072 - 25) / 5 leaves room for 26209 keys.
  if (size < kStateBytes || show.keys.size() > (kStateBytes - kHeaderBytes) / kKeyBytes) return false;
  // Clears the unused tail too, so equal states give equal bytes.
  std::memset(out, 0, kStateBytes);
  std::memcpy(out, kMagic, sizeof kMagic);
  std::uint8_t* at = out + sizeof kMagic;
  Put(at, kVersion, 4);
  Put(at, static_cast<std::uint32_t>(show.date.year), 2);
  Put(at, static_cast<std::uint32_t>(show.date.month), 1);
  Put(at, static_cast<std::uint32_t>(show.date.day), 1);
  Put(at, state.pad_buttons, 1);
  Put(at, show.refreshes, 4);
  Put(at, static_cast<std::uint32_t>(show.keys.size()), 4);
  for (const KeyAt& key : show.keys) {
    Put(at, key.refresh, 4);
    Put(at, key.code, 1);
  }
  return true;
}

std::optional<SavedState> ReadState(const std::uint8_t* in, std::size_t size) {
  if (size < kHeaderBytes || std::memcmp(in, kMagic, sizeof kMagic) != 0) return std::nullopt;
  const std::uint8_t* at = in + sizeof kMagic;
  // From here the reads must follow the order and widths of WriteState exactly.
  if (Take(at, 4) != kVersion) return std::nullopt;
  SavedState state;
  ShowRecord& show = state.show;
  show.date.year = static_cast<int>(Take(at, 2));
  show.date.month = static_cast<int>(Take(at, 1));
  show.date.day = static_cast<int>(Take(at, 1));
  state.pad_buttons = static_cast<std::uint8_t>(Take(at, 1));
  show.refreshes = Take(at, 4);
  const std::uint32_t count = Take(at, 4);
  if (show.date.month < 1 || show.date.month > 12 || show.date.day < 1 || show.date.day > 31) return std::nullopt;
  // Bounds the count before memory is allocated for it. Dividing avoids a product that could
  // overflow: 35 bytes hold (35 - 25) / 5 = 2 keys.
  if (count > (size - kHeaderBytes) / kKeyBytes) return std::nullopt;
  show.keys.resize(count);
  std::uint32_t previous = 1;
  for (KeyAt& key : show.keys) {
    key.refresh = Take(at, 4);
    key.code = static_cast<std::uint8_t>(Take(at, 1));
    // Keys reach the show from refresh 1 on, in order, and only in refreshes played.
    if (key.refresh < previous || key.refresh >= show.refreshes) return std::nullopt;
    // Several keys may share a refresh; only a step backwards is refused.
    previous = key.refresh;
  }
  return state;
}

}  // namespace retrace
