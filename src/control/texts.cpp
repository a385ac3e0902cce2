// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/texts.h"

#include <algorithm>

#include "assets/assets.h"
#include "display/display.h"
#include "platform/pc.h"

namespace retrace {

std::array<std::uint8_t, kTextBlockBytes> TextBlock;

void ResetTexts() {
  std::copy(assets::TextBlockStored, assets::TextBlockStored + kTextBlockBytes, TextBlock.begin());
}

void UnscrambleTexts() {
  // The end is found by looking at the next byte as stored, before it is touched: the end mark
  // itself is never transformed, and the first byte always is.
  std::size_t at = 0;
  while (true) {
    TextBlock[at] = UnscrambleTextByte(TextBlock[at]);
    if (at + 1 >= TextBlock.size() || TextBlock[at + 1] == kTextBlockEnd) break;
    ++at;
  }
}

namespace {

// How long a greeting stays on screen before the show starts.
constexpr int kGreetingRefreshes = 120;

// Which greeting (0..3) the date shows, or -1 for none.
int GreetingForDate(int year, int month, int day) {
  // In this order: the first window that holds wins.
  if (month == 12 && day >= 19) return 0;
  if (month == 1 && day <= 10) return 1;
  if (month == 7 && day <= 16) return 2;
  if (year >= 2000) return 3;
  return -1;
}

}  // namespace

void ShowDateGreeting() {
  Pc& pc = ThePc();
  const CalendarDate today = pc.Today();
  const int greeting = GreetingForDate(today.year, today.month, today.day);
  if (greeting < 0) return;
  pc.SetMode(VideoMode::Text3);
  pc.PrintDollarText(reinterpret_cast<const char*>(&TextBlock[kGreetingOffsets[greeting]]));
  for (int i = 0; i < kGreetingRefreshes / 20; ++i) WaitTwentyFrames();
}

}  // namespace retrace
