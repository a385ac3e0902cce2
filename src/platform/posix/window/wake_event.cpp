// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace retrace {

// Lets one thread wake another that is blocked in poll, through an eventfd counter: Open makes it,
// Signal adds to it and Wait empties it.
struct WakeEvent::Host {
  int fd = -1;
};

WakeEvent::WakeEvent() : host_(std::make_unique<Host>()) {}

WakeEvent::~WakeEvent() {
  if (host_->fd >= 0) close(host_->fd);
}

bool WakeEvent::Open(std::string& failure) {
  host_->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (host_->fd < 0) failure = std::strerror(errno);
  return host_->fd >= 0;
}

void WakeEvent::Signal() {
  const std::uint64_t one = 1;
  // Can fail only when the counter is full, which leaves the waiter awake anyway.
  (void)!write(host_->fd, &one, sizeof one);
}

bool WakeEvent::Wait(int display, int timeout_ms) {
  pollfd waits[2] = {{host_->fd, POLLIN, 0}, {display, POLLIN, 0}};
  const nfds_t count = display >= 0 ? 2 : 1;
  // Input on the display alone also ends the poll, but gives false like a timeout or an
  // interrupted poll.
  if (poll(waits, count, timeout_ms) <= 0 || (waits[0].revents & POLLIN) == 0) return false;
  // One read takes the counter back to zero, so three signals before it make one wake-up.
  std::uint64_t wakes = 0;
  (void)!read(host_->fd, &wakes, sizeof wakes);
  return true;
}

}  // namespace retrace
