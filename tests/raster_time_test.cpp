// SPDX-License-Identifier: GPL-2.0-or-later
// The raster-time display: colour 0 black while PresentFrame waits, red from the retrace on, switched
// by the counter keys through the keyboard handler.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"
#include "platform/pc.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{63, 0, 0};

Rgb Entry0(const std::array<std::uint8_t, kDacBytes>& dac) { return {dac[0], dac[1], dac[2]}; }
Rgb Entry0Now() { return Entry0(ThePc().dac()); }

std::vector<std::uint8_t> Presses(std::uint8_t code, int times) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < times; ++i) {
    out.push_back(code);
    out.push_back(static_cast<std::uint8_t>(code | 0x80));
  }
  return out;
}

TEST(RasterTimeDisplay, FollowsTheCounterFromTheKeyboard) {
  testing::RunOptions options;
  // Seven presses of the adding key arrive while the first frame waits for its retrace; one press of
  // the key that takes one off arrives during a later pause.
  options.keys = {{1, Presses(0x02, 7)}, {4, Presses(0x03, 1)}};
  options.capture = {1};
  std::vector<Rgb> seen;
  Rgb palette_entry0{};
  const auto run = testing::RunRoutineHeadless(
      [&] {
        const Rgb start = Entry0Now();
        PresentFrame();  // refresh 1: the counter reaches the target during the wait
        seen.push_back(Entry0Now());
        SetPalette();  // a fade step never touches the raster colour
        seen.push_back(Entry0Now());
        PresentFrame();  // refresh 2: black before the wait, red after it
        seen.push_back(Entry0Now());
        WaitTwentyFrames();  // refreshes 3..22: the counter leaves the target at refresh 4
        PresentFrame();      // both steps off: the last colour stays
        seen.push_back(Entry0Now());
        SetPaletteAll();
        seen.push_back(Entry0Now());
        palette_entry0 = {Palette.CurrentPalette[0], Palette.CurrentPalette[1], Palette.CurrentPalette[2]};
        EXPECT_EQ(start, kBlack);
      },
      options);
  EXPECT_EQ(seen, (std::vector<Rgb>{kRed, kRed, kRed, kRed, palette_entry0}));
  EXPECT_EQ(palette_entry0, kBlack) << "CurrentPalette is not where the raster colour is kept";
  // What refresh 1 showed: by its end the next frame had begun to wait, in black.
  EXPECT_EQ(Entry0(run.captures.at(1).dac), kBlack);
  // The one-entry writes fit inside the retrace: both frames were still copied during it.
  EXPECT_TRUE(run.records[1].present);
  EXPECT_TRUE(run.records[2].present);
}

TEST(RasterTimeDisplay, StaysOffAwayFromTheTarget) {
  testing::RunOptions options;
  options.keys = {{1, Presses(0x02, 6)}, {2, Presses(0x02, 2)}};
  std::vector<Rgb> seen;
  testing::RunRoutineHeadless(
      [&] {
        const std::uint8_t green[3] = {0, 40, 0};
        ThePc().WriteDac(0, green, 1);
        for (int i = 0; i < 3; ++i) {
          PresentFrame();  // counter 6, then 8: never the target
          seen.push_back(Entry0Now());
        }
      },
      options);
  EXPECT_EQ(seen, (std::vector<Rgb>(3, Rgb{0, 40, 0})));
}

}  // namespace
}  // namespace retrace
