// SPDX-License-Identifier: GPL-2.0-or-later
// The textured face renderer: the two faces of the object nearest the viewer, drawn as texture-mapped
// quadrilaterals with horizontal top and bottom edges, each row shaded by how far perspective has
// pulled its left end in.
//
// The renderer never clears the frame. Beside every row it draws it writes 8 pixels of the background
// colour on each side, which removes what the previous frame left where the face has become narrower.
#pragma once

#include <array>
#include <cstdint>

#include "assets/assets.h"
#include "objects3d/object.h"

namespace retrace {

inline constexpr int kFaceCount = 4;
inline constexpr int kFaceSpanRows = 200;
// The colour the erasers write: the tumbling bar scene's background.
inline constexpr std::uint8_t kFaceBackground = 11;
// Where the texture starts in the sheet: row 132, column 0; it is stepped as 256 columns by 64 rows.
inline constexpr std::uint16_t kFaceTextureRow = 132;
// Matches no row, so the first point of an edge is always recorded.
inline constexpr std::uint16_t kNoRowRecorded = 23040;

// The six screen values of the face being drawn. They are tested as unsigned, so a negative value
// counts as out of range.
struct FaceQuad {
  std::uint16_t col0 = 0;
  std::uint16_t col1 = 0;
  std::uint16_t col2 = 0;
  std::uint16_t col3 = 0;
  std::uint16_t top = 0;
  std::uint16_t bottom = 0;
};

// One row of a face, counted from its top row. The shade is 16 times the level 0..15; only its low
// byte reaches the pixels.
struct FaceSpan {
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  std::uint16_t shade = 0;
};

enum class SpanField : std::uint8_t { Left, Right };

struct NearestFaces {
  std::uint8_t nearest = 0;
  std::uint8_t second = 0;
};

struct FaceRendererState {
  FaceQuad Quad{};
  // Entries beyond the height of the face last drawn keep stale values and are never read.
  std::array<FaceSpan, kFaceSpanRows> FaceSpanTable{};
  // Edge-walk scratch, reset at the start of every edge.
  std::uint16_t LastRowRecorded = kNoRowRecorded;
  std::uint16_t NextSpanEntry = 0;
  // The 320x200 picture the texture is read from: the sprite sheet. Tests put a picture of their own
  // here to see exactly which texels were taken.
  const std::uint8_t* TextureSheet = assets::SpriteSheet;
};

extern FaceRendererState FaceRenderer;

// Draws the second-nearest face, then the nearest, from this frame's RotatedVertices and
// ProjectedPoints into the frame buffer.
void DrawNearestFaces();

// The depths of the face's four vertices, plus 10000.
std::uint16_t FaceDepthSum(int face);

// Ties go to the later face, in both picks; the second pick skips only the face the first one chose.
NearestFaces PickNearestFaces();

// Draws the face in FaceRenderer.Quad, or nothing when it is turned away, seen edge-on, or reaches
// outside the frame anywhere (there is no clipping).
void DrawTexturedFace();

// Bresenham walk from the start point toward the end point (which is never visited), recording the
// first column reached on each row in the chosen field of successive FaceSpanTable entries.
void TraceEdge(std::uint16_t start_column, std::uint16_t start_row, std::uint16_t end_column, std::uint16_t end_row,
               SpanField field);

// Shade words of FaceSpanTable entries 0..height-1.
void ShadeFaceRows(std::uint16_t height);

// Draws columns left..right-1 of a frame buffer row from one row of the texture sheet, stepping about
// 256 texels across the span, each texel ORed with the shade; plus the erasers on both sides.
void DrawTexturedSpan(std::uint16_t row, std::uint16_t left, std::uint16_t right, std::uint16_t source_row,
                      std::uint16_t shade);

}  // namespace retrace
