// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/file_events.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

namespace retrace::testing {

// The descriptor is non-blocking so that Next can read until the queue is empty and then wait in
// poll. If inotify_init1 fails, fd_ is -1, Watch returns -1 and Next returns an empty list at
// once.
FileEvents::FileEvents() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileEvents::~FileEvents() {
  if (fd_ >= 0) close(fd_);
}

int FileEvents::Watch(const std::filesystem::path& directory, std::uint32_t mask) {
  return fd_ >= 0 ? inotify_add_watch(fd_, directory.c_str(), mask) : -1;
}

std::vector<FileEvents::Event> FileEvents::Next(std::chrono::milliseconds timeout) {
  std::vector<Event> events;
  if (fd_ < 0) return events;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events.push_back({event->wd, event->mask, event->len > 0 ? event->name : ""});
      // Records vary in size: len counts the name with its padding, so a 16-byte header with len
      // 16 advances 32 bytes.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (n > 0) continue;  // more may be queued behind a full buffer
    // The timeout bounds only the wait for a first event; once the queue is drained, whatever was
    // gathered is returned.
    if (!events.empty()) return events;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return events;
    pollfd ready{fd_, POLLIN, 0};
    // A timeout or an interrupting signal needs no case of its own, since the loop reads again and
    // rechecks the deadline.
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

DirectoryWatch::DirectoryWatch(const std::filesystem::path& directory) {
  if (events_.Watch(directory, IN_CREATE | IN_MOVED_TO) < 0) {
    throw std::runtime_error("cannot watch " + directory.string());
  }
}

bool DirectoryWatch::WaitFor(const std::function<bool(const std::string&)>& wanted, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Unwanted names use up the same budget: one arriving after 300 of 1000 ms leaves 700. A match
    // discards the rest of its batch.
    for (const FileEvents::Event& event : events_.Next(left)) {
      if (!event.name.empty() && wanted(event.name)) return true;
    }
  }
}

}  // namespace retrace::testing
