// SPDX-License-Identifier: GPL-2.0-or-later
// The sixth scene: a square column as tall as the screen spins about its vertical axis, each row at
// its own angle, so that it twists to and fro; a wavy curtain comes in from the left near the end and
// everything fades to white.
#pragma once

#include <array>
#include <cstdint>

namespace retrace::twisted_column {

inline constexpr int kColumnRows = 200;
inline constexpr int kColumnAngles = 360;

// The visible faces of the column at one angle span the columns left..middle and middle..right.
struct ColumnFaces {
  std::uint16_t left;
  std::uint16_t middle;
  std::uint16_t right;
  friend bool operator==(const ColumnFaces&, const ColumnFaces&) = default;
};

struct State {
  // One record per whole degree, computed once when the scene starts.
  std::array<ColumnFaces, kColumnAngles> ColumnFaceTable{};
  // Each screen row's angle in degrees, 0..359.
  std::array<std::uint16_t, kColumnRows> RowAngles{};
  // Each row's share of the slow drift, in 1/150 of a degree.
  std::array<std::int16_t, kColumnRows> TwistAccumulators{};
  std::uint8_t TwistFrameCount = 0;
  // 0 or 0xFF; the drift changes sense every 100 frames.
  std::uint8_t TwistDirection = 0;
  // The curtain: a SinTable entry index, the edge's distance from the left edge, the wave's divisor
  // (its depth is 256 / divisor) and whether that divisor is shrinking.
  std::int16_t CurtainPhase = 0;
  std::int16_t CurtainOffset = -60;
  std::int16_t CurtainDivisor = 20;
  std::int16_t CurtainFalling = 0;
};

extern State TwistedColumn;

void Reset();
void TwistedColumnScene();

// The brightness ORed into every texel of a face `width` pixels wide (0, or 0x20..0xF0 in steps of
// 0x10); wider faces are brighter.
std::uint8_t FaceShade(int width);

// The flower of the flower picture's lower left corner, enlarged 3 across and 2 down, in texture
// levels 1..5.
void BuildColumnTexture();
void BuildTwistPalette();
// All 360 records, from the first angle on.
void BuildColumnFaceTable();
// Columns first..end-1 of `row` from the first texels of the texture row, ORed with `brightness`.
void DrawColumnSpan(int row, int first, int end, std::uint8_t brightness);
void AdvanceTwist();
void DrawCurtain();

}  // namespace retrace::twisted_column
