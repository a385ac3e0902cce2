// SPDX-License-Identifier: GPL-2.0-or-later
// Rows of an 8-bit picture worked a word at a time: bytes picked out by a table of offsets (the
// stretched texture spans, the hills' bars) and pictures drawn over others with colour 0 see-through.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace retrace {

// out[i] = source[offsets[i]] | bits, for i = 0..count-1; `out` must not overlap what is read.
// Eight bytes are put together in a word and stored at once: stored a byte at a time, the same loop
// ran up to twice as slow, by where the linker happened to place it.
inline void GatherBytes(std::uint8_t* out, const std::uint8_t* source, const std::uint16_t* offsets, int count,
                        std::uint8_t bits) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t word_bits = 0x0101010101010101u * bits;
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word = word_bits;
      for (int b = 0; b < 8; ++b) word |= std::uint64_t{source[offsets[i + b]]} << (8 * b);
      std::memcpy(out + i, &word, sizeof word);
    }
  }
  for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(source[offsets[i]] | bits);
}

// One word of CopyOpaqueBytes: the top bit of each byte of `opaque` is set where that byte of `over`
// is not 0, and no carry crosses a byte.
template <typename Word>
void CopyOpaqueWord(std::uint8_t* out, const std::uint8_t* source) {
  constexpr auto kLow7 = static_cast<Word>(0x7F7F7F7F7F7F7F7Fu);
  Word over;
  Word under;
  std::memcpy(&over, source, sizeof over);
  std::memcpy(&under, out, sizeof under);
  const Word opaque = (((over & kLow7) + kLow7) | over) & static_cast<Word>(~kLow7);
  const auto mask = static_cast<Word>((opaque >> 7) * 0xFF);
  under = static_cast<Word>((under & ~mask) | over);
  std::memcpy(out, &under, sizeof under);
}

// out[i] = source[i] wherever source[i] is not 0, for i = 0..count-1; `out` must not overlap
// `source`. A word at a time, without a branch: the pixels of a picture follow no pattern a branch
// predictor could learn. (The words do not overlap: a load over part of a word just stored waits
// for the store.)
inline void CopyOpaqueBytes(std::uint8_t* out, const std::uint8_t* source, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) CopyOpaqueWord<std::uint64_t>(out + i, source + i);
  if (i + 4 <= count) {
    CopyOpaqueWord<std::uint32_t>(out + i, source + i);
    i += 4;
  }
  for (; i < count; ++i) {
    if (source[i] != 0) out[i] = source[i];
  }
}

}  // namespace retrace
