// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "assets/assets.h"
#include "display/display.h"
#include "platform/pc.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

// Fills row r of the frame buffer with the value r + 1, and video memory with 0xEE, so that every
// screen row tells which frame row (if any) it shows.
void PrepareRows() {
  // Starting at 1 gives the rows the values 1 to 200, so none can be mistaken for the 0xEE (238)
  // that marks untouched video memory.
  for (int r = 0; r < 200; ++r) std::memset(&Display.FrameBuffer[r * 320], r + 1, 320);
  std::memset(ThePc().VideoMemoryForWrite(), 0xEE, kFrameBytes);
}

// PrepareRows makes each row uniform, so one column is enough to identify it.
int ScreenRowValue(int row) { return ThePc().video()[row * 320 + 17]; }

TEST(PresentFrame, OffsetShowsTheFrameLowerAndKeepsTheRowsAbove) {
  testing::RunRoutineHeadless([] {
    PrepareRows();
    // 173 * 320 = 55360, so frame rows 0 to 26 land on screen rows 173 to 199 and the rest of the
    // frame is not shown.
    Display.DisplayOffset = 55360;  // 173 rows
    PresentFrame();
    for (int row = 0; row < 173; ++row) ASSERT_EQ(ScreenRowValue(row), 0xEE) << row;
    for (int row = 173; row < 200; ++row) ASSERT_EQ(ScreenRowValue(row), row - 173 + 1) << row;
  });
}

TEST(PresentFrame, TrimLeavesTheBottomOfTheScreenAlone) {
  testing::RunRoutineHeadless([] {
    PrepareRows();
    Display.DisplayOffset = 12800;
    // The offset is in bytes, 12800 / 320 = 40 rows, but the trim counts units of four bytes: 3200
    // * 4 = 12800, again 40 rows. That leaves 120 rows to copy.
    Display.PresentTrim = 3200;
    PresentFrame();
    for (int row = 0; row < 40; ++row) ASSERT_EQ(ScreenRowValue(row), 0xEE) << row;
    for (int row = 40; row < 160; ++row) ASSERT_EQ(ScreenRowValue(row), row - 40 + 1) << row;
    for (int row = 160; row < 200; ++row) ASSERT_EQ(ScreenRowValue(row), 0xEE) << row;
  });
}

TEST(PresentFrame, AnOffsetAndTrimPastTheEndNeverCopyOutsideVideoMemory) {
  testing::RunRoutineHeadless([] {
    PrepareRows();
    Display.DisplayOffset = 63680;  // last row
    Display.PresentTrim = 0;
    PresentFrame();
    EXPECT_EQ(ScreenRowValue(199), 1);
    Display.DisplayOffset = 0;
    // 17000 * 4 = 68000 bytes exceeds the 64000 of the screen, so the length left to copy would be
    // negative. Nothing may be copied then.
    Display.PresentTrim = 17000;  // more than the whole screen
    PresentFrame();
    EXPECT_EQ(ScreenRowValue(0), 0xEE);
  });
}

TEST(SlideStep, BringsTheOffsetToZeroInWholeRowsAndStaysThere) {
  // Each step takes off one row of 320 bytes, so 55360 needs exactly 173 steps.
  Display.DisplayOffset = 55360;
  for (int i = 0; i < 173; ++i) SlideStep();
  EXPECT_EQ(Display.DisplayOffset, 0);
  SlideStep();
  EXPECT_EQ(Display.DisplayOffset, 0);
}

TEST(DrawCornerLogo, CopiesTheWholeRectangleIncludingColourZero) {
  Display.FrameBuffer.fill(0x55);
  DrawCornerLogo();
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const bool inside = row >= 179 && row <= 195 && column >= 244 && column <= 315;
      // The logo is 72 by 17 pixels and starts at column 247 of the sheet's top row. The 0x55
      // background would show through if pixels of colour 0 were skipped.
      const std::uint8_t expected =
          inside ? assets::SpriteSheet[(row - 179) * 320 + column - 244 + 247] : std::uint8_t{0x55};
      ASSERT_EQ(Display.FrameBuffer[row * 320 + column], expected) << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace retrace
