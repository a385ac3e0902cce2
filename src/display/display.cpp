// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/display.h"

#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "platform/pc.h"

namespace retrace {

DisplayState Display;

void ResetDisplayState() { Display = DisplayState{}; }

namespace {

void RasterTimeStep(std::uint8_t red) {
  // The raster-time display writes DAC entry 0 only; one entry fits inside a retrace.
  if (Input.DebugCounter != kRasterTimeTarget) return;
  const std::uint8_t colour[3] = {red, 0, 0};
  ThePc().WriteDac(0, colour, 1);
}

}  // namespace

void PresentFrame() {
  Pc& pc = ThePc();
  RasterTimeStep(0);
  pc.WaitRetraceStart();
  RasterTimeStep(63);
  const std::uint16_t trim = Display.PresentTrim;
  const std::uint16_t offset = Display.DisplayOffset;
  std::int32_t units = kPresentUnits - static_cast<std::int32_t>(trim) - offset / kPresentUnitBytes;
  // Every caller keeps offset/4 + trim within the units of video memory; a wrong pair must still
  // never copy past its end.
  const std::int32_t room = static_cast<std::int32_t>(kFrameBytes - offset) / kPresentUnitBytes;
  if (units > room) units = room;
  std::uint8_t* video = pc.VideoMemoryForPresent();
  if (units > 0) {
    std::memcpy(video + offset, Display.FrameBuffer.data(), static_cast<std::size_t>(units) * kPresentUnitBytes);
  }
}

void WaitRetrace() { ThePc().WaitRetraceStart(); }

void WaitTwentyFrames() {
  Pc& pc = ThePc();
  for (int i = 0; i < 20; ++i) {
    pc.WaitRetraceStart();
    pc.WaitRetraceEnd();
  }
}

void SlideStep() {
  if (Display.DisplayOffset != 0) {
    Display.DisplayOffset = static_cast<std::uint16_t>(Display.DisplayOffset - kScreenWidth);
  }
}

void ClearScreen(std::uint8_t colour) { std::memset(ThePc().VideoMemoryForWrite(), colour, kFrameBytes); }

void DrawCornerLogo() { CopyCornerLogo(Display.FrameBuffer.data(), kLogoFrameRow); }

void CopyCornerLogo(std::uint8_t* picture, int first_row) {
  for (int row = 0; row < kLogoHeight; ++row) {
    std::memcpy(&picture[(first_row + row) * kScreenWidth + kLogoFrameColumn],
                &assets::SpriteSheet[(kLogoSheetRow + row) * kScreenWidth + kLogoSheetColumn], kLogoWidth);
  }
}

}  // namespace retrace
