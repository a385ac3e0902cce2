// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/crc32_register.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace retrace {

namespace {

std::uint32_t TableRegister(std::uint32_t reg, const std::uint8_t* bytes, std::size_t n) {
  return ~static_cast<std::uint32_t>(crc32_z(~reg, bytes, n));
}

#if defined(__x86_64__)

// Folding by carry-less multiplication (Intel's "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ", the bit-reflected form). The constants are x^n mod P, reflected and shifted
// left by one, for n = 4*128+32, 4*128-32 (folding 64 bytes at a time), 128+32, 128-32 (16 bytes),
// 64; then P and floor(x^64 / P) reflected, for the Barrett reduction to 32 bits.
alignas(16) constexpr std::uint64_t kFold64[2] = {0x154442bd4, 0x1c6e41596};
alignas(16) constexpr std::uint64_t kFold16[2] = {0x1751997d0, 0x0ccaa009e};
alignas(16) constexpr std::uint64_t kFold8[2] = {0x163cd6124, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x1db710641, 0x1f7011641};

#define RETRACE_CLMUL __attribute__((target("pclmul,sse4.1")))

RETRACE_CLMUL inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x moved on by the distance k stands for, added to what is there.
RETRACE_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// `n` at least 64 and a multiple of 16.
RETRACE_CLMUL std::uint32_t FoldedRegister(std::uint32_t reg, const std::uint8_t* bytes, std::size_t n) {
  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load(bytes + 16);
  __m128i x3 = Load(bytes + 32);
  __m128i x4 = Load(bytes + 48);
  bytes += 64;
  n -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  for (; n >= 64; bytes += 64, n -= 64) {
    x1 = Fold(x1, k, Load(bytes));
    x2 = Fold(x2, k, Load(bytes + 16));
    x3 = Fold(x3, k, Load(bytes + 32));
    x4 = Fold(x4, k, Load(bytes + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; n >= 16; bytes += 16, n -= 16) x1 = Fold(x1, k, Load(bytes));
  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold8));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00));
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

}  // namespace

std::uint32_t Crc32Register(std::uint32_t reg, const std::uint8_t* bytes, std::size_t n) {
#if defined(__x86_64__)
  if (n >= 64 && HasCarrylessMultiply()) {
    const std::size_t folded = n & ~std::size_t{15};
    reg = FoldedRegister(reg, bytes, folded);
    bytes += folded;
    n -= folded;
  }
#endif
  return n == 0 ? reg : TableRegister(reg, bytes, n);
}

}  // namespace retrace
