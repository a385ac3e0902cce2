// SPDX-License-Identifier: GPL-2.0-or-later
// Each strip eases in along a quarter cosine: it moves fastest as it comes into view and slows to a
// stop one row below its place in the picture. 375 frames; the last 60 fade to black.
#include "scenes/closing_banner_scene.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/trig.h"

namespace retrace::closing_banner {

State ClosingBanner;

void Reset() { ClosingBanner = State{}; }

namespace {

constexpr int kBannerStripRows = 21;
constexpr int kShownRows = 160;
// A strip whose top would be lower than this would run past the frame buffer; the strips after it
// lie lower still.
constexpr int kLastStripTopRow = 179;
constexpr int kLogoRowInFrame = kLogoFrameRow - kBannerDisplayOffset / kScreenWidth;
constexpr int kBannerFrames = 375;
constexpr int kFadeFrames = 60;

// How far below its place in the picture a strip with this StripAngles value is drawn: 256 rows at
// the start of its rise, 1 row at the end.
std::int16_t StripDrop(std::uint16_t strip_angle) {
  return static_cast<std::int16_t>(256 - CosTable[std::min<std::uint16_t>(strip_angle, 180) / 2]);
}

}  // namespace

void DrawBannerStrips() {
  for (int i = 0; i < kBannerStrips; ++i) {
    const int top = kBannerStripRows * i + StripDrop(ClosingBanner.StripAngles[i]);
    if (top > kLastStripTopRow) break;
    std::memcpy(&Display.FrameBuffer[top * kScreenWidth], &assets::EndPicture[kBannerStripRows * i * kScreenWidth],
                kBannerStripRows * kScreenWidth);
  }
}

void ClosingBannerScene() {
  LoadBasePalette();
  WaitRetrace();
  SetPalette();
  Display.DisplayOffset = kBannerDisplayOffset;

  for (int n = kBannerFrames; n >= 1; --n) {
    std::memset(Display.FrameBuffer.data(), 0, kShownRows * kScreenWidth);
    DrawBannerStrips();
    for (auto& angle : ClosingBanner.StripAngles) {
      if (angle != 0) angle = static_cast<std::uint16_t>(angle - 2);
    }
    // The logo goes into the frame 40 rows higher than usual, so that on screen it stands where it
    // stands in every other scene.
    CopyCornerLogo(Display.FrameBuffer.data(), kLogoRowInFrame);
    if (n == kFadeFrames) {
      Palette.TargetPalette.fill(0);
      // The logo's grey stays as it is.
      SetPaletteEntry(Palette.TargetPalette, kLightGrey, &assets::BasePalette[3 * kLightGrey]);
    }
    PresentFrame();
    if (n <= kFadeFrames) {
      FadeStep();
      SetPalette();
    }
    if (Input.KeyState != kKeyNothing) break;
  }
  // DisplayOffset stays 40 rows down: only the hidden part can follow, and it sets its own.
}

}  // namespace retrace::closing_banner
