#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/palette.h"
#include "platform/pc.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

std::array<int, 3> Entry(const std::array<std::uint8_t, kDacBytes>& p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

TEST(BasePalette, HoldsTheShowsColours) {
  struct Row {
    int entry, r, g, b;
  };
  // One or two telling entries of each ramp, and the black tail.
  for (const Row& row : {Row{0, 0, 0, 0}, Row{1, 28, 0, 55}, Row{11, 56, 43, 55}, Row{12, 47, 0, 20},
                         Row{13, 60, 60, 60}, Row{14, 52, 32, 39}, Row{21, 12, 16, 16}, Row{28, 63, 63, 63},
                         Row{47, 12, 3, 7}, Row{81, 53, 0, 26}, Row{86, 47, 4, 18}, Row{87, 55, 55, 55},
                         Row{88, 0, 0, 0}, Row{254, 0, 0, 0}, Row{255, 0, 0, 2}}) {
    EXPECT_EQ(assets::BasePalette[3 * row.entry], row.r) << row.entry;
    EXPECT_EQ(assets::BasePalette[3 * row.entry + 1], row.g) << row.entry;
    EXPECT_EQ(assets::BasePalette[3 * row.entry + 2], row.b) << row.entry;
  }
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
