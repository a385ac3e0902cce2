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
constexpr std::uint8_t kGrey = 13;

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
  std::memset(&Display.FrameBuffer[180 * kScreenWidth], kGrey, 20 * kScreenWidth);
  for (int tile = 0; tile < 5; ++tile) FillBandWithTile(tile, 160 - 20 * tile);

  // Slide in from 120 rows down, 20 rows per two frames.
  Display.DisplayOffset = 38400;
  for (int step = 0; step < 6; ++step) {
    Display.DisplayOffset = static_cast<std::uint16_t>(Display.DisplayOffset - 6400);
    PresentFrame();
    PresentFrame();
  }

  // Scroll out: the band moves up 20 rows per two frames and grey follows from below. memmove gives
  // the ascending copy the overlapping move needs.
  for (int step = 0; step < 10; ++step) {
    std::memmove(&Display.FrameBuffer[0], &Display.FrameBuffer[20 * kScreenWidth], 180 * kScreenWidth);
    PresentFrame();
    PresentFrame();
  }
}

}  // namespace retrace::dot_wipe
