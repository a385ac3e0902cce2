// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record as a process of its own, for tests that signal it from outside or watch what it
// makes while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace retrace::testing {

class RecorderProcess {
 public:
  // Starts retrace-record with `arguments`; `environment` holds NAME=VALUE settings added to the
  // test's own. Its standard output goes to `output` when given (else nowhere), its standard error
  // to a file that errors() reads. A recorder still running when the object goes is killed.
  explicit RecorderProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                           const std::filesystem::path& output = {});
  RecorderProcess(const RecorderProcess&) = delete;
  RecorderProcess& operator=(const RecorderProcess&) = delete;

  pid_t pid() const { return process_.pid(); }
  // Sends `signal_number` to the process, as kill(1) does.
  void Signal(int signal_number);
  // Waits for it to end, for at most `timeout_ms`: its exit code, 256 + N if signal N killed it,
  // or -1 if it had to be killed at the timeout.
  int Wait(int timeout_ms = 60000);
  // What it wrote to standard error (complete once it has ended).
  std::string errors() const;

 private:
  ScratchDir errors_dir_;
  Process process_;
};

}  // namespace retrace::testing
