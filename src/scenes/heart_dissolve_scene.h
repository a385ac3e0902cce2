// SPDX-License-Identifier: GPL-2.0-or-later
// The seventh scene: the white screen the column leaves becomes a grid of grey cells that dissolve
// through ever smaller dots to black, the cells of a heart in the middle first.
#pragma once

#include <array>
#include <cstdint>

namespace retrace::heart_dissolve {

inline constexpr int kDissolveCellRows = 10;
inline constexpr int kDissolveCellColumns = 16;
inline constexpr int kDissolveCellCount = kDissolveCellRows * kDissolveCellColumns;
inline constexpr int kDissolveCellSize = 20;
// From here on a cell is black for good.
inline constexpr std::uint16_t kDissolveCellBlack = 6;

// 1 for the cells of the heart, 0 for the rest; row-major, 16 cells a row.
constexpr std::array<std::uint16_t, kDissolveCellCount> MakeHeartCells() {
  struct Run {
    int row, first, last;
  };
  constexpr Run kHeart[] = {{1, 4, 5}, {1, 9, 10}, {2, 3, 6}, {2, 8, 11}, {3, 2, 12},
                            {4, 3, 11}, {5, 4, 10}, {6, 5, 9}, {7, 6, 8},  {8, 7, 7}};
  std::array<std::uint16_t, kDissolveCellCount> cells{};
  for (const Run& run : kHeart) {
    for (int column = run.first; column <= run.last; ++column) cells[run.row * kDissolveCellColumns + column] = 1;
  }
  return cells;
}

struct State {
  // 0 solid grey, 1..5 the dot tiles from the largest dot to the smallest, 6 black; states only grow.
  std::array<std::uint16_t, kDissolveCellCount> DissolveCells = MakeHeartCells();
};

extern State HeartDissolve;

void Reset();
void HeartDissolveScene();

// The 20x20 block of `state` into the frame buffer with its top left pixel at `offset`.
void DrawDissolveCell(std::uint16_t state, std::uint16_t offset);

}  // namespace retrace::heart_dissolve
