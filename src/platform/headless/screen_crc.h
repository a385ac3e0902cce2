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
// one that did is brought up to date from the changed span alone (CRC-32 is linear: the change
// of the CRC is the CRC of the change, moved past the bytes after it). A whole screen is read
// again only when the mode changes.
class ScreenCrcTracker {
 public:
  std::uint32_t Crc(const Pc& pc);

 private:
  struct Part {
    const std::uint8_t* bytes;
    std::size_t size;
  };
  // Updates `crc_` for the change of `part` (at `offset` in what the CRC covers) and keeps its
  // bytes.
  void Update(const Part& part, std::size_t offset, std::size_t covered);

  bool known_ = false;
  VideoMode mode_ = VideoMode::Text3;
  std::uint32_t crc_ = 0;
  // What the CRC covers as last seen: video memory then DAC, or the text screen.
  std::array<std::uint8_t, kFrameBytes + kDacBytes> seen_{};
  std::vector<std::uint8_t> change_;
};

}  // namespace retrace
