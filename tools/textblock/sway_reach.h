// SPDX-License-Identifier: GPL-2.0-or-later
// Where the sway can take a letter from where the text block tool laid it out, as moves on the
// screen. The sway's lap itself is the text writer's (scenes/text_page_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <set>

#include "scenes/text_page_layout.h"

namespace retrace::textblock {

// A move on the screen, in pixel rows and columns.
struct Move {
  int rows = 0;
  int columns = 0;
  auto operator<=>(const Move&) const = default;
};

// A byte offset of at most half a row either way as the rows and columns it moves.
constexpr Move MoveOf(int offset) {
  const int rows = (offset + kScreenWidth / 2 + 10 * kScreenWidth) / kScreenWidth - 10;
  return {rows, offset - rows * kScreenWidth};
}

// Every offset the sway can give a letter from where it was laid out. A page is laid out at any
// point of the lap (the sway goes on from wherever the previous text left it), and a letter revealed
// late misses the steps taken before it shows, so a letter can have moved by the steps from any
// point of the lap to any other: the difference of any two partial sums of one lap.
inline std::set<Move> SwayReach() {
  std::array<Move, SwaySteps.size()> sums{};
  for (std::size_t k = 1; k < SwaySteps.size(); ++k) {
    const Move step = MoveOf(SwaySteps[k]);
    sums[k] = {sums[k - 1].rows + step.rows, sums[k - 1].columns + step.columns};
  }
  std::set<Move> reach;
  for (const Move& from : sums) {
    for (const Move& to : sums) reach.insert({to.rows - from.rows, to.columns - from.columns});
  }
  return reach;
}

}  // namespace retrace::textblock
