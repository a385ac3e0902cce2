// retrace-record as a process of its own, for tests that signal it from outside or watch what it
// makes while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace retrace::testing {

class RecorderProcess {
 public:
  // Starts retrace-record with `arguments`; `environment` holds NAME=VALUE settings added to the
  // test's own. Its standard output goes to `output` when given (else nowhere), its standard error
  // to a file that errors() reads.
  explicit RecorderProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                           const std::filesystem::path& output = {});
  // A recorder still running is killed.
  ~RecorderProcess();
  RecorderProcess(const RecorderProcess&) = delete;
  RecorderProcess& operator=(const RecorderProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends `signal_number` to the process, as kill(1) does.
  void Signal(int signal_number) const;
  // Waits for it to end, for at most `timeout_ms`: its exit code, 256 + N if signal N killed it,
  // or -1 if it had to be killed at the timeout.
  int Wait(int timeout_ms = 60000);
  // What it wrote to standard error (complete once it has ended).
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::filesystem::path errors_dir_;
};

// Watches a directory for names made in it (created, or renamed into it). Made before the
// process starts, it misses nothing.
class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::filesystem::path& directory);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Waits until a name for which `wanted` holds is made, for at most `timeout_ms`; false if none.
  bool WaitFor(const std::function<bool(const std::string&)>& wanted, int timeout_ms = 30000);

 private:
  int fd_ = -1;
};

}  // namespace retrace::testing
