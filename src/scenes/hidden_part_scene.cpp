// SPDX-License-Identifier: GPL-2.0-or-later
// The faces swing along a sine, one degree a frame: fastest at the top, resting at the bottom,
// 180 frames a swing. The part has no length of its own; it ends on the first key the handler
// reports.
#include "scenes/hidden_part_scene.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "control/input.h"
#include "control/text_block_layout.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/trig.h"
#include "scenes/text_writer.h"

namespace retrace::hidden_part {

State HiddenPart;

void Reset() { HiddenPart = State{}; }

namespace {

constexpr std::uint8_t kPurple = 4;
constexpr int kFacesTopRow = 15;
constexpr int kFacesBytes = sizeof assets::FacesPicture;
constexpr std::uint16_t kSwingEnd = 180;
constexpr std::uint16_t kPageFrames = 500;
constexpr std::uint16_t kLastPage = TextSlotOffset(15);
constexpr std::uint8_t kShadow[3] = {31, 3, 33};
constexpr std::uint8_t kSoftPink[3] = {40, 27, 39};

}  // namespace

// Entries 0..57 come from the base palette and the rest are all shadow; entry 1 is replaced last,
// since the copy would overwrite it. Only CurrentPalette changes here, so SetPalette has to
// follow.
void BuildHiddenPalette() {
  auto& palette = Palette.CurrentPalette;
  std::copy_n(assets::BasePalette, 3 * 58, palette.begin());
  for (int entry = 58; entry < kDacEntries; ++entry) SetPaletteEntry(palette, entry, kShadow);
  SetPaletteEntry(palette, 1, kSoftPink);
}

void HiddenPartScene() {
  State& s = HiddenPart;
  Display.DisplayOffset = 0;
  BuildHiddenPalette();
  SetPalette();
  // Only the swing starts afresh; the page delay and offset carry over from the last run unless
  // Reset is called.
  s.SwingOffset = 0;
  s.SwingReturning = 0;

  for (;;) {
    Display.FrameBuffer.fill(kPurple);
    // Half the offset is the angle in degrees, 0..90. The table peaks at 255, so the drop runs
    // from 0 to 63 rows and the picture's top row from 15 to 78.
    const int drop = SinTable[s.SwingOffset / 2] / 4;
    if (s.SwingReturning != 0) {
      s.SwingOffset = static_cast<std::uint16_t>(s.SwingOffset - 2);
      if (s.SwingOffset == 0) s.SwingReturning = 0;
    } else {
      s.SwingOffset = static_cast<std::uint16_t>(s.SwingOffset + 2);
      // Steps of 2 from 0 land exactly on 180 and on 0, which these equality tests rely on.
      if (s.SwingOffset == kSwingEnd) s.SwingReturning = 1;
    }
    std::memcpy(&Display.FrameBuffer[(kFacesTopRow + drop) * kScreenWidth], assets::FacesPicture, kFacesBytes);
    if (s.HiddenTextOn == 1) {
      SwayText();
      DrawText();
    }
    PresentFrame();

    // The first page is laid out after 410 frames and drawn from the next one.
    if (--s.HiddenTextDelay == 0) {
      s.HiddenTextOn = 1;
      s.HiddenTextOffset = static_cast<std::uint16_t>(s.HiddenTextOffset + kTextSlotBytes);
      LayoutText(s.HiddenTextOffset);
      s.HiddenTextDelay = kPageFrames;
      // The step comes before the layout, so going back to slot 3 makes slot 4 the next page.
      if (s.HiddenTextOffset == kLastPage) s.HiddenTextOffset = kBeforeFirstPage;
    }
    if (Input.KeyState != kKeyNothing) return;
  }
}

}  // namespace retrace::hidden_part
