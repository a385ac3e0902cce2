// Child processes for the tests, all started one way: a program and its arguments (no shell), an
// environment the test controls, and its output in files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace retrace::testing {

struct ProcessOptions {
  // NAME=VALUE settings added to the test's own environment, from which every SDL_ setting is left
  // out first: a test alone decides which drivers SDL takes.
  std::vector<std::string> env{};
  // Where standard output goes; /dev/null when empty.
  std::filesystem::path output{};
  // Where standard error goes; with standard output when empty.
  std::filesystem::path errors{};
};

// Starts `argv` (argv[0] the program's path) with standard input from /dev/null. Returns its
// process id, or -1 when it could not be started.
pid_t StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Waits for `pid` to end: its exit code, or -1 when it did not exit normally.
int WaitForExit(pid_t pid);

// StartProcess, then WaitForExit.
int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace retrace::testing
