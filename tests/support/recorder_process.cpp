// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/recorder_process.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>

namespace retrace::testing {

namespace fs = std::filesystem;

// Runs the recorder as a child whose standard error is caught in a scratch file, and turns the way
// it ends into one number. The scratch directory is built before the process, which needs its
// path.
RecorderProcess::RecorderProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                                 const fs::path& output)
    : errors_dir_("retrace-recorder-process"),
      process_(RecorderArgv(arguments), {.env = environment, .output = output, .errors = errors_dir_ / "stderr.txt"}) {
  if (!process_.started()) throw std::runtime_error("cannot start the recorder");
}

void RecorderProcess::Signal(int signal_number) { process_.Signal(signal_number); }

int RecorderProcess::Wait(int timeout_ms) {
  if (!process_.Wait(std::chrono::milliseconds(timeout_ms))) {
    process_.Signal(SIGKILL);
    process_.Wait();
    return -1;
  }
  const int code = process_.exit_code();
  // Process reports signal N as -N, so -9 becomes 265; -1 is left to mean the timeout alone.
  return code >= 0 ? code : 256 - code;
}

std::string RecorderProcess::errors() const { return ReadWholeFile(errors_dir_ / "stderr.txt"); }

}  // namespace retrace::testing
