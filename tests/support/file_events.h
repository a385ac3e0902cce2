// SPDX-License-Identifier: GPL-2.0-or-later
// What happens to names in directories, as inotify tells it: for tests that act the moment a
// program makes (or removes) a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace retrace::testing {

// One inotify instance and the directories it watches. Watches made before the program starts
// miss nothing.
class FileEvents {
 public:
  FileEvents();
  ~FileEvents();
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Watches `directory` for the IN_* events in `mask`: the watch's number, or -1 if it cannot.
  int Watch(const std::filesystem::path& directory, std::uint32_t mask);

  struct Event {
    int watch = -1;
    std::uint32_t mask = 0;
    std::string name;  // empty for an event of the directory itself
  };
  // The events that have come, in order; if none has yet, waits up to `timeout` for one (none: an
  // empty list).
  std::vector<Event> Next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

 private:
  int fd_ = -1;
};

// Watches a directory for names made in it (created, or renamed into it).
class DirectoryWatch {
 public:
  // Throws if the directory cannot be watched.
  explicit DirectoryWatch(const std::filesystem::path& directory);

  // Waits until a name for which `wanted` holds is made, for at most `timeout_ms`; false if none.
  bool WaitFor(const std::function<bool(const std::string&)>& wanted, int timeout_ms = 30000);

 private:
  FileEvents events_;
};

}  // namespace retrace::testing
