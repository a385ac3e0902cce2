// SPDX-License-Identifier: GPL-2.0-or-later
// The frame buffer, its presentation on the retrace, and the small display routines the scenes share.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

// The copy to video memory moves 4-byte units, as the machine's string move of double words did;
// PresentTrim counts in them.
inline constexpr int kPresentUnitBytes = 4;
inline constexpr int kPresentUnits = static_cast<int>(kFrameBytes) / kPresentUnitBytes;

struct DisplayState {
  // One palette index per pixel, 320 bytes per row, row 0 at the top. Before the show it holds the
  // music module until that has been written out.
  std::array<std::uint8_t, kFrameBytes> FrameBuffer{};
  // Where the copy starts in video memory (whole rows only, so the frame is shown lower).
  std::uint16_t DisplayOffset = 0;
  // Units of kPresentUnitBytes left off the end of the copy.
  std::uint16_t PresentTrim = 0;
};

extern DisplayState Display;

void ResetDisplayState();

// Waits for the retrace and copies the frame to video memory at DisplayOffset.
void PresentFrame();
// Returns as soon as the retrace has begun (at once during one).
void WaitRetrace();
// Twenty whole retrace periods: each time, the start of the retrace and then its end.
void WaitTwentyFrames();
// Moves the frame one row up while it is still shown lower than normal.
void SlideStep();
// Fills video memory itself (not the frame buffer); visible at once.
void ClearScreen(std::uint8_t colour);
// Puts the 72x17 corner logo of the sprite sheet in the lower right corner of the frame buffer.
void DrawCornerLogo();
// Copies the whole logo block, colour 0 included, into a 320-byte-wide picture (the frame buffer or
// video memory) at the corner's columns, its top row at `first_row`.
void CopyCornerLogo(std::uint8_t* picture, int first_row);

// The logo's place: in the sprite sheet and in the frame.
inline constexpr int kLogoSheetColumn = 247;
inline constexpr int kLogoSheetRow = 0;
inline constexpr int kLogoWidth = 72;
inline constexpr int kLogoHeight = 17;
inline constexpr int kLogoFrameColumn = 244;
inline constexpr int kLogoFrameRow = 179;

}  // namespace retrace
