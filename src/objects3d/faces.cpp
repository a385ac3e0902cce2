// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/faces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/byte_rows.h"
#include "display/display.h"
#include "objects3d/span_texels.h"

namespace retrace {

FaceRendererState FaceRenderer;

namespace {

// The texture sheet is a full-screen picture.
constexpr std::uint16_t kSheetLastRow = kScreenHeight - 1;
constexpr int kEraserWidth = 8;

bool SpanHasPlace(std::uint16_t row, std::uint16_t left, std::uint16_t right);
// Background beside the span: 8 bytes before `left` and 8 from `right` on the row at `base`.
void DrawSpanErasers(std::int32_t base, std::uint16_t left, std::uint16_t right);
// The span's pixels taken from the row above, whose span of the same width starts at `left_above`,
// and its erasers.
void CopySpanFromRowAbove(std::uint16_t row, std::uint16_t left, std::uint16_t right, std::uint16_t left_above);

}  // namespace

std::uint16_t FaceDepthSum(int face) {
  std::uint16_t sum = 10000;
  for (int corner = 0; corner < 4; ++corner) {
    sum = static_cast<std::uint16_t>(sum + Objects3d.RotatedVertices[4 * face + corner].d);
  }
  return sum;
}

NearestFaces PickNearestFaces() {
  NearestFaces picked;
  std::uint16_t minimum = 65535;
  for (int face = 0; face < kFaceCount; ++face) {
    const std::uint16_t sum = FaceDepthSum(face);
    if (sum <= minimum) {
      minimum = sum;
      picked.nearest = static_cast<std::uint8_t>(face);
    }
  }
  minimum = 65535;
  for (int face = 0; face < kFaceCount; ++face) {
    if (face == picked.nearest) continue;
    const std::uint16_t sum = FaceDepthSum(face);
    if (sum <= minimum) {
      minimum = sum;
      picked.second = static_cast<std::uint8_t>(face);
    }
  }
  return picked;
}

void DrawNearestFaces() {
  const NearestFaces picked = PickNearestFaces();
  // The farther face first, so that the nearer one covers it where they meet.
  for (const std::uint8_t face : {picked.second, picked.nearest}) {
    const ProjectedPoint* corner = &Objects3d.ProjectedPoints[4 * face];
    // Only the pitch turns the bar, so corners 0 and 1 (and 2 and 3) always share their row.
    FaceQuad& quad = FaceRenderer.Quad;
    quad.top = static_cast<std::uint16_t>(corner[0].pu + kCentreRow);
    quad.bottom = static_cast<std::uint16_t>(corner[2].pu + kCentreRow);
    quad.col0 = static_cast<std::uint16_t>(corner[0].pw + kCentreColumn);
    quad.col1 = static_cast<std::uint16_t>(corner[1].pw + kCentreColumn);
    quad.col2 = static_cast<std::uint16_t>(corner[2].pw + kCentreColumn);
    quad.col3 = static_cast<std::uint16_t>(corner[3].pw + kCentreColumn);
    DrawTexturedFace();
  }
}

void DrawTexturedFace() {
  const FaceQuad quad = FaceRenderer.Quad;
  const auto outside_columns = [](std::uint16_t column) { return column >= kScreenWidth; };
  if (outside_columns(quad.col0) || outside_columns(quad.col1) || outside_columns(quad.col2) ||
      outside_columns(quad.col3)) {
    return;
  }
  // Corner 0 lies above corner 2 only while the face is turned toward the viewer: this is the
  // back-face test.
  if (quad.top >= quad.bottom || quad.top >= kScreenHeight || quad.bottom >= kScreenHeight) return;

  TraceEdge(quad.col0, quad.top, quad.col2, quad.bottom, SpanField::Left);
  TraceEdge(quad.col1, quad.top, quad.col3, quad.bottom, SpanField::Right);
  const std::uint16_t height = static_cast<std::uint16_t>(quad.bottom - quad.top);
  ShadeFaceRows(height);

  // About 64 texture rows over the face's height, by an error accumulator instead of a division per
  // row. The truncated step makes short faces run a little fast; faces 1, 3, 5 or 7 rows high would
  // run off the sheet, so the source row stops at its last row.
  const std::int32_t step = 100 * height / 64;
  std::int32_t err = step;
  std::uint16_t source_row = kFaceTextureRow;
  // A row with the source row, width and shade of the row above shows that row's pixels again, and
  // taller faces repeat source rows: such a row is copied instead of stepped through once more.
  const FaceSpan* drawn_above = nullptr;
  std::uint16_t source_above = 0;
  for (std::uint16_t k = 0; k < height; ++k) {
    while (err < 100) {
      err += step;
      if (source_row < kSheetLastRow) ++source_row;
    }
    err -= 100;
    const FaceSpan& span = FaceRenderer.FaceSpanTable[k];
    const auto row = static_cast<std::uint16_t>(quad.top + k);
    const bool has_place = SpanHasPlace(row, span.left, span.right);
    if (has_place && drawn_above != nullptr && source_row == source_above && span.shade == drawn_above->shade &&
        span.right - span.left == drawn_above->right - drawn_above->left) {
      CopySpanFromRowAbove(row, span.left, span.right, drawn_above->left);
    } else {
      DrawTexturedSpan(row, span.left, span.right, source_row, span.shade);
    }
    drawn_above = has_place ? &span : nullptr;
    source_above = source_row;
  }
}

void TraceEdge(std::uint16_t start_column, std::uint16_t start_row, std::uint16_t end_column, std::uint16_t end_row,
               SpanField field) {
  FaceRendererState& r = FaceRenderer;
  r.LastRowRecorded = kNoRowRecorded;
  r.NextSpanEntry = 0;

  std::int32_t column = start_column;
  std::int32_t row = start_row;
  const std::int32_t dx = std::abs(static_cast<std::int32_t>(end_column) - column);
  const std::int32_t dy = std::abs(static_cast<std::int32_t>(end_row) - row);
  const std::int32_t sx = end_column >= start_column ? 1 : -1;
  const std::int32_t sy = end_row >= start_row ? 1 : -1;
  const bool flat = dx >= dy;
  const std::int32_t major = flat ? dx : dy;
  const std::int32_t minor = flat ? dy : dx;

  std::int32_t err = 2 * minor - major;
  for (std::int32_t i = 0; i < major; ++i) {
    // Rows advance by at most one per step, so entry k ends up describing row start + k.
    const std::uint16_t row_word = static_cast<std::uint16_t>(row);
    if (row_word != r.LastRowRecorded) {
      if (r.NextSpanEntry < kFaceSpanRows) {
        FaceSpan& span = r.FaceSpanTable[r.NextSpanEntry];
        (field == SpanField::Left ? span.left : span.right) = static_cast<std::uint16_t>(column);
        ++r.NextSpanEntry;
      }
      r.LastRowRecorded = row_word;
    }
    if (err >= 0) {
      column += sx;
      row += sy;
      err += 2 * minor - 2 * major;
    } else {
      if (flat) {
        column += sx;
      } else {
        row += sy;
      }
      err += 2 * minor;
    }
  }
}

void ShadeFaceRows(std::uint16_t height) {
  if (height == 0) return;
  std::array<FaceSpan, kFaceSpanRows>& table = FaceRenderer.FaceSpanTable;
  const std::uint16_t rows = std::min<std::uint16_t>(height, kFaceSpanRows);
  // The left edge is straight, so its leftmost end is at the top or the bottom.
  const std::int32_t leftmost = std::min(table[0].left, table[rows - 1].left);
  for (std::uint16_t k = 0; k < rows; ++k) {
    const std::int32_t level = std::clamp<std::int32_t>(table[k].left - leftmost, 0, 15);
    table[k].shade = static_cast<std::uint16_t>(16 * level);
  }
}

void DrawTexturedSpan(std::uint16_t row, std::uint16_t left, std::uint16_t right, std::uint16_t source_row,
                      std::uint16_t shade) {
  if (!SpanHasPlace(row, left, right)) return;
  std::uint8_t* frame = Display.FrameBuffer.data();
  const std::int32_t base = static_cast<std::int32_t>(row) * kScreenWidth;
  DrawSpanErasers(base, left, right);

  // About 256 texels across the span; the truncated step runs a little long on wide spans, which
  // takes the last pixels from just right of the texture. Past the end of the sheet the read stays on
  // its last byte.
  const std::int32_t width = right - left;
  const std::uint16_t* texels = SpanTexels(width);
  const std::uint8_t* sheet = FaceRenderer.TextureSheet;
  const std::uint32_t row_start = static_cast<std::uint32_t>(source_row) * kScreenWidth;
  const std::uint8_t colour_shade = static_cast<std::uint8_t>(shade);
  std::uint8_t* out = frame + base + left;
  if (row_start + texels[width - 1] < kFrameBytes) {
    GatherBytes(out, sheet + row_start, texels, width, colour_shade);
  } else {
    for (std::int32_t p = 0; p < width; ++p) {
      const std::uint32_t at = std::min<std::uint32_t>(row_start + texels[p], kFrameBytes - 1);
      out[p] = static_cast<std::uint8_t>(sheet[at] | colour_shade);
    }
  }
}

namespace {

bool SpanHasPlace(std::uint16_t row, std::uint16_t left, std::uint16_t right) {
  // Faces always have left < right; a reversed span would have no width, and one beyond the frame no
  // place, so neither is drawn.
  return left < right && row < kScreenHeight && right <= kScreenWidth;
}

void DrawSpanErasers(std::int32_t base, std::uint16_t left, std::uint16_t right) {
  // The erasers are linear: near a border they run on into the neighbouring row. Only bytes beyond the
  // frame buffer itself are left out (the bar never comes near them).
  std::uint8_t* frame = Display.FrameBuffer.data();
  const std::int32_t before = std::max(base + left - kEraserWidth, 0);
  std::memset(frame + before, kFaceBackground, static_cast<std::size_t>(base + left - before));
  const std::int32_t after = std::min(base + right + kEraserWidth, static_cast<std::int32_t>(kFrameBytes));
  std::memset(frame + base + right, kFaceBackground, static_cast<std::size_t>(after - base - right));
}

void CopySpanFromRowAbove(std::uint16_t row, std::uint16_t left, std::uint16_t right, std::uint16_t left_above) {
  std::uint8_t* frame = Display.FrameBuffer.data();
  const std::int32_t base = static_cast<std::int32_t>(row) * kScreenWidth;
  // Before this row's erasers: near the left border they reach back into the row above.
  std::memmove(frame + base + left, frame + base - kScreenWidth + left_above, right - left);
  DrawSpanErasers(base, left, right);
}

}  // namespace

}  // namespace retrace
