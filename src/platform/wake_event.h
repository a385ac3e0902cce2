// SPDX-License-Identifier: GPL-2.0-or-later
// A wake-up one thread gives another that may be waiting for its window's events too: the window's
// thread waits for either, the show's thread gives it. The host's forms are in platform/posix/
// (an eventfd, polled with the display's connection) and platform/windows/ (an event, waited for
// with the thread's window messages).
#pragma once

#include <memory>
#include <string>

namespace retrace {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // False with `failure` set if the host could not make one.
  bool Open(std::string& failure);
  // Any thread.
  void Signal();
  // The waiting thread: until Signal, until the display has events for this thread (on POSIX
  // `display` is its connection's descriptor, or -1), or for at most `timeout_ms`. True when it was
  // Signal; the wake-up is then used up.
  bool Wait(int display, int timeout_ms);

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace retrace
