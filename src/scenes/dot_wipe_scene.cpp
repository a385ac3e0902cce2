// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/dot_wipe_scene.h"

#include <cstring>

#include "assets/assets.h"
#include "display/display.h"
#include "display/palette.h"

namespace retrace::dot_wipe {

namespace {

constexpr int kTileSize = 20;
constexpr int kTileSheetRow = 54;
constexpr int kTileSheetColumn = 194;
constexpr int kTileSheetPitch = 21;  // one spare column between neighbouring tiles
constexpr int kTiles = 5;
// The band: solid grey in the bottom tile row, the dot tiles above it, each one a tile row higher.
constexpr int kSolidRow = kScreenHeight - kTileSize;
// It slides in from 120 rows down, a tile row per step, then scrolls out a tile row per step until
// the grey below it fills the screen; each step is shown for two frames.
constexpr int kSlideSteps = 6;
constexpr int kScrollSteps = 10;
constexpr std::uint16_t kStepBytes = kTileSize * kScreenWidth;

// Sixteen copies of dot tile `tile` side by side across rows first_row .. first_row + 19.
void FillBandWithTile(int tile, int first_row) {
  const std::uint8_t* source = &assets::SpriteSheet[kTileSheetRow * kScreenWidth + kTileSheetColumn +
                                                    kTileSheetPitch * tile];
  for (int row = 0; row < kTileSize; ++row) {
    std::uint8_t* destination = &Display.FrameBuffer[(first_row + row) * kScreenWidth];
    for (int copy = 0; copy < kScreenWidth / kTileSize; ++copy) {
      std::memcpy(destination + copy * kTileSize, source + row * kScreenWidth, kTileSize);
    }
  }
}

}  // namespace

void DotWipeScene() {
  LoadBasePalette();
  WaitRetrace();
  SetPalette();

  // Solid grey at the bottom, then ever smaller dots above it; rows 0..79 stay as they are (black).
  std::memset(&Display.FrameBuffer[kSolidRow * kScreenWidth], kLightGrey, kStepBytes);
  for (int tile = 0; tile < kTiles; ++tile) FillBandWithTile(tile, kSolidRow - kTileSize * (tile + 1));

  Display.DisplayOffset = kSlideSteps * kStepBytes;
  for (int step = 0; step < kSlideSteps; ++step) {
    Display.DisplayOffset = static_cast<std::uint16_t>(Display.DisplayOffset - kStepBytes);
    PresentFrame();
    PresentFrame();
  }

  // Scroll out: the band moves up 20 rows per two frames and grey follows from below. memmove gives
  // the ascending copy the overlapping move needs.
  for (int step = 0; step < kScrollSteps; ++step) {
    std::memmove(&Display.FrameBuffer[0], &Display.FrameBuffer[kStepBytes], kFrameBytes - kStepBytes);
    PresentFrame();
    PresentFrame();
  }
}

}  // namespace retrace::dot_wipe
