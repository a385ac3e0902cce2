// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/progress.h"

#include <time.h>

#include <cstdio>

#include "platform/refresh_clock.h"

namespace retrace {

namespace {

constexpr double kSecondsBetweenLines = 0.25;

// Monotonic, so setting the system's clock cannot disturb the intervals measured here.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

void Progress::Start() {
  on_ = true;
  // Starting `shown_` at the same moment holds back the first line for a quarter second, which
  // also keeps the elapsed time that Refresh divides by above zero.
  started_ = shown_ = Now();
}

void Progress::Refresh(std::uint32_t refresh) {
  if (!on_) return;
  const double now = Now();
  if (now - shown_ < kSecondsBetweenLines) return;
  shown_ = now;
  // Refreshes count from 0, so refresh N completes N + 1 of them.
  const double show_seconds = (refresh + 1) / static_cast<double>(kRefreshesPerSecond);
  char line[128];
  std::snprintf(line, sizeof line, "refresh %u, %d:%04.1f of the show, %.1fx real time", refresh,
                static_cast<int>(show_seconds) / 60, show_seconds - 60 * (static_cast<int>(show_seconds) / 60),
                show_seconds / (now - started_));
  Show(line);
}

void Progress::Say(const std::string& what) {
  if (on_) Show(what);
}

void Progress::Stop() {
  if (!on_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  on_ = false;
}

void Progress::Show(const std::string& line) {
  // The carriage return goes back over the old line, and the escape sequence clears what a longer
  // one left behind.
  std::fprintf(stderr, "\rretrace-record: %s\033[K", line.c_str());
  std::fflush(stderr);
}

}  // namespace retrace
