// SPDX-License-Identifier: GPL-2.0-or-later
// Geometry is worked out once for every whole degree; each frame a row costs one record lookup and
// two span fills. Rows turn 4 degrees a frame, plus a drift that grows with the cosine of the row
// number, so the top and bottom of the column turn in opposite senses relative to each other and the
// twist winds up and unwinds every 100 frames.
#include "scenes/twisted_column_scene.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "display/byte_rows.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/object.h"
#include "objects3d/span_texels.h"
#include "display/picture_memory.h"

namespace retrace::twisted_column {

State TwistedColumn;

void Reset() { TwistedColumn = State{}; }

namespace {

constexpr int kLoopFrames = 410;
constexpr int kCurtainFrames = 130;
constexpr int kWhiteningFrame = 40;
constexpr int kClosingFadeFrames = 35;

constexpr std::uint8_t kBackground = 243;
constexpr std::uint8_t kCurtain = 14;
constexpr std::uint8_t kOpeningFill = 12;

// The texture is the flower picture's lower left corner (rows 100..199, columns 0..105) with its
// block bases turned into levels 1..5, each texel 3 wide and 2 high.
constexpr int kTextureSourceRow = 100;
constexpr int kTextureSourceRows = 100;
constexpr int kTextureSourceColumns = 106;
constexpr int kTextureScaleAcross = 3;
constexpr int kTextureScaleDown = 2;
constexpr int kTextureLevels = 5;
constexpr int kTextureColumns = kTextureScaleAcross * kTextureSourceColumns;
// The twist palette has a block of 16 entries per brightness (entries 16j + 1 .. 16j + 5 the
// texture's levels).
constexpr int kBrightnessBlocks = 16;
constexpr int kBlockEntries = 16;
// The drift is kept in 1/150 of a degree and changes sense every 100 frames.
constexpr std::int16_t kDriftPerDegree = 150;
constexpr std::uint8_t kDriftHalfPeriod = 100;

// The texture's five levels, darkest first but for the last.
constexpr std::uint8_t kShadeColours[kTextureLevels][3] = {
    {38, 10, 20}, {40, 12, 22}, {43, 14, 25}, {48, 17, 28}, {36, 10, 16}};
constexpr std::uint8_t kOpeningPurple[3] = {47, 0, 20};
constexpr std::uint8_t kWhite[3] = {60, 60, 60};
constexpr std::uint8_t kCurtainPink[3] = {53, 22, 33};

// The cross-section: a square of half side 70 in the plane of depth and screen columns.
constexpr ObjectVertex kCrossSection[4] = {{50, -70, -70}, {50, 70, -70}, {50, -70, 70}, {50, 70, 70}};

constexpr int kWidestShadedFace = 203;
constexpr std::array<std::uint8_t, kWidestShadedFace + 1> kFaceShadeTable = [] {
  std::array<std::uint8_t, kWidestShadedFace + 1> table{};
  for (int width = 0; width <= kWidestShadedFace; ++width) {
    const int q = width / 4;
    table[width] = q <= 8 ? 0 : static_cast<std::uint8_t>(0x20 + 0x10 * ((q - 9) / 3));
  }
  return table;
}();

// Spans narrower than 6 pixels have a step of 1 and jump 100 texels a pixel, on into the following
// rows: from the last row that is up to 180 bytes past the texture, into the spare bytes.
static_assert(kSpanTexels[SpanTexelsStart(5) + 4] == 499 &&
              (kScreenHeight - 1) * kScreenWidth + 499 < kFrameBytes + kTitleMemorySpare);

void FillPalette(std::array<std::uint8_t, kDacBytes>& palette, const std::uint8_t* rgb) {
  for (int entry = 0; entry < kDacEntries; ++entry) SetPaletteEntry(palette, entry, rgb);
}

// Corner positions of the column's cross-section for YawAngle = `angle` into record `angle` of the
// face table. The caller puts the cross-section's corners into object vertices 0..3 first.
void ComputeFaceSpans(std::uint16_t angle);
void DrawColumnRow(int row, std::uint16_t angle);
// Every row at its angle.
void DrawColumnRows();

}  // namespace

std::uint8_t FaceShade(int width) { return kFaceShadeTable[std::clamp(width, 0, kWidestShadedFace)]; }

void BuildColumnTexture() {
  for (int r = 0; r < kTextureSourceRows; ++r) {
    for (int c = 0; c < kTextureSourceColumns; ++c) {
      std::uint8_t texel = assets::FlowerPicture[(kTextureSourceRow + r) * kScreenWidth + c];
      switch (texel) {
        case 0x20: texel = 1; break;
        case 0x40: texel = 2; break;
        case 0x60: texel = 3; break;
        case 0x80: texel = 4; break;
        case 0xA0: texel = 5; break;
        default: break;
      }
      for (int dy = 0; dy < kTextureScaleDown; ++dy) {
        std::memset(&TitleMemory[(kTextureScaleDown * r + dy) * kScreenWidth + kTextureScaleAcross * c], texel,
                    kTextureScaleAcross);
      }
    }
  }
}

void BuildTwistPalette() {
  auto& target = Palette.TargetPalette;
  std::copy(std::begin(assets::BasePalette), std::end(assets::BasePalette), target.begin());
  std::uint8_t shades[kTextureLevels][3];
  std::memcpy(shades, kShadeColours, sizeof shades);
  for (int t = 0; t < kTextureLevels; ++t) SetPaletteEntry(target, 1 + t, shades[t]);
  for (int j = 2; j < kBrightnessBlocks; ++j) {
    for (int t = 0; t < kTextureLevels; ++t) {
      for (auto& component : shades[t]) component = static_cast<std::uint8_t>(std::min(component + 1, kDacMaxLevel));
      SetPaletteEntry(target, kBlockEntries * j + 1 + t, shades[t]);
    }
  }
  auto& current = Palette.CurrentPalette;
  for (int entry = 1; entry < kDacEntries; ++entry) SetPaletteEntry(current, entry, kOpeningPurple);
  SetPaletteEntry(current, kLightGrey, kWhite);
  SetPaletteEntry(target, kCurtain, kCurtainPink);
}

void BuildColumnFaceTable() {
  std::copy(std::begin(kCrossSection), std::end(kCrossSection), Objects3d.ObjectVertices.begin());
  Objects3d.YawAngle = 0;
  Objects3d.PitchAngle = 0;
  Objects3d.RollAngle = 0;
  for (int k = 0; k < kColumnAngles; ++k) {
    ComputeFaceSpans(static_cast<std::uint16_t>(k));
    ++Objects3d.YawAngle;
  }
}

void DrawColumnSpan(int row, int first, int end, std::uint8_t brightness) {
  const int width = std::min(end, kScreenWidth) - first;
  if (width <= 0) return;
  GatherBytes(&Display.FrameBuffer[row * kScreenWidth + first], &TitleMemory[row * kScreenWidth], SpanTexels(width),
              width, brightness);
}

void AdvanceTwist() {
  State& s = TwistedColumn;
  // Each row's three steps touch that row alone, so one pass does them all.
  for (int y = 0; y < kColumnRows; ++y) {
    std::uint16_t& angle = s.RowAngles[y];
    std::int16_t& accumulator = s.TwistAccumulators[y];
    angle = static_cast<std::uint16_t>(angle + 4);
    if (angle >= 360) angle = static_cast<std::uint16_t>(angle - 360);
    while (accumulator >= kDriftPerDegree) {
      angle = angle == 359 ? 0 : static_cast<std::uint16_t>(angle + 1);
      accumulator = static_cast<std::int16_t>(accumulator - kDriftPerDegree);
    }
    while (accumulator <= -kDriftPerDegree) {
      angle = angle == 0 ? 359 : static_cast<std::uint16_t>(angle - 1);
      accumulator = static_cast<std::int16_t>(accumulator + kDriftPerDegree);
    }
    const std::int16_t drift = CosTable[y];
    accumulator = static_cast<std::int16_t>(s.TwistDirection != 0 ? accumulator + drift : accumulator - drift);
  }
  if (++s.TwistFrameCount == kDriftHalfPeriod) {
    s.TwistDirection = static_cast<std::uint8_t>(~s.TwistDirection);
    s.TwistFrameCount = 0;
  }
}

void DrawCurtain() {
  State& s = TwistedColumn;
  s.CurtainPhase = static_cast<std::int16_t>(s.CurtainPhase + 8);
  if (s.CurtainPhase >= 360) s.CurtainPhase = static_cast<std::int16_t>(s.CurtainPhase - 360);
  // The edge moves 2 pixels a frame and stops once it has passed the right edge of the screen.
  s.CurtainOffset = static_cast<std::int16_t>(s.CurtainOffset + 2);
  if (s.CurtainOffset == kScreenWidth + 2) s.CurtainOffset = kScreenWidth;
  if (s.CurtainFalling == 0) {
    ++s.CurtainDivisor;
    if (s.CurtainDivisor >= 30) s.CurtainFalling = 1;
  } else {
    --s.CurtainDivisor;
    if (s.CurtainDivisor <= 15) s.CurtainFalling = 0;
  }
  for (int y = 0; y < kColumnRows; ++y) {
    const int entry = (s.CurtainPhase + 2 * y) % 360;
    // The sine is raised to 1..511 first, so the quotient is already the floor.
    const int edge = (SinTable[entry] + 256) / s.CurtainDivisor + s.CurtainOffset;
    if (edge < 0) continue;
    std::memset(&Display.FrameBuffer[y * kScreenWidth], kCurtain,
                static_cast<std::size_t>(std::min(edge, kScreenWidth)));
  }
}

void TwistedColumnScene() {
  Display.DisplayOffset = 0;
  BuildColumnTexture();

  // Shown under whatever palette the figure zoom left.
  Display.FrameBuffer.fill(kOpeningFill);
  DrawCornerLogo();
  PresentFrame();

  BuildTwistPalette();
  WaitRetrace();
  SetPalette();

  BuildColumnFaceTable();

  for (int n = kLoopFrames; n >= 1; --n) {
    Display.FrameBuffer.fill(kBackground);
    FadeStep();
    FadeStep();
    SetPalette();
    DrawColumnRows();
    if (n <= kCurtainFrames) DrawCurtain();
    if (n == kWhiteningFrame) {
      // From here everything but the curtain whitens; it keeps going toward its own pink.
      FillPalette(Palette.TargetPalette, kWhite);
      SetPaletteEntry(Palette.TargetPalette, kCurtain, kCurtainPink);
    }
    DrawCornerLogo();
    PresentFrame();
    AdvanceTwist();
    if (Input.KeyState != kKeyNothing) break;
  }

  // Runs after a key too: the next scene starts from a white screen.
  FillPalette(Palette.TargetPalette, kWhite);
  for (int i = 0; i < kClosingFadeFrames; ++i) {
    FadeStep();
    FadeStep();
    SetPalette();
    PresentFrame();
  }
}

namespace {

void ComputeFaceSpans(std::uint16_t angle) {
  RotateObject();
  ProjectObject();
  std::int16_t depth[4];
  std::uint16_t column[4];
  for (int i = 0; i < 4; ++i) {
    depth[i] = Objects3d.RotatedVertices[i].d;
    column[i] = static_cast<std::uint16_t>(kCentreColumn + Objects3d.ProjectedPoints[i].pw);
  }
  // The three nearest corners; on equal depths the later corner is taken.
  int picks[3];
  bool taken[4] = {};
  for (int& pick : picks) {
    int best = -1;
    for (int i = 0; i < 4; ++i) {
      if (!taken[i] && (best < 0 || depth[i] <= depth[best])) best = i;
    }
    taken[best] = true;
    pick = best;
  }
  const std::uint16_t middle = column[picks[0]];
  std::uint16_t left = std::min(column[picks[1]], column[picks[2]]);
  std::uint16_t right = std::max(column[picks[1]], column[picks[2]]);
  // With both other corners on one side of the nearest, only one face shows; the other span is empty.
  if (left >= middle) left = middle;
  if (right <= middle) right = middle;
  TwistedColumn.ColumnFaceTable[angle] = ColumnFaces{left, middle, right};
}

// A span reads its texture row up to its last texel; a narrow one reads on past the texture's
// columns, into the rows below.
bool SpanStaysInTextureRow(int first, int end) {
  const int width = std::min(end, kScreenWidth) - first;
  return width <= 0 || SpanTexels(width)[width - 1] < kTextureColumns;
}

void DrawColumnRows() {
  const State& s = TwistedColumn;
  for (int y = 0; y < kColumnRows; ++y) {
    const ColumnFaces& faces = s.ColumnFaceTable[s.RowAngles[y]];
    // Texels are two rows high, so an odd row with the faces of the row above shows its pixels.
    if (y % kTextureScaleDown == 1 && faces == s.ColumnFaceTable[s.RowAngles[y - 1]] &&
        SpanStaysInTextureRow(faces.left, faces.middle) && SpanStaysInTextureRow(faces.middle, faces.right)) {
      const int end = std::min<int>(faces.right, kScreenWidth);
      if (end > faces.left) {
        std::uint8_t* pixels = &Display.FrameBuffer[y * kScreenWidth + faces.left];
        std::memcpy(pixels, pixels - kScreenWidth, static_cast<std::size_t>(end - faces.left));
      }
    } else {
      DrawColumnRow(y, s.RowAngles[y]);
    }
  }
}

void DrawColumnRow(int row, std::uint16_t angle) {
  const ColumnFaces& span = TwistedColumn.ColumnFaceTable[angle];
  DrawColumnSpan(row, span.left, span.middle, FaceShade(span.middle - span.left));
  DrawColumnSpan(row, span.middle, span.right, FaceShade(span.right - span.middle));
}

}  // namespace

}  // namespace retrace::twisted_column
