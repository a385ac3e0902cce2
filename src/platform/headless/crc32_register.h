// SPDX-License-Identifier: GPL-2.0-or-later
// zlib's CRC-32 (the PNG and gzip one) as its bare register, computed with carry-less multiplies
// where the processor has them: three to four times quicker than zlib's tables, which the refresh
// log spent most of its time in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace retrace {

// The CRC register after `bytes`, from `reg`. zlib's crc32(crc, bytes, n) is
// ~Crc32Register(~crc, bytes, n); from a register of 0 this is the CRC's linear part.
std::uint32_t Crc32Register(std::uint32_t reg, const std::uint8_t* bytes, std::size_t n);

}  // namespace retrace
