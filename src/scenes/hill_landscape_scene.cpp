// SPDX-License-Identifier: GPL-2.0-or-later
// The view glides one map row forward and one column sideways a frame, without end, since the map
// repeats every 45 rows and 90 columns. Heights stay in the map; rising and sinking only change
// what is taken off them as they are drawn. 415 frames, then a black one with the logo.
#include "scenes/hill_landscape_scene.h"

#include <algorithm>

#include "assets/assets.h"
#include "control/input.h"
#include "control/text_block_layout.h"
#include "display/byte_rows.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/trig.h"
#include "display/picture_memory.h"
#include "scenes/text_writer.h"

namespace retrace::hill_landscape {

State HillLandscape;

void Reset() { HillLandscape = State{}; }

namespace {

constexpr int kHillRows = 34;
// Columns drawn together, a frame row at a time.
constexpr int kHillColumnGroup = 32;
constexpr int kLoopFrames = 415;
constexpr int kMapRepeatRows = 45;
constexpr int kMapRepeatColumns = 90;
constexpr int kFirstRowBase = 100;
constexpr int kRowSpacing = 3;
constexpr int kBackScale = 400;
constexpr int kScaleStep = 4;
// Row k of the view starts one map column further left than row k - 1: the view looks across the
// map diagonally.
constexpr int kMapRowStep = kScreenWidth - 1;
constexpr int kViewColumn = 80;
// Entries from here on are the bars' ramp, black to bright magenta; those below keep the base colours.
constexpr int kRampColour = 128;
constexpr int kRampTop = 62;

constexpr std::uint16_t kFirstText = TextSlotOffset(2);
constexpr std::uint16_t kSecondText = TextSlotOffset(3);
// Counter values of the loop (415 down to 1) at which its timeline turns.
constexpr int kTypingFrom = 350;
constexpr int kSecondTextAt = 240;
constexpr int kSinkingFrom = 120;
constexpr int kRisingUntil = 229;

// Which map entry each column of a row shows. An accumulator starts at scale; each entry takes
// the columns that subtract 100 from it until it goes negative, after which scale is added back.
// The first entry thus gets one column more than scale/100 would give it; the entry that reaches
// the right edge is cut there.
constexpr std::array<std::uint16_t, kScreenWidth> BarEntries(int scale) {
  std::array<std::uint16_t, kScreenWidth> entries{};
  int accumulator = scale;
  int column = 0;
  for (int j = 0; column < kScreenWidth; ++j) {
    do {
      accumulator -= 100;
      if (column < kScreenWidth) entries[column] = static_cast<std::uint16_t>(j);
      ++column;
    } while (accumulator >= 0);
    accumulator += scale;
  }
  return entries;
}

// The scales of the landscape's rows are fixed, so their columns are worked out once.
constexpr auto kLandscapeBarEntries = [] {
  std::array<std::array<std::uint16_t, kScreenWidth>, kHillRows> table{};
  for (int k = 0; k < kHillRows; ++k) table[k] = BarEntries(kBackScale - kScaleStep * k);
  return table;
}();

}  // namespace

void BuildHillPalette() {
  auto& palette = Palette.CurrentPalette;
  std::copy_n(assets::BasePalette, 3 * kRampColour, palette.begin());
  for (int i = 0; i < kDacEntries - kRampColour; ++i) {
    const auto level = static_cast<std::uint8_t>(std::min(i, kRampTop));
    const std::uint8_t magenta[3] = {level, 0, level};
    SetPaletteEntry(palette, kRampColour + i, magenta);
  }
}

void ComputeHillMap() {
  for (int y = 0; y < kScreenHeight; ++y) {
    const int across = SinTable[(8 * y) % 360];
    for (int x = 0; x < kScreenWidth; ++x) {
      // The sum is raised to 2..1022 first, so the quotient is the floor.
      TitleMemory[y * kScreenWidth + x] = static_cast<std::uint8_t>((SinTable[(4 * x) % 360] + across + 512) / 16);
    }
  }
}

void DrawHillRow(std::uint16_t map_offset, std::uint16_t base_offset, std::uint16_t scale) {
  State& s = HillLandscape;
  const int base_row = base_offset / kScreenWidth;
  const std::uint8_t* map = &TitleMemory[map_offset];

  const std::uint16_t* entries = nullptr;
  if (const int k = (kBackScale - scale) / kScaleStep;
      scale <= kBackScale && (kBackScale - scale) % kScaleStep == 0 && k < kHillRows) {
    entries = kLandscapeBarEntries[k].data();
  } else {
    s.HillBarEntries = BarEntries(scale);
    entries = s.HillBarEntries.data();
  }

  // Each entry's bar top, then each column's: an entry covers a few neighbouring columns, so the
  // heights are worked out once an entry, and a bar's colour follows from its top.
  const int entry_count = entries[kScreenWidth - 1] + 1;
  const auto sink = s.HillSinkLevel;
  const auto top_above_base = static_cast<std::uint8_t>(base_row + 1);
  std::uint8_t* entry_tops = s.HillEntryTops.data();
  for (int j = 0; j < entry_count; ++j) {
    const auto height = std::max<std::uint8_t>(map[j] > sink ? static_cast<std::uint8_t>(map[j] - sink) : 0, 1);
    entry_tops[j] = static_cast<std::uint8_t>(top_above_base - height);
  }
  std::uint8_t* tops = s.HillBarTops.data();
  GatherBytes(tops, entry_tops, entries, kScreenWidth, 0);
  // 128 + height, counted in bytes: base_row + 129 - top wraps past 255 on the way, not in the result.
  const auto colour_above_top = static_cast<std::uint8_t>(kRampColour + base_row + 1);

  // A bar shows from its top down to its base or to what nearer rows have drawn, whichever comes
  // first. Columns go in groups that are filled a frame row at a time, so that each frame row of a
  // group is one pass over neighbouring bytes.
  std::uint8_t* horizon = s.HillHorizon.data();
  for (int first = 0; first < kScreenWidth; first += kHillColumnGroup) {
    std::uint8_t highest_top = 255;
    std::uint8_t lowest_horizon = 0;
    std::uint8_t colours[kHillColumnGroup];
    // How many rows of each column's bar show, from its top down: none where nearer rows have
    // already drawn at or above the top.
    std::uint8_t shown_rows[kHillColumnGroup];
    for (int i = 0; i < kHillColumnGroup; ++i) {
      const std::uint8_t top = tops[first + i];
      highest_top = std::min(highest_top, top);
      lowest_horizon = std::max(lowest_horizon, horizon[first + i]);
      colours[i] = static_cast<std::uint8_t>(colour_above_top - top);
      shown_rows[i] = static_cast<std::uint8_t>(horizon[first + i] > top ? horizon[first + i] - top : 0);
    }
    const int last_row = std::min(base_row, lowest_horizon - 1);
    for (int row = highest_top; row <= last_row; ++row) {
      std::uint8_t* pixels = &Display.FrameBuffer[row * kScreenWidth + first];
      const auto y = static_cast<std::uint8_t>(row);
      for (int i = 0; i < kHillColumnGroup; ++i) {
        // Rows above the top wrap round to 256 minus their distance from it, more than any count of
        // shown rows (at most the 255 - top of a horizon within a byte): one comparison covers both
        // ends. A mask, without a branch, so that a whole group goes in a few vector steps.
        const auto below_top = static_cast<std::uint8_t>(y - tops[first + i]);
        const auto shows = static_cast<std::uint8_t>(-(below_top < shown_rows[i]));
        pixels[i] = static_cast<std::uint8_t>((colours[i] & shows) | (pixels[i] & ~shows));
      }
    }
    for (int i = first; i < first + kHillColumnGroup; ++i) horizon[i] = std::min(horizon[i], tops[i]);
  }
}

void DrawHillLandscape(std::uint16_t scroll_row, std::uint16_t scroll_column) {
  HillLandscape.HillHorizon.fill(kScreenHeight);
  const int base = kScreenWidth * scroll_row + kViewColumn + scroll_column;
  for (int k = kHillRows - 1; k >= 0; --k) {
    DrawHillRow(static_cast<std::uint16_t>(base + kMapRowStep * k),
                static_cast<std::uint16_t>((kFirstRowBase + kRowSpacing * k) * kScreenWidth),
                static_cast<std::uint16_t>(kBackScale - kScaleStep * k));
  }
}

void HillLandscapeScene() {
  State& s = HillLandscape;
  TextWriterState& text = TextWriter;

  LayoutText(kFirstText);
  text.LetterTotal = text.LetterCount;
  text.LetterCount = 0;

  BuildHillPalette();
  WaitRetrace();
  SetPalette();
  ComputeHillMap();

  for (int n = kLoopFrames; n > 0; --n) {
    const std::uint16_t row = s.HillScrollRow;
    const std::uint16_t column = s.HillScrollColumn;
    s.HillScrollRow = row == 0 ? kMapRepeatRows - 1 : static_cast<std::uint16_t>(row - 1);
    s.HillScrollColumn = column == kMapRepeatColumns - 1 ? 0 : static_cast<std::uint16_t>(column + 1);

    Display.FrameBuffer.fill(0);
    DrawHillLandscape(row, column);
    DrawCornerLogo();
    DrawText();
    PresentFrame();

    if (n <= kTypingFrom && text.LetterCount != text.LetterTotal) ++text.LetterCount;
    if (Input.KeyState != kKeyNothing) n = 1;
    if (n == kSecondTextAt) {
      LayoutText(kSecondText);
      text.LetterTotal = text.LetterCount;
      text.LetterCount = 1;
    }
    if (n <= kSinkingFrom) {
      // Letters go from the end. While the text is still being typed, the typing step above and this
      // one cancel on the shown letters and only the full count shrinks.
      if (text.LetterCount != 0) {
        --text.LetterCount;
        --text.LetterTotal;
      }
      if (s.HillSinkLevel < kHillFlatLevel) ++s.HillSinkLevel;
    }
    if (n >= kRisingUntil && s.HillSinkLevel != 0) --s.HillSinkLevel;
  }

  Display.FrameBuffer.fill(0);
  DrawCornerLogo();
  PresentFrame();
}

}  // namespace retrace::hill_landscape
