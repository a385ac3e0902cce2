// SPDX-License-Identifier: GPL-2.0-or-later
// The clock a backend that plays in real time paces its refreshes by: nanoseconds since it was
// started, on a clock that never jumps, and a sleep until a moment on it that wakes on time
// without spinning. The host's forms are in platform/posix/ (clock_nanosleep) and platform/windows/
// (a high-resolution waitable timer).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace retrace {

class PacingClock {
 public:
  PacingClock();
  ~PacingClock();
  PacingClock(const PacingClock&) = delete;
  PacingClock& operator=(const PacingClock&) = delete;

  // From now on Now() counts from 0.
  void Start();
  std::int64_t Now() const;
  // Until Now() reaches `due`, or earlier once `stop` is set and the sleep is interrupted. One
  // thread at a time.
  void SleepUntil(std::int64_t due, const std::atomic<bool>& stop);

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace retrace
