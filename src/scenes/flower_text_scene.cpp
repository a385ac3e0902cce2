// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/flower_text_scene.h"

#include <array>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "control/text_block_layout.h"
#include "display/display.h"
#include "display/palette.h"
#include "scenes/text_writer.h"

namespace retrace::flower_text {

State FlowerText;

void Reset() { FlowerText = State{}; }

namespace {

constexpr std::uint8_t kFlowerBackground = 32;
constexpr int kTypedCycles = 80;
constexpr int kSwayCycles = 65;

// Each of the picture's five values owns a 32-entry block of flat colour, over the base palette.
struct FlowerBlockColour {
  std::uint8_t first_entry;
  std::array<std::uint8_t, 3> rgb;
};
constexpr std::array<FlowerBlockColour, 5> FlowerBlockColours = {{
    {32, {28, 0, 10}},
    {64, {30, 2, 12}},
    {96, {33, 4, 15}},
    {128, {35, 7, 18}},
    {160, {26, 0, 6}},
}};
// Entry 1 fills the screen before the picture is shown; it is the background's colour.
constexpr std::array<std::uint8_t, 3> FlowerScreenColour = {28, 0, 10};

void CopyPictureToFrameBuffer() { std::memcpy(Display.FrameBuffer.data(), assets::FlowerPicture, kFrameBytes); }
// The two parts at their current places, then each one step nearer its place.
void DrawFlowerParts();
// The whole picture with the corner logo, shown, then a pause of twenty frames.
void ShowFlowerPicture();

}  // namespace

void LoadFlowerPalette() {
  LoadBasePalette();
  for (const FlowerBlockColour& block : FlowerBlockColours) {
    for (int entry = block.first_entry; entry < block.first_entry + 32; ++entry) {
      SetPaletteEntry(Palette.CurrentPalette, entry, block.rgb.data());
    }
  }
  SetPaletteEntry(Palette.CurrentPalette, 1, FlowerScreenColour.data());
}

void FlowerTextScene() {
  TextWriterState& text = TextWriter;

  Display.FrameBuffer.fill(1);
  DrawCornerLogo();
  PresentFrame();
  LoadFlowerPalette();
  WaitRetrace();
  SetPalette();
  WaitTwentyFrames();

  // The first page is typed: one more letter every cycle of two frames.
  LayoutText(static_cast<std::uint16_t>(TextSlotOffset(0)));
  text.LetterTotal = text.LetterCount;
  text.LetterCount = 1;
  for (int cycles_left = kTypedCycles; cycles_left >= 1; --cycles_left) {
    Display.FrameBuffer.fill(kFlowerBackground);
    SwayText();
    DrawFlowerParts();
    DrawText();
    DrawCornerLogo();
    PresentFrame();
    Display.FrameBuffer.fill(kFlowerBackground);
    DrawFlowerParts();
    DrawText();
    DrawCornerLogo();
    PresentFrame();
    const bool last = Input.KeyState != kKeyNothing;
    if (text.LetterCount != text.LetterTotal) ++text.LetterCount;
    if (last) break;
  }
  if (Input.KeyState == kKeyQuit) return;

  // The second page comes whole, over the whole picture; the parts are in place from now on.
  FlowerText.FlowerRise = 0;
  FlowerText.FlowerSlide = 0;
  ShowFlowerPicture();
  LayoutText(static_cast<std::uint16_t>(TextSlotOffset(1)));
  for (int cycles_left = kSwayCycles; cycles_left >= 1; --cycles_left) {
    CopyPictureToFrameBuffer();
    SwayText();
    DrawFlowerParts();
    DrawText();
    DrawCornerLogo();
    PresentFrame();
    CopyPictureToFrameBuffer();
    DrawFlowerParts();
    DrawText();
    DrawCornerLogo();
    PresentFrame();
    if (Input.KeyState != kKeyNothing) break;
  }
  ShowFlowerPicture();
}

namespace {

void DrawFlowerParts() {
  State& s = FlowerText;
  const std::uint8_t* picture = assets::FlowerPicture;
  std::uint8_t* frame = Display.FrameBuffer.data();

  constexpr int kFlowerPlace = kFlowerPartRow * kScreenWidth;
  for (int j = 0; j < kFlowerPartRows; ++j) {
    const int row = kScreenWidth * j;
    std::memcpy(frame + kFlowerPlace + row, picture + kFlowerPlace - s.FlowerRise + row, kFlowerPartColumns);
  }
  if (s.FlowerRise != 0) s.FlowerRise = static_cast<std::uint16_t>(s.FlowerRise - kScreenWidth);

  // The petal comes in cut off at column 318, its left edge first.
  const int width = kPetalPartColumns - s.FlowerSlide;
  for (int j = 0; j < kPetalPartRows; ++j) {
    const int row = kScreenWidth * j;
    std::memcpy(frame + row + kPetalPartColumn + s.FlowerSlide, picture + row + kPetalPartColumn,
                static_cast<std::size_t>(width));
  }
  s.FlowerSlide = s.FlowerSlide <= 1 ? 0 : static_cast<std::uint16_t>(s.FlowerSlide - 2);
}

void ShowFlowerPicture() {
  CopyPictureToFrameBuffer();
  DrawCornerLogo();
  PresentFrame();
  WaitTwentyFrames();
}

}  // namespace

}  // namespace retrace::flower_text
