// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pacing_clock.h"

#include <cerrno>
#include <ctime>

#include "platform/refresh_clock.h"

namespace retrace {

// Measures nanoseconds from a restartable start on the monotonic clock and sleeps until points on
// that same scale, so setting the wall clock disturbs neither.
struct PacingClock::Host {
  timespec start{};
};

PacingClock::PacingClock() : host_(std::make_unique<Host>()) { Start(); }

PacingClock::~PacingClock() = default;

void PacingClock::Start() { clock_gettime(CLOCK_MONOTONIC, &host_->start); }

std::int64_t PacingClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - host_->start.tv_sec) * kNanosPerSecond + (now.tv_nsec - host_->start.tv_nsec);
}

void PacingClock::SleepUntil(std::int64_t due, const std::atomic<bool>& stop) {
  timespec wake{};
  // Adding the start's nanoseconds before the split carries whole seconds over: 900,000,000 plus
  // 200,000,000 gives one second and 100,000,000.
  const std::int64_t at = host_->start.tv_nsec + due;
  wake.tv_sec = host_->start.tv_sec + at / kNanosPerSecond;
  wake.tv_nsec = at % kNanosPerSecond;
  // The wake time is absolute, so resuming after a signal adds no delay.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    if (stop.load()) return;
  }
}

}  // namespace retrace
