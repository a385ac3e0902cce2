// The screen as the big-font text writer draws a page on it, as the text block tool lays pages out
// and checks them: cells of 20 pixels, 16 to a row of 320, a line step of 20 rows that keeps the
// column, glyphs of 15x17 pixels placed 633 bytes before the pen plus a jitter that depends on the
// letter's place in the text, and the sway that moves every letter along a short looping path.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

namespace retrace::textblock {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kCellPixels = 20;
inline constexpr int kCellsPerRow = kScreenWidth / kCellPixels;
inline constexpr int kLineStep = 20 * kScreenWidth;
// Two rows up and seven pixels right of the pen.
inline constexpr int kGlyphOffset = -633;
inline constexpr int kGlyphWidth = 15;
inline constexpr int kGlyphHeight = 17;
inline constexpr std::array<int, 3> kJitter = {1, 322, 0};

// The font in the sprite sheet: three bands of cells 16 pixels apart, 18 rows apart from row 77.
inline constexpr int kFontSheetRow = 77;
inline constexpr int kFontBandRows = 18;
inline constexpr int kFontCellColumns = 16;
inline constexpr const char* kFontBands[3] = {"abcdefghijklmnop", "qrstuvwxyz-.!<> ", "0123456789+"};

// One lap of the sway as byte offsets; entry 0 is never taken.
inline constexpr std::array<std::int16_t, 20> kSwaySteps = {
    0, 1, 321, 2, 2, 322, 2, 2, 1, 0, -1, -2, -321, -2, -2, -322, -2, 0, -1, 0,
};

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
  std::array<Move, kSwaySteps.size()> sums{};
  for (std::size_t k = 1; k < kSwaySteps.size(); ++k) {
    const Move step = MoveOf(kSwaySteps[k]);
    sums[k] = {sums[k - 1].rows + step.rows, sums[k - 1].columns + step.columns};
  }
  std::set<Move> reach;
  for (const Move& from : sums) {
    for (const Move& to : sums) reach.insert({to.rows - from.rows, to.columns - from.columns});
  }
  return reach;
}

}  // namespace retrace::textblock
