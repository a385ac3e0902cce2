// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's CRC refresh after refresh, without reading the whole screen again each time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace retrace {

// Gives what ScreenCrc gives, for a screen seen refresh after refresh. The bytes the CRC covers
// are compared with those it covered last time; a screen that did not change keeps its CRC, and
// one where little changed (a fade, a scroller) is brought up to date from the changed span alone
// (CRC-32 is linear: the change of the CRC is the CRC of the change, moved past the bytes after
// it). Only a screen mostly new is read whole again.
class ScreenCrcTracker {
 public:
  std::uint32_t Crc(const Pc& pc);

 private:
  // What the CRC covers, in parts: video memory and DAC, or the text screen.
  struct Part {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
  };
  struct Parts {
    Part part[2];
    int count = 0;
  };
  struct Span {
    std::size_t first = 0;
    std::size_t end = 0;
  };
  static std::uint32_t WholeCrc(const Parts& parts);
  // Updates `crc_` for the change of `part` in `span` (the part at `offset` in the `covered`
  // bytes).
  void Update(const Part& part, const Span& span, std::size_t offset, std::size_t covered);

  bool known_ = false;
  VideoMode mode_ = VideoMode::Text3;
  std::uint32_t crc_ = 0;
  // What the CRC covers as last seen: video memory then DAC, or the text screen.
  std::array<std::uint8_t, kFrameBytes + kDacBytes> seen_{};
  std::vector<std::uint8_t> change_;
};

}  // namespace retrace
