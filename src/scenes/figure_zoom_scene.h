// SPDX-License-Identifier: GPL-2.0-or-later
// The fifth scene: the screen papered with a small walking figure, magnified from 1.0 to 25.0, back
// to 1.9 (showing its back meanwhile) and up again, four times as fast at the end, seen through the
// flower picture, whose flat colours fade to the figure's own.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace retrace::figure_zoom {

// Units and tenths of the magnification.
struct ZoomFactor {
  std::uint8_t units = 1;
  std::uint8_t tenths = 0;
  friend bool operator==(const ZoomFactor&, const ZoomFactor&) = default;
};

inline constexpr std::uint8_t kZoomGrowing = 0;
inline constexpr std::uint8_t kZoomShrinking = 1;

// The back views' tile row lies 48 sheet rows below the front views'.
inline constexpr std::uint16_t kBackViewRowBase = 48 * kScreenWidth;

struct State {
  std::uint8_t ZoomDirection = kZoomGrowing;
  // Sheet column of the animation frame: 0, 24, ..., 168.
  std::uint16_t FigureColumn = 0;
  // Sheet byte offset of the tile row: the front views, or kBackViewRowBase.
  std::uint16_t FigureRowBase = 0;
  // Frames since the last tint step and animation step, 0..7.
  std::uint16_t TintCounter = 0;
};

extern State FigureZoom;

void Reset();
void FigureZoomScene();

// The whole frame buffer papered with the current figure tile at `zoom`, from tile pixel (0, 0) in
// the top left corner.
void DrawFigureZoom(ZoomFactor zoom);
// The flower picture ORed over the frame (each region adds its block's base), then the corner logo.
void OverlayFlower();
// The factor after `zoom`, in the frame with `frames_left` frames left (counting this one); turns
// the zoom, and the figure round, at 25 and at 1.
ZoomFactor ZoomStep(ZoomFactor zoom, std::uint16_t frames_left);
// Palette blocks 1..5 one unit toward block 0, every component.
void TintFadeStep();

}  // namespace retrace::figure_zoom
