// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing on Windows: the performance counter for the time, and a high-resolution waitable timer
// for the sleep (a plain timer, or Sleep, wakes only on the system's 15.6 ms tick: at 70 refreshes
// a second that misses most of them). Where the system has no high-resolution timer, a plain one
// with the tick made 1 ms for as long as the clock lives.
#include "platform/pacing_clock.h"

#include <windows.h>
#include <timeapi.h>

#include "platform/refresh_clock.h"

namespace retrace {

namespace {

// Windows 10 1803 on; the headers at hand leave it out.
constexpr DWORD kHighResolutionTimer = 0x00000002;

}  // namespace

struct PacingClock::Host {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  HANDLE timer = nullptr;
  bool fine_tick = false;
};

PacingClock::PacingClock() : host_(std::make_unique<Host>()) {
  QueryPerformanceFrequency(&host_->frequency);
  host_->timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (host_->timer == nullptr) {
    host_->timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    host_->fine_tick = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  Start();
}

PacingClock::~PacingClock() {
  if (host_->timer != nullptr) CloseHandle(host_->timer);
  if (host_->fine_tick) timeEndPeriod(1);
}

void PacingClock::Start() { QueryPerformanceCounter(&host_->start); }

std::int64_t PacingClock::Now() const {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart - host_->start.QuadPart;
  const std::int64_t frequency = host_->frequency.QuadPart;
  return ticks / frequency * kNanosPerSecond + ticks % frequency * kNanosPerSecond / frequency;
}

void PacingClock::SleepUntil(std::int64_t due, const std::atomic<bool>& stop) {
  for (std::int64_t left = due - Now(); left > 0 && !stop.load(); left = due - Now()) {
    if (host_->timer == nullptr) {
      Sleep(static_cast<DWORD>(left / 1'000'000 + 1));
      continue;
    }
    // Relative (negative), in 100 ns units, rounded up: never early.
    LARGE_INTEGER wake{};
    wake.QuadPart = -((left + 99) / 100);
    if (!SetWaitableTimer(host_->timer, &wake, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>(left / 1'000'000 + 1));
      continue;
    }
    WaitForSingleObject(host_->timer, INFINITE);
  }
}

}  // namespace retrace
