// SPDX-License-Identifier: GPL-2.0-or-later
// The ripple works in two passes because a row can only be shifted as a whole run of bytes: pass 1
// slides every row sideways into the WaveBuffer, pass 2 moves every column of that up or down into
// the frame. Neither pass clears what it does not cover, so the edges keep a few pixels of earlier
// frames; the picture is white at its borders to keep them white.
#include "scenes/title_wave_scene.h"

#include <algorithm>
#include <cstring>

#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/trig.h"
#include "display/picture_memory.h"

namespace retrace::title_wave {

State TitleWave;

void Reset() { TitleWave = State{}; }

namespace {

constexpr int kRiseFrames = 50;
constexpr int kRippleFrames = 300;
// The rise shows picture rows 1..149 from column 2; the frame's rows below stay white.
constexpr std::size_t kRiseSourceStart = 322;
constexpr std::size_t kRiseBytes = 47680;
// 170 rows down at the start of the rise.
constexpr int kRiseLowest = 54400;
// The ripple band: 40 white rows above it and 40 below.
constexpr std::uint16_t kBandOffset = 40 * kScreenWidth;
constexpr std::uint16_t kBandTrim = 40 * kScreenWidth / kPresentUnitBytes;
constexpr std::uint8_t kWashedOut = 60;

// Column shifts are whole rows, -3..3.
constexpr int kMaxColumnShift = 3;
constexpr int kColumnShifts = 2 * kMaxColumnShift + 1;

void RippleRows() {
  const std::uint8_t* picture = TitleMemory.data();
  std::uint8_t* wave = TitleWave.WaveBuffer.data();
  for (int row = 0; row < kWaveRows; ++row) {
    int shift = 0;
    if (row > 0) {
      const int s = SinTable[(TitleWave.RowWavePhase + 4 * (row - 1)) % 360];
      shift = (s + 256) / 32;  // 0..15; s + 256 is positive, so this is the floor
    }
    // Whole 4-byte units only: the last 0, 4, 8 or 12 bytes of the row are left as they were.
    const std::size_t run = kScreenWidth - 4 * static_cast<std::size_t>(shift / 4);
    std::memcpy(wave + row * kScreenWidth, picture + row * kScreenWidth + shift, run);
  }
  TitleWave.RowWavePhase = static_cast<std::uint16_t>(TitleWave.RowWavePhase + 4);
  if (TitleWave.RowWavePhase == 360) TitleWave.RowWavePhase = 0;
}

void RippleColumns() {
  // Each column moves by one of seven whole-row shifts. Rather than walking 320 columns one by one,
  // every frame row takes, for each shift, the columns of that shift from the WaveBuffer row that
  // the shift brings there: seven masked row copies that go many bytes at a time.
  std::uint8_t mask[kColumnShifts][kScreenWidth];
  bool used[kColumnShifts] = {};
  std::memset(mask, 0, sizeof mask);
  for (int column = 0; column < kScreenWidth; ++column) {
    const int v = SinTable[(TitleWave.ColumnWavePhase + 4 * column) % 360];
    const int shift = v / 64;  // toward zero
    mask[shift + kMaxColumnShift][column] = 0xFF;
    used[shift + kMaxColumnShift] = true;
  }
  const std::uint8_t* wave = TitleWave.WaveBuffer.data();
  std::uint8_t* frame = Display.FrameBuffer.data();
  // Rows shifted above the frame buffer are dropped; the rows a column's shift does not reach keep
  // what they held.
  for (int y = 0; y < kWaveRows + kMaxColumnShift; ++y) {
    std::uint8_t* out = frame + y * kScreenWidth;
    for (int k = 0; k < kColumnShifts; ++k) {
      const int row = y - (k - kMaxColumnShift);
      if (!used[k] || row < 0 || row >= kWaveRows) continue;
      const std::uint8_t* source = wave + row * kScreenWidth;
      const std::uint8_t* m = mask[k];
      for (int column = 0; column < kScreenWidth; ++column) {
        out[column] = static_cast<std::uint8_t>((out[column] & ~m[column]) | (source[column] & m[column]));
      }
    }
  }
  TitleWave.ColumnWavePhase = static_cast<std::uint16_t>(TitleWave.ColumnWavePhase + 8);
  if (TitleWave.ColumnWavePhase > 360) TitleWave.ColumnWavePhase = 4;
}

}  // namespace

void DrawWavingTitle() {
  RippleRows();
  RippleColumns();
}

void TitleWaveScene() {
  ClearScreen(kTitleWhite);
  TitleWave.WaveBuffer.fill(kTitleWhite);
  Display.FrameBuffer.fill(kTitleWhite);
  Display.DisplayOffset = 0;
  LoadBasePalette();
  SetPalette();

  // The rise follows a quarter cosine: fast off the bottom edge, easing into its place 43 rows down.
  std::memcpy(Display.FrameBuffer.data(), TitleMemory.data() + kRiseSourceStart, kRiseBytes);
  for (int frame = 0; frame < kRiseFrames; ++frame) {
    const int angle = std::max(90 - 2 * frame, 0);
    const int height = CosTable[angle] / 2;  // the table is not negative here: the floor
    Display.DisplayOffset = static_cast<std::uint16_t>(kRiseLowest - kScreenWidth * height);
    PresentFrame();
  }

  Display.FrameBuffer.fill(kTitleWhite);
  PresentFrame();
  Palette.TargetPalette = Palette.CurrentPalette;
  Palette.CurrentPalette.fill(kWashedOut);
  Display.DisplayOffset = kBandOffset;
  Display.PresentTrim = kBandTrim;

  for (int frames_left = kRippleFrames; frames_left >= 1; --frames_left) {
    FadeStep();
    SetPalette();
    DrawWavingTitle();
    PresentFrame();
    if (Input.KeyState != kKeyNothing) break;
  }

  Display.DisplayOffset = 0;
  Display.PresentTrim = 0;
}

}  // namespace retrace::title_wave
