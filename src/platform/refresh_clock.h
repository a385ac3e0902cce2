// SPDX-License-Identifier: GPL-2.0-or-later
// The clock of a backend that plays in real time: refresh k begins exactly k/70 s after the clock's
// start, so the clock never drifts, however late the wake-ups fall.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace retrace {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kRefreshesPerSecond = 70;
// The sound of one refresh: 1/70 s at kAudioRate, 630 stereo frames.
inline constexpr auto kAudioFramesPerRefresh = static_cast<std::uint32_t>(kAudioRate / kRefreshesPerSecond);

constexpr std::int64_t RefreshStartNanos(std::uint32_t refresh) {
  return static_cast<std::int64_t>(refresh) * kNanosPerSecond / kRefreshesPerSecond;
}

// The refresh under way `nanos` after the clock's start.
constexpr std::uint32_t RefreshAtNanos(std::int64_t nanos) {
  return nanos <= 0 ? 0 : static_cast<std::uint32_t>(nanos * kRefreshesPerSecond / kNanosPerSecond);
}

// The refresh that begins when refresh `next` is due and the clock reads `nanos`: `next`, or, when
// the show fell behind, the one under way now. The refreshes between are gone (missed), as on the
// real machine, where the main flow that is late for a retrace meets the next one.
constexpr std::uint32_t RefreshToBegin(std::uint32_t next, std::int64_t nanos) {
  const std::uint32_t current = RefreshAtNanos(nanos);
  return current > next ? current : next;
}

}  // namespace retrace
