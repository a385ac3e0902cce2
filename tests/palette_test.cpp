// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "assets/assets.h"
#include "display/palette.h"
#include "platform/pc.h"
#include "scenes/title_wave_scene.h"
#include "scenes/tumbling_bar_scene.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

std::array<int, 3> Entry(const std::array<std::uint8_t, kDacBytes>& p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

TEST(BasePalette, IsSixBitAndHoldsTheColoursTheScenesRelyOn) {
  const auto& base = assets::BasePalette;
  auto entry = [&base](int i) { return std::array<int, 3>{base[3 * i], base[3 * i + 1], base[3 * i + 2]}; };
  EXPECT_TRUE(std::all_of(std::begin(base), std::end(base), [](std::uint8_t v) { return v <= kDacMaxLevel; }));
  EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
  // The twisted column fades everything to (60, 60, 60), and the heart dissolve then loads the base
  // palette without a visible change: its grey, the logo's, must be that white.
  EXPECT_EQ(entry(kLightGrey), (std::array<int, 3>{60, 60, 60}));
  // The tumbling bar fades to the paw prints' own colour.
  EXPECT_EQ(entry(14), (std::array<int, 3>{tumbling_bar::FadeColour[0], tumbling_bar::FadeColour[1],
                                           tumbling_bar::FadeColour[2]}));
  // The title is drawn on the title wave's white.
  for (const int component : entry(title_wave::kTitleWhite)) EXPECT_GE(component, 60);
  // The bar's texture ramp (1..11) and the big font's shading (21..25) grow lighter entry by entry.
  for (const auto& [first, last] : {std::pair{1, 11}, std::pair{21, 25}}) {
    for (int i = first + 1; i <= last; ++i) {
      const auto a = entry(i - 1), b = entry(i);
      EXPECT_GT(b[0] + b[1] + b[2], a[0] + a[1] + a[2]) << i;
    }
  }
  // Past the scenes' colours the palette is black (entry 255 aside, an almost black).
  for (int i = 88; i < 255; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{0, 0, 0})) << i;
}

TEST(FadeStep, MovesEachComponentOneUnitAndStopsAtTheTarget) {
  ResetPaletteState();
  Palette.TargetPalette[3 * 5] = 63;
  Palette.TargetPalette[3 * 5 + 2] = 32;
  Palette.CurrentPalette[3 * 9 + 1] = 40;  // above its target of 0
  for (int i = 0; i < 32; ++i) FadeStep();
  EXPECT_EQ(Entry(Palette.CurrentPalette, 5), (std::array<int, 3>{32, 0, 32}));
  EXPECT_EQ(Entry(Palette.CurrentPalette, 9), (std::array<int, 3>{0, 8, 0}));
  for (int i = 32; i < 63; ++i) FadeStep();
  EXPECT_EQ(Entry(Palette.CurrentPalette, 5), (std::array<int, 3>{63, 0, 32}));
  EXPECT_EQ(Palette.CurrentPalette, Palette.TargetPalette);
  const auto settled = Palette.CurrentPalette;
  FadeStep();
  EXPECT_EQ(Palette.CurrentPalette, settled);
}

TEST(SetPalette, NeverWritesEntryZeroButSetPaletteAllDoes) {
  testing::RunRoutineHeadless([] {
    const std::uint8_t red[3] = {63, 0, 0};
    ThePc().WriteDac(0, red, 1);
    LoadBasePalette();
    SetPalette();
    EXPECT_EQ(ThePc().dac()[0], 63);
    EXPECT_EQ(ThePc().dac()[3 * 13], 60);
    SetPaletteAll();
    EXPECT_EQ(ThePc().dac()[0], 0);
  });
}

}  // namespace
}  // namespace retrace
