// SPDX-License-Identifier: GPL-2.0-or-later
// The grey cells step through the dot tiles one state every four frames. The heart starts at once;
// the rest of the grid joins eleven frames later, so the heart has gone black twelve frames before
// the last of the grey. 38 frames, with a pause of twenty refreshes before and after them.
#include "scenes/heart_dissolve_scene.h"

#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"

namespace retrace::heart_dissolve {

State HeartDissolve;

void Reset() { HeartDissolve = State{}; }

namespace {

// The loop's counter runs from 50 down to 14: 37 frames after the first, all-grey one. States step
// on when it is a multiple of 4; the cells outside the heart start at 40.
constexpr int kLoopFirst = 50;
constexpr int kLoopLast = 14;
constexpr int kStepEvery = 4;
constexpr int kGridStartsAt = 40;

struct SheetBlock {
  int row, column;
};
// Where each state's block sits in the sprite sheet: the solid grey block, the five dot tiles, the
// solid black block.
constexpr SheetBlock kStateBlocks[kDissolveCellBlack + 1] = {
    {18, 194}, {54, 194}, {54, 215}, {54, 236}, {54, 257}, {54, 278}, {18, 229},
};

}  // namespace

void DrawDissolveCell(std::uint16_t state, std::uint16_t offset) {
  const SheetBlock block = kStateBlocks[state < kDissolveCellBlack ? state : kDissolveCellBlack];
  const std::uint8_t* source = &assets::SpriteSheet[block.row * kScreenWidth + block.column];
  std::uint8_t* destination = &Display.FrameBuffer[offset];
  for (int row = 0; row < kDissolveCellSize; ++row) {
    std::memcpy(destination + row * kScreenWidth, source + row * kScreenWidth, kDissolveCellSize);
  }
}

void HeartDissolveScene() {
  auto& cells = HeartDissolve.DissolveCells;

  Display.FrameBuffer.fill(kLightGrey);
  DrawCornerLogo();
  PresentFrame();
  WaitTwentyFrames();

  // The white the column faded to is the base palette's light grey: nothing changes on screen.
  LoadBasePalette();
  WaitRetrace();
  SetPalette();

  for (int n = kLoopFirst; n >= kLoopLast; --n) {
    for (int r = 0; r < kDissolveCellRows; ++r) {
      for (int c = 0; c < kDissolveCellColumns; ++c) {
        DrawDissolveCell(cells[r * kDissolveCellColumns + c],
                         static_cast<std::uint16_t>(r * kDissolveCellSize * kScreenWidth + c * kDissolveCellSize));
      }
    }
    DrawCornerLogo();
    PresentFrame();

    if (n % kStepEvery == 0) {
      for (auto& state : cells) {
        if (state != 0 && state != kDissolveCellBlack) ++state;
      }
    }
    if (n == kGridStartsAt) {
      for (auto& state : cells) {
        if (state == 0) state = 1;
      }
    }
    if (Input.KeyState != kKeyNothing) break;
  }

  WaitTwentyFrames();
}

}  // namespace retrace::heart_dissolve
