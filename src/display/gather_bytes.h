// Bytes picked out of a row by a table of offsets: the stretched texture spans and the hills' bars.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace retrace {

// out[i] = source[offsets[i]] | bits, for i = 0..count-1; `out` must not overlap what is read. Eight bytes are put together in a word and
// stored at once: with a store per byte the loop is bound by its stores and runs up to twice as slow
// depending on where the linker happens to place it.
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

}  // namespace retrace
