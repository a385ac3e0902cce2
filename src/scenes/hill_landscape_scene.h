// SPDX-License-Identifier: GPL-2.0-or-later
// The eighth scene: magenta hills made of rows of thin bars rise out of a flat plain, glide past
// under two typed texts, and sink back while the second text is taken away letter by letter.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace::hill_landscape {

inline constexpr std::uint8_t kHillFlatLevel = 70;

struct State {
  // Taken off every height as it is drawn: at 70 the land is flat, at 0 the hills stand full height.
  std::uint8_t HillSinkLevel = kHillFlatLevel;
  // Where this frame's view starts in the height map: a row 0..44 and a column 0..89.
  std::uint16_t HillScrollRow = 0;
  std::uint16_t HillScrollColumn = 0;
  // The highest frame buffer row drawn so far in each column while a frame's rows are drawn from
  // the nearest to the farthest.
  std::array<std::uint8_t, kScreenWidth> HillHorizon{};
  // The map entry of each column, for a row whose scale is not one of the landscape's own.
  std::array<std::uint16_t, kScreenWidth> HillBarEntries{};
  // The bars of the row being drawn: the top row of each map entry's, then of each column's.
  std::array<std::uint8_t, kScreenWidth> HillEntryTops{};
  std::array<std::uint8_t, kScreenWidth> HillBarTops{};
};

extern State HillLandscape;

void Reset();
void HillLandscapeScene();

// Black and the base colours below 128, a ramp from black to bright magenta above: a bar of height
// h has colour 128 + h.
void BuildHillPalette();
// Two crossing sine waves, heights 0..63, into the title picture's memory.
void ComputeHillMap();
// One landscape row: the bars of the map entries from `map_offset` on, standing on the frame buffer
// row that starts at `base_offset`, each entry spread over scale/100 pixels on average. Rows are
// drawn nearest first: a bar only fills what no nearer row covers, so each pixel is written once
// and the picture is the one that drawing the farthest row first would give.
void DrawHillRow(std::uint16_t map_offset, std::uint16_t base_offset, std::uint16_t scale);
// Every row of the landscape for the view at (row, column) of the map.
void DrawHillLandscape(std::uint16_t scroll_row, std::uint16_t scroll_column);

}  // namespace retrace::hill_landscape
