// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/byte_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace retrace {
namespace {

constexpr std::uint8_t kBehind = 0xA5;
// Every length up to three words and a bit, so that each mix of whole words, a half word and single
// bytes is met, at every start within a word.
constexpr int kLongest = 27;

TEST(ByteRows, GatherBytesTakesTheByteAtEachOffsetWithTheBitsAdded) {
  std::array<std::uint8_t, 512> source{};
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  std::array<std::uint16_t, kLongest> offsets{};
  for (int i = 0; i < kLongest; ++i) offsets[i] = static_cast<std::uint16_t>((i * 37 + i * i) % 512);
  for (int start = 0; start < 8; ++start) {
    for (int count = 0; count <= kLongest - start; ++count) {
      std::array<std::uint8_t, kLongest + 2> out{};
      out.fill(kBehind);
      GatherBytes(&out[1], source.data(), &offsets[start], count, 0x40);
      EXPECT_EQ(out[0], kBehind) << start << "/" << count;
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(out[1 + i], source[offsets[start + i]] | 0x40) << start << "/" << count << " byte " << i;
      }
      for (int i = count; i <= kLongest; ++i) ASSERT_EQ(out[1 + i], kBehind) << start << "/" << count;
    }
  }
}

TEST(ByteRows, CopyOpaqueBytesLeavesWhatIsBehindColourZero) {
  // Zeros alone, in runs and beside the bytes whose top or low bits could carry into a neighbour.
  std::array<std::uint8_t, kLongest> over{};
  const std::uint8_t pattern[] = {0, 1, 0x80, 0, 0, 0xFF, 0x7F, 0, 0x81, 0, 0, 0, 2, 0xFE};
  for (int i = 0; i < kLongest; ++i) over[i] = pattern[(i * 5) % sizeof pattern];
  for (int start = 0; start < 8; ++start) {
    for (int count = 0; count <= kLongest - start; ++count) {
      std::array<std::uint8_t, kLongest + 2> out{};
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(kBehind + i);
      CopyOpaqueBytes(&out[1], &over[start], count);
      EXPECT_EQ(out[0], kBehind) << start << "/" << count;
      for (int i = 0; i < count; ++i) {
        const std::uint8_t expected = over[start + i] != 0 ? over[start + i] : static_cast<std::uint8_t>(kBehind + 1 + i);
        ASSERT_EQ(out[1 + i], expected) << start << "/" << count << " byte " << i;
      }
      for (int i = count; i <= kLongest; ++i) {
        ASSERT_EQ(out[1 + i], static_cast<std::uint8_t>(kBehind + 1 + i)) << start << "/" << count;
      }
    }
  }
}

}  // namespace
}  // namespace retrace
