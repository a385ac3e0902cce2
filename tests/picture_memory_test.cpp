// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/picture_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "control/show_state.h"

namespace retrace {
namespace {

// Checks that ResetShowState rewrites the whole of TitleMemory: filling it with 0xA5 first means a
// byte the reset skipped would fail either the picture comparison or the test for zeros after it.
TEST(PictureMemory, AFreshShowPutsBackTheTitlePictureOverWhateverAnEarlierShowLeft) {
  TitleMemory.fill(0xA5);
  ResetShowState();
  EXPECT_EQ(std::memcmp(TitleMemory.data(), assets::TitlePicture, kFrameBytes), 0);
  EXPECT_TRUE(std::all_of(TitleMemory.begin() + kFrameBytes, TitleMemory.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace retrace
