// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard handler: streams of set-1 bytes and the four words they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "platform/set_one_codes.h"

namespace retrace {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A set-1 release is the press code with this bit added: 0x2C when the key goes down, 0xAC when it
// comes up.
constexpr std::uint8_t kRelease = 0x80;
constexpr std::uint8_t kPrefix = 0xE0;
constexpr std::uint8_t kZ = 0x2C;  // a letter the sequence does not use
constexpr std::uint8_t kUp = 0x48;
// By the cases below, a press of the first adds 1 to DebugCounter, the second takes 1 away and the
// third takes 3: nine, one and one presses leave 9 - 1 - 3 = 5.
constexpr std::uint8_t kOne = 0x02, kTwo = 0x03, kThree = 0x04;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The first `count` keys of the sequence, each pressed and released, with `between` before each.
Bytes Sequence(int count, const Bytes& between = {}, bool release_last = true) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    // These go in ahead of the first key as well, so 30 keys with one foreign press before each
    // make 60 counted presses.
    out.insert(out.end(), between.begin(), between.end());
    out.push_back(HiddenCode[i]);
    // A full match unlocks only when one more code arrives. Without the last release the stream
    // ends at index 30 with the unlock still pending.
    if (i + 1 < count || release_last) out.push_back(static_cast<std::uint8_t>(HiddenCode[i] | kRelease));
  }
  return out;
}

// Wraps modulo 65,536 as the counter word does, so -60 * 1000 becomes 5,536 and -30 * 1000 becomes
// 35,536.
constexpr std::uint16_t Counter(int value) { return static_cast<std::uint16_t>(value); }

// Both states are filled by position, so the field order of InputState matters here. In KeyState 0
// is no request, 1 a skip and 2 a quit.
struct Case {
  std::string what;
  InputState before;
  Bytes stream;
  InputState after;  // KeyState, HiddenPartFlag, HiddenCodeIndex, DebugCounter
};

TEST(KeyboardHandler, TurnsStreamsIntoTheInputWords) {
  // A code that does not match leaves HiddenCodeIndex where it is, which is why other keys may
  // come between. In the second-match case F12 is pressed and released to bring KeyState back to
  // 0, so the final 2 can only come from the second unlock.
  const Case cases[] = {
      {"F12 held with auto-repeat", {}, Bytes(40, 0x58), {1, 0, 0, 0}},
      {"F12 held, then released", {}, Cat({Bytes(40, 0x58), {0xD8}}), {0, 0, 0, 0}},
      {"ESC, then F12 before anyone looked", {}, {0x01, 0x81, 0x58}, {1, 0, 0, 0}},
      {"F12 released clears a quit", {2, 0, 0, 0}, {0xD8}, {0, 0, 0, 0}},
      {"ESC leaves a pending skip as a quit", {1, 0, 0, 0}, {0x01}, {2, 0, 0, 0}},
      // The release of ESC is an ordinary code: compared, but a release never moves the counter.
      {"ESC pressed and released", {}, {0x01, 0x81}, {2, 0, 0, 0}},
      {"the sequence, other keys and releases between, unlocks on the code after its last key", {},
       Sequence(30, {kZ, kZ | kRelease, kUp | kRelease}), {2, 1, 0, Counter(-60 * 1000)}},
      {"the sequence typed without its last release is matched but not yet unlocked", {},
       Sequence(30, {}, false), {0, 0, 30, Counter(-30 * 1000)}},
      {"the last key held: its first repeat fires the unlock", {},
       Cat({Sequence(30, {}, false), {HiddenCode[29], HiddenCode[29]}}), {2, 1, 0, Counter(-32 * 1000)}},
      {"F12 and ESC presses never reach the sequence", {0, 0, 5, 0}, {0x58, 0xD8, 0x01}, {2, 0, 5, 0}},
      {"an E0 prefix is compared, never matches and leaves the counter alone", {0, 0, 4, 100}, {kPrefix},
       {0, 0, 4, 100}},
      {"the code after a prefix is an ordinary press and release", {0, 0, 4, 100},
       {kPrefix, kUp, kPrefix, kUp | kRelease}, {0, 0, 4, Counter(100 - 1000)}},
      {"an E0 prefix after the last matched key fires the unlock", {0, 0, 30, 100}, {kPrefix}, {2, 1, 0, 100}},
      {"a second match after an unlock", {},
       Cat({Sequence(30), {0x58, 0xD8}, Sequence(30)}), {2, 1, 0, Counter(-60 * 1000)}},
      {"the counter keys", {}, Cat({Repeat({kOne, kOne | kRelease}, 9), {kTwo, kThree}}), {0, 0, 0, 5}},
      {"the raster-time target is seven presses of the adding key from the start", {},
       Repeat({kOne, kOne | kRelease}, 7), {0, 0, 0, kRasterTimeTarget}},
      {"the counter wraps past 32,767", {0, 0, 0, 32767}, {kOne}, {0, 0, 0, 32768}},
      {"the counter wraps below 0", {0, 0, 0, 1}, {kThree}, {0, 0, 0, 65534}},
      {"another key press subtracts the large amount, wrapping", {0, 0, 0, 7}, {kZ}, {0, 0, 0, Counter(7 - 1000)}},
  };
  for (const Case& c : cases) {
    // Input is shared by all tests, so each case sets all of it rather than building on the case
    // before.
    Input = c.before;
    for (std::uint8_t code : c.stream) KeyboardHandler(code);
    EXPECT_EQ(Input.KeyState, c.after.KeyState) << c.what;
    EXPECT_EQ(Input.HiddenPartFlag, c.after.HiddenPartFlag) << c.what;
    EXPECT_EQ(Input.HiddenCodeIndex, c.after.HiddenCodeIndex) << c.what;
    EXPECT_EQ(Input.DebugCounter, c.after.DebugCounter) << c.what;
  }
  ResetInputState();
}

TEST(KeyboardHandler, NoAmountOfOtherTypingAloneReachesTheRasterTimeTarget) {
  ResetInputState();
  // Each press takes 1000 away modulo 65,536. Both numbers are multiples of 8, so from 0 the
  // counter stays on multiples of 8 and steps over the target, 7. The values repeat after 8,192
  // presses, well within this loop.
  for (int presses = 0; presses < 65536; ++presses) {
    ASSERT_NE(Input.DebugCounter, kRasterTimeTarget) << presses;
    KeyboardHandler(kZ);
  }
  ResetInputState();
}

// From the key caps to the unlock: typing the phrase on a keyboard, as the window passes it on.
TEST(HiddenCode, IsTheWordsOfAPhraseTypedOnAnyKeyboard) {
  const std::string phrase = "openthedoorbehindthecurtainnow";
  ASSERT_EQ(phrase.size(), static_cast<std::size_t>(kHiddenCodeLength));
  Bytes typed;
  for (char letter : phrase) {
    // USB usages follow the alphabet, so 'o' gives 0x04 + 14 = 0x12, while set-1 codes follow the
    // key positions; AppendSetOneBytes translates between them.
    const auto usage = static_cast<std::uint16_t>(0x04 + (letter - 'a'));  // USB usages of A..Z
    AppendSetOneBytes(usage, true, typed);
    AppendSetOneBytes(usage, false, typed);
  }
  Bytes presses;
  for (std::uint8_t code : typed) {
    // HiddenCode holds presses only, so codes with the release bit are dropped before comparing.
    if (code < kRelease) presses.push_back(code);
  }
  EXPECT_EQ(presses, Bytes(HiddenCode, HiddenCode + kHiddenCodeLength));
  EXPECT_EQ(HiddenCode[kHiddenCodeLength], kHiddenCodeEnd);
  // The handler takes these two presses before the comparison, so a sequence holding either could
  // not be completed.
  for (std::uint8_t code : presses) {
    EXPECT_NE(code, kScanEscape);
    EXPECT_NE(code, kScanF12Press);
  }
  ResetInputState();
  // The full stream is needed here, releases included: the release of the final letter is the code
  // that fires the unlock, which also sets the quit.
  for (std::uint8_t code : typed) KeyboardHandler(code);
  EXPECT_EQ(Input.HiddenPartFlag, 1);
  EXPECT_EQ(Input.KeyState, kKeyQuit);
  ResetInputState();
}

}  // namespace
}  // namespace retrace
