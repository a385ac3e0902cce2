// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes for the tests, all started one way: a program and its arguments (no shell), an
// environment the test controls, its standard streams where the test says, and every signal at its
// default and none held, whatever the test runner was started with (a shell's background job has
// SIGINT and SIGQUIT ignored).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace retrace::testing {

struct ProcessOptions {
  // NAME=VALUE settings added to the test's own environment; each replaces the inherited one of
  // its name.
  std::vector<std::string> env{};
  // Names of inherited settings the child does not get.
  std::vector<std::string> unset{};
  // Every inherited SDL_ setting is left out unless this is set: a test alone decides which drivers
  // SDL takes.
  bool keep_sdl_settings = false;
  // The child's working directory; the test's own when empty.
  std::filesystem::path cwd{};
  // Where standard input comes from; /dev/null when empty.
  std::filesystem::path input{};
  // Where standard output goes; /dev/null when empty.
  std::filesystem::path output{};
  // Where standard error goes; with standard output when empty.
  std::filesystem::path errors{};
  // Standard error is the test's own instead (`errors` is then not used): what the child says
  // shows with what the test says.
  bool share_errors = false;
  // Descriptors of the test's that the child gets, as {the test's, the child's number}: after the
  // redirections above, so they may replace them.
  std::vector<std::pair<int, int>> descriptors{};
};

// A started child, killed (and reaped) if it is still running when the object goes. argv[0] is the
// program's path, or a name looked up on the test's PATH.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // False when the program could not be started (it then counts as ended with exit code 127).
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits up to `timeout` for the child to end; false if it is still running.
  bool Wait(std::chrono::milliseconds timeout);
  // Waits as long as it takes.
  void Wait();
  bool running();
  // Sends `signal_number`, as kill(1) does, unless the child has been reaped.
  void Signal(int signal_number);
  // The exit code, or -(signal number) when a signal ended the child. Only once it has ended.
  int exit_code() const { return exit_code_; }

 private:
  void Reap(int status);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int exit_code_ = 127;
};

// Starts `argv`, then waits for it to end: its exit code, or -1 when it could not be started or did
// not exit normally.
int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

struct CommandResult {
  int exit_code = -1;  // as Process's; -1 also when the command did not finish in time
  std::string output;  // standard output
};

// Runs `argv` to its end, or kills it after `timeout`, and keeps what it writes to standard output.
// `options.output` does not apply; standard error goes to `options.errors` (/dev/null when empty)
// unless it is shared.
CommandResult RunForOutput(const std::vector<std::string>& argv, ProcessOptions options = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

// As RunForOutput, but standard output goes to `take` piece by piece as it comes, and is not kept:
// for output too big to hold whole. The exit code, as RunForOutput's.
int StreamOutput(const std::vector<std::string>& argv, const std::function<void(std::string_view)>& take,
                 ProcessOptions options = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Reads `fd` until every writer has closed it (or reading fails: a terminal whose far end has
// gone), handing each piece to `take`. False when `timeout` passed first.
bool ReadUntilClosed(int fd, std::chrono::milliseconds timeout, const std::function<void(std::string_view)>& take);

// `script` for sh, with `arguments` as its $1, $2 ..., in a mount namespace of its own where it may
// mount file systems no one else sees: the words to start it with, or none where this machine
// allows no such namespace (that takes root, or user namespaces: unshare -m, or unshare -rm).
std::vector<std::string> InMountNamespace(const std::string& script, const std::vector<std::string>& arguments = {});

}  // namespace retrace::testing
