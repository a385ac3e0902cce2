// SPDX-License-Identifier: GPL-2.0-or-later
// How many refreshes a run of display operations takes, from the start of the program (which begins
// inside refresh 0, outside its retrace).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/palette.h"
#include "platform/pc.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

// Runs short sequences of display calls on the headless machine and checks the refresh counter
// they leave behind. Each case pairs a sequence with its expected count, and one parameterized
// test plays them all; a separate test reads the per-refresh log of a longer sequence instead of
// the counter.
struct RetraceCase {
  std::string name;
  std::function<void()> body;
  std::uint32_t refresh_after;  // the refresh in progress when the body returns
};

class RetraceModel : public ::testing::TestWithParam<RetraceCase> {};

TEST_P(RetraceModel, TakesTheStatedRefreshes) {
  std::uint32_t refresh = 0;
  // The counter is read inside the routine, right after the body, so nothing the run does
  // afterwards can add to it.
  testing::RunRoutineHeadless([&] {
    GetParam().body();
    refresh = ThePc().refresh();
  });
  EXPECT_EQ(refresh, GetParam().refresh_after);
}

// Red, green, blue for one entry; 63 is the top of the VGA DAC's six-bit range.
const std::uint8_t kOneEntry[3] = {63, 0, 0};

// What matters is whether a call leaves the current retrace open. A second WaitRetrace returns
// within the same one (1), while SetPalette uses it up, so the present after it waits for the next
// (2). Likewise WaitTwentyFrames counts an open retrace as its first (20 in all), but after a
// present it needs twenty more (21).
INSTANTIATE_TEST_SUITE_P(
    Sequences, RetraceModel,
    ::testing::Values(
        RetraceCase{"OnePresent", [] { PresentFrame(); }, 1},
        RetraceCase{"TwoPresentsNeverShareARefresh", [] { PresentFrame(); PresentFrame(); }, 2},
        RetraceCase{"WaitRetraceTwiceIsOneRetrace", [] { WaitRetrace(); WaitRetrace(); }, 1},
        RetraceCase{"WaitSetPalettePresentTakeTwo", [] { WaitRetrace(); SetPalette(); PresentFrame(); }, 2},
        RetraceCase{"OneEntryDacWriteKeepsTheRetrace",
                    [] { WaitRetrace(); ThePc().WriteDac(0, kOneEntry, 1); PresentFrame(); }, 1},
        RetraceCase{"ClearScreenEndsTheRetrace", [] { WaitRetrace(); ClearScreen(3); WaitRetrace(); }, 2},
        RetraceCase{"TwentyFrames", [] { WaitTwentyFrames(); }, 20},
        RetraceCase{"TwentyFramesFromInsideARetrace", [] { WaitRetrace(); WaitTwentyFrames(); }, 20},
        RetraceCase{"PresentThenTwentyFrames", [] { PresentFrame(); WaitTwentyFrames(); }, 21}),
    [](const ::testing::TestParamInfo<RetraceCase>& case_info) { return case_info.param.name; });

TEST(RetraceModelLog, MarksOnlyRefreshesWithACopyInTheirRetrace) {
  const auto run = testing::RunRoutineHeadless([] {
    PresentFrame();  // refresh 1
    WaitRetrace();   // refresh 2: a retrace with no copy
    SetPalette();
    PresentFrame();  // refresh 3
  });
  // Refresh 0 has a record too, so three retraces give four; the assert stops the test before a
  // short log is indexed.
  ASSERT_EQ(run.records.size(), 4u);
  EXPECT_FALSE(run.records[0].present);
  EXPECT_TRUE(run.records[1].present);
  EXPECT_FALSE(run.records[2].present);
  EXPECT_TRUE(run.records[3].present);
}

}  // namespace
}  // namespace retrace
