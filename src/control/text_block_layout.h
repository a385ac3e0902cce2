// SPDX-License-Identifier: GPL-2.0-or-later
// Where the texts lie in the text block and how they are stored. Shared by the show and by the
// build tool that makes the block (tools/textblock), so the two can never disagree.
#pragma once

#include <cstdint>

namespace retrace {

// Sixteen slots of scene texts, each text ending with kTextEnd; the last slot is one byte short
// because greeting 1 follows at once.
inline constexpr int kTextSlotCount = 16;
inline constexpr int kTextSlotBytes = 154;
inline constexpr int kLastTextSlotBytes = 153;
inline constexpr std::uint8_t kTextEnd = 0xDB;

// The greetings, each ending with kGreetingEnd, the end mark of the text screen's print.
inline constexpr int kGreetingCount = 4;
inline constexpr int kGreetingOffsets[kGreetingCount] = {2463, 2485, 2507, 2563};
inline constexpr std::uint8_t kGreetingEnd = '$';

// 2,843 scrambled bytes, then the block's end mark, stored as it is.
inline constexpr int kTextBlockBytes = 2844;
inline constexpr int kTextBlockEndOffset = kTextBlockBytes - 1;
inline constexpr std::uint8_t kTextBlockEnd = '^';

inline constexpr int TextSlotOffset(int slot) { return kTextSlotBytes * slot; }
// Bytes of a greeting from its offset up to the next one (the last: up to the end mark), "$" included.
inline constexpr int GreetingRoom(int greeting) {
  return (greeting + 1 < kGreetingCount ? kGreetingOffsets[greeting + 1] : kTextBlockEndOffset) -
         kGreetingOffsets[greeting];
}

// A stored byte s stands for the plain byte NOT(s - K). With this K the one plain byte that would be
// stored as the end mark is '~', which no text needs.
inline constexpr std::uint8_t kTextScrambleKey = 0xDD;

constexpr std::uint8_t UnscrambleTextByte(std::uint8_t stored) {
  return static_cast<std::uint8_t>(~static_cast<std::uint8_t>(stored - kTextScrambleKey));
}
constexpr std::uint8_t ScrambleTextByte(std::uint8_t plain) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(~plain) + kTextScrambleKey);
}

static_assert(TextSlotOffset(kTextSlotCount - 1) + kLastTextSlotBytes == kGreetingOffsets[0]);
static_assert(GreetingRoom(0) == 22 && GreetingRoom(1) == 22 && GreetingRoom(2) == 56 && GreetingRoom(3) == 280);
static_assert(ScrambleTextByte('~') == kTextBlockEnd);

}  // namespace retrace
