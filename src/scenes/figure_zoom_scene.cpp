// SPDX-License-Identifier: GPL-2.0-or-later
// The figures show through the flower because the picture's values are block bases (32, 64, ...)
// and the figure's colours lie below 32: ORing the two picks the figure colour within the region's
// block. The blocks start as the flower scene's flat colours, so the first frame looks like the
// flower picture alone, and fade toward entries 0..31 one step every 8 frames.
#include "scenes/figure_zoom_scene.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"

namespace retrace::figure_zoom {

State FigureZoom;

void Reset() { FigureZoom = State{}; }

namespace {

// The figure's tiles in the sheet: 24 pixels square, eight animation frames side by side.
constexpr int kFigureTileSize = 24;
constexpr int kFigureFrames = 8;
constexpr int kZoomFrames = 720;
// In the last 85 frames each carry of the tenths adds four units, and the zoom no longer turns.
constexpr std::uint16_t kFastEnd = 85;
constexpr std::uint8_t kTurnHigh = 25;
constexpr std::uint8_t kTurnLow = 1;
constexpr int kTintSteps = 8;
// The flower's five colour blocks, 32 entries each from entry 32, fade toward block 0.
constexpr int kTintBlockBytes = 3 * 32;
constexpr int kTintBlocks = 5;

// How many times the next tile column (or row) is repeated: the whole units, and once more each time
// the tenths add up to a whole.
int Repeats(ZoomFactor zoom, int& fraction) {
  fraction += zoom.tenths;
  if (fraction < 10) return zoom.units;
  fraction -= 10;
  return zoom.units + 1;
}

}  // namespace

void DrawFigureZoom(ZoomFactor zoom) {
  // Every tile row is spread across the screen the same way, so the spread is worked out once.
  std::uint8_t tile_column[kScreenWidth];
  for (int x = 0, column = 0, fraction = 0; x < kScreenWidth; column = (column + 1) % kFigureTileSize) {
    for (int width = Repeats(zoom, fraction); width > 0 && x < kScreenWidth; --width) {
      tile_column[x++] = static_cast<std::uint8_t>(column);
    }
  }

  // Tile rows come round every 24: each is spread once, the first time it is met, and copied after.
  int spread_at[kFigureTileSize];
  std::fill(std::begin(spread_at), std::end(spread_at), -1);
  const std::uint8_t* tiles = &assets::SpriteSheet[FigureZoom.FigureRowBase + FigureZoom.FigureColumn];
  std::uint8_t* frame = Display.FrameBuffer.data();
  for (int y = 0, row = 0, fraction = 0; y < kScreenHeight; row = (row + 1) % kFigureTileSize) {
    const int height = std::min(Repeats(zoom, fraction), kScreenHeight - y);
    std::uint8_t* first = frame + y * kScreenWidth;
    if (spread_at[row] < 0) {
      const std::uint8_t* source = tiles + row * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) first[x] = source[tile_column[x]];
      spread_at[row] = y;
    } else {
      std::memcpy(first, frame + spread_at[row] * kScreenWidth, kScreenWidth);
    }
    for (int k = 1; k < height; ++k) std::memcpy(first + k * kScreenWidth, first, kScreenWidth);
    y += height;
  }
}

void OverlayFlower() {
  std::uint8_t* frame = Display.FrameBuffer.data();
  const std::uint8_t* picture = assets::FlowerPicture;
  for (std::size_t i = 0; i < kFrameBytes; i += 4) {
    std::uint32_t a, b;
    std::memcpy(&a, frame + i, 4);
    std::memcpy(&b, picture + i, 4);
    a |= b;
    std::memcpy(frame + i, &a, 4);
  }
  DrawCornerLogo();
}

ZoomFactor ZoomStep(ZoomFactor zoom, std::uint16_t frames_left) {
  State& s = FigureZoom;
  if (s.ZoomDirection == kZoomGrowing) {
    if (++zoom.tenths == 10) {
      zoom.tenths = 0;
      ++zoom.units;
      if (frames_left <= kFastEnd) {
        zoom.units = static_cast<std::uint8_t>(zoom.units + 3);
      } else if (zoom.units == kTurnHigh) {
        s.ZoomDirection = kZoomShrinking;
        s.FigureRowBase = kBackViewRowBase;
      }
    }
  } else {
    if (zoom.tenths == 0) {
      zoom.tenths = 9;
      --zoom.units;
      if (zoom.units == kTurnLow) {
        s.ZoomDirection = kZoomGrowing;
        s.FigureRowBase = 0;
      }
    } else {
      --zoom.tenths;
    }
  }
  return zoom;
}

void TintFadeStep() {
  std::uint8_t* palette = Palette.CurrentPalette.data();
  for (int i = kTintBlockBytes; i < kTintBlockBytes * (kTintBlocks + 1); ++i) {
    StepToward(palette[i], palette[i % kTintBlockBytes]);
  }
}

void FigureZoomScene() {
  State& s = FigureZoom;
  ZoomFactor zoom;
  for (int frames_left = kZoomFrames; frames_left >= 1; --frames_left) {
    SetPalette();
    DrawFigureZoom(zoom);
    OverlayFlower();
    PresentFrame();
    zoom = ZoomStep(zoom, static_cast<std::uint16_t>(frames_left));
    if (++s.TintCounter == kTintSteps) {
      TintFadeStep();
      s.TintCounter = 0;
      s.FigureColumn = static_cast<std::uint16_t>(s.FigureColumn + kFigureTileSize);
      if (s.FigureColumn == kFigureFrames * kFigureTileSize) s.FigureColumn = 0;
    }
    if (Input.KeyState != kKeyNothing) break;
  }
}

}  // namespace retrace::figure_zoom
