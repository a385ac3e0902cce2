// SPDX-License-Identifier: GPL-2.0-or-later
// The bar turns about its long horizontal axis at 3 degrees a frame (a full turn every 120 frames)
// while the frame slides up from the bottom of the screen; the corner logo stays put because it goes
// to the screen after every copy. Once the frame is in place four paw prints appear 10 frames apart,
// then everything but the paw prints and the logo fades to the paw prints' own muted pink, the bar
// stops being drawn and the scene ends: 281 frames in all.
#include "scenes/tumbling_bar_scene.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "display/byte_rows.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/faces.h"
#include "objects3d/object.h"
#include "platform/pc.h"

namespace retrace::tumbling_bar {

State TumblingBar;

void Reset() { TumblingBar = State{}; }

namespace {

// 173 rows down: the frame rises one row per frame and is in place on frame 173.
constexpr std::uint16_t kSlideStart = 173 * kScreenWidth;
// The rows the bar covers in some frames and not in others. Rows 52..139 are covered by a face in
// every frame, and the renderer's side erasers clean up beside the faces, so the frame is never
// cleared whole.
constexpr int kUpperBandRow = 22;
constexpr int kUpperBandRows = 30;
constexpr int kLowerBandRow = 140;
constexpr int kLowerBandRows = 37;
// The fade's last 15 frames show no bar: its top and bottom vanish with the bands, and what is left
// of it between them sinks into the background.
constexpr std::uint16_t kLastCountdownWithFaces = 15;
// Base palette entry 14, the pink FadeColour is taken from.
constexpr std::uint8_t kPawPrintColour = 14;
// What WhitenPalette makes of every component: the whole screen turns (60, 60, 60).
constexpr std::uint8_t kWhitened = 60;
// The shaded palette: a block per shade level of the face renderer, each block the first
// kBlockEntries base colours, brightened the more the lower the level.
constexpr int kShadeLevels = 16;
constexpr int kBlockEntries = 16;

// Faces, timeline, paw prints and fade: the part of a frame after the projection.
void TumblingBarStep();
// Every byte of the working palette becomes kWhitened.
void WhitenPalette();
// Sixteen brightness blocks of the first 16 base colours, block j brightened by 16 - j; entry 0 black.
void BuildShadedPalette();
// One unit toward FadeColour for every entry but the logo's (0, kLightGrey) and the paw prints'.
void FadeTowardColour();
// The corner logo straight into video memory, at the place DrawCornerLogo gives it in the frame.
void DrawCornerLogoToScreen();

}  // namespace

void TumblingBarScene() {
  Display.DisplayOffset = kSlideStart;

  WhitenPalette();
  WaitRetrace();
  SetPalette();
  ClearScreen(kFaceBackground);

  BuildShadedPalette();
  WaitRetrace();
  SetPalette();

  Display.FrameBuffer.fill(kFaceBackground);
  for (;;) {
    SlideStep();
    std::memset(&Display.FrameBuffer[kUpperBandRow * kScreenWidth], kFaceBackground, kUpperBandRows * kScreenWidth);
    std::memset(&Display.FrameBuffer[kLowerBandRow * kScreenWidth], kFaceBackground, kLowerBandRows * kScreenWidth);
    // The pitch steps after the projection, so the first frame shows the bar at pitch 0.
    RotateObject();
    ProjectObject();
    StepPitch();
    TumblingBarStep();
    PresentFrame();
    DrawCornerLogoToScreen();
    if (Input.KeyState != kKeyNothing || TumblingBar.BarScenePhase == 2) break;
  }

  Display.DisplayOffset = 0;
}

void DrawPawPrints() {
  const std::uint8_t* paw = &assets::SpriteSheet[kPawPrintSheetRow * kScreenWidth + kPawPrintSheetColumn];
  const int count = std::min<int>(TumblingBar.PawPrintCount, static_cast<int>(PawPrintPlaces.size()));
  for (int i = 0; i < count; ++i) {
    std::uint8_t* place = &Display.FrameBuffer[PawPrintPlaces[i]];
    for (int row = 0; row < kPawPrintHeight; ++row) {
      CopyOpaqueBytes(place + row * kScreenWidth, paw + row * kScreenWidth, kPawPrintWidth);
    }
  }
}

namespace {

void TumblingBarStep() {
  State& s = TumblingBar;
  if (!(s.BarScenePhase == 1 && s.BarSceneCountdown < kLastCountdownWithFaces)) DrawNearestFaces();

  if (s.BarScenePhase == 0 && Display.DisplayOffset == 0) {
    --s.BarSceneCountdown;
    bool draw = true;
    if (s.BarSceneCountdown == 0) {
      s.BarSceneCountdown = 10;
      ++s.PawPrintCount;
      if (s.PawPrintCount == 5) {
        // No fifth place: the trail is complete and the fade begins, in this same step.
        s.BarScenePhase = 1;
        s.BarSceneCountdown = 30;
        s.PawPrintCount = 4;
        draw = false;
      }
    }
    if (draw) DrawPawPrints();
  }

  if (s.BarScenePhase == 1) {
    --s.BarSceneCountdown;
    if (s.BarSceneCountdown == 0) s.BarScenePhase = 2;
    // Two steps a frame over the fade's 30 frames: 60 steps, enough for any component to arrive.
    FadeTowardColour();
    FadeTowardColour();
    SetPaletteAll();
    DrawPawPrints();
  }
}

void WhitenPalette() { Palette.CurrentPalette.fill(kWhitened); }

void BuildShadedPalette() {
  // Block j is the renderer's shade level j: level 0 is the brightest.
  for (int block = 0; block < kShadeLevels; ++block) {
    for (int k = 0; k < 3 * kBlockEntries; ++k) {
      Palette.CurrentPalette[3 * kBlockEntries * block + k] =
          static_cast<std::uint8_t>(std::min(assets::BasePalette[k] + kShadeLevels - block, kDacMaxLevel));
    }
  }
  Palette.CurrentPalette[0] = Palette.CurrentPalette[1] = Palette.CurrentPalette[2] = 0;
}

void FadeTowardColour() {
  std::array<std::uint8_t, kDacBytes>& palette = Palette.CurrentPalette;
  for (int entry = 1; entry < kDacEntries; ++entry) {
    if (entry == kLightGrey || entry == kPawPrintColour) continue;
    for (int component = 0; component < 3; ++component) {
      StepToward(palette[3 * entry + component], FadeColour[component]);
    }
  }
}

void DrawCornerLogoToScreen() { CopyCornerLogo(ThePc().VideoMemoryForWrite(), kLogoFrameRow); }

}  // namespace

}  // namespace retrace::tumbling_bar
