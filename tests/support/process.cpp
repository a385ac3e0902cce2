// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string_view>
#include <thread>

// Starts child processes with chosen files, descriptors, environment and working directory, waits
// for them with or without a time limit, and streams what they write. A Process owns its child
// until waitpid has collected it; reaped_ marks that point, and also a start that failed, and from
// then on the pid is neither signalled nor waited for, since the system may give it to another
// process. RunProcess, StreamOutput and RunForOutput each wrap one Process from start to end.
extern char** environ;

namespace retrace::testing {

namespace {

// The programs under test may be others than this build's: RETRACE_RECORDER_UNDER_TEST,
// RETRACE_WINDOW_UNDER_TEST and RETRACE_PROBE_UNDER_TEST name a program to start in their place (tests/windows/ runs the Windows
// programs under Wine this way, with the very tests the native ones pass).
void SubstituteProgramUnderTest(std::string& program) {
  for (const auto& [built, variable] : {std::pair{RETRACE_RECORD_BINARY, "RETRACE_RECORDER_UNDER_TEST"},
                                        std::pair{RETRACE_WINDOW_PROGRAM, "RETRACE_WINDOW_UNDER_TEST"},
                                        std::pair{RETRACE_PROBE_PROGRAM, "RETRACE_PROBE_UNDER_TEST"}}) {
    const char* other = std::getenv(variable);
    // Only an exact match with the built path is replaced, and an empty variable counts as unset.
    if (program == built && other != nullptr && other[0] != '\0') program = other;
  }
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn;
// the closing null ends the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string_view NameOf(std::string_view setting) { return setting.substr(0, setting.find('=')); }

// The inherited environment less what the test takes out or sets itself (with both in the block,
// the child's getenv would find the inherited one first), then the test's settings.
std::vector<std::string> Environment(const ProcessOptions& options) {
  const auto set_by_test = [&](std::string_view name) {
    return std::any_of(options.env.begin(), options.env.end(),
                       [&](const std::string& setting) { return NameOf(setting) == name; });
  };
  const auto unset_by_test = [&](std::string_view name) {
    return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end();
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = NameOf(entry);
    // SDL settings of the surrounding session are dropped by default, but those in options.env
    // still reach the child, as they are added after this loop.
    if (!options.keep_sdl_settings && name.starts_with("SDL_")) continue;
    if (unset_by_test(name) || set_by_test(name)) continue;
    env.emplace_back(entry);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

int DecodeStatus(int status) {
  // An exit with 3 gives 3, and death by SIGKILL (9) gives -9.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) {
    // Nothing was started, so the destructor and the waits must leave pid_ alone.
    reaped_ = true;
    return;
  }
  std::vector<std::string> args = argv;
  SubstituteProgramUnderTest(args[0]);
  std::vector<std::string> env = Environment(options);
  const std::string input = options.input.empty() ? "/dev/null" : options.input.string();
  const std::string output = options.output.empty() ? "/dev/null" : options.output.string();
  const std::string errors = options.errors.string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.share_errors && errors.empty()) {
    // File actions run in the order they are added, so descriptor 1 is already open here and
    // errors go wherever output goes.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else if (!options.share_errors) {
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Coming after the opens, a pair that names 0, 1 or 2 replaces the file opened there. The copies
  // made by dup2 stay open across exec even if ours are close-on-exec.
  for (const auto& [ours, theirs] : options.descriptors) posix_spawn_file_actions_adddup2(&actions, ours, theirs);
  // Last, so that the files above are where the test named them.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask would otherwise pass through exec, and the child's
  // behaviour would depend on how the test program was started.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);
  pid_t pid = -1;
  // The result is an error number, not -1 with errno; a name without a slash is looked up in PATH.
  const int failed =
      posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    reaped_ = true;
    return;
  }
  pid_ = pid;
  // Its end can then be waited for with a timeout, without looking again and again.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
  if (!reaped_) {
    // SIGKILL cannot be caught or ignored, so the wait that follows comes to an end, and
    // collecting the child leaves no zombie.
    kill(pid_, SIGKILL);
    Wait();
  }
  if (pidfd_ >= 0) close(pidfd_);
}

void Process::Reap(int status) {
  reaped_ = true;
  exit_code_ = DecodeStatus(status);
}

void Process::Wait() {
  int status = 0;
  if (!reaped_ && waitpid(pid_, &status, 0) == pid_) Reap(status);
}

bool Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    int status = 0;
    // Looking at the child comes before looking at the clock, so a timeout of 0 is one check
    // without blocking; running() relies on this.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      Reap(status);
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pidfd_ >= 0) {
      pollfd ended{pidfd_, POLLIN, 0};
      // Whatever poll returns, the loop goes back to waitpid, which alone decides whether the
      // child has ended.
      poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      // A kernel without process descriptors: look again now and then.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  return true;
}

// Collects the child if it has ended, so exit_code() is set once this returns false for a started
// process.
bool Process::running() { return !Wait(std::chrono::milliseconds(0)); }

void Process::Signal(int signal_number) {
  if (!reaped_) kill(pid_, signal_number);
}

int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Process process(argv, options);
  if (!process.started()) return -1;
  process.Wait();
  // Death by a signal is folded into -1 here: a child ended by SIGSEGV has -11 in the Process, but
  // the caller gets -1.
  return process.exit_code() >= 0 ? process.exit_code() : -1;
}

bool ReadUntilClosed(int fd, std::chrono::milliseconds timeout, const std::function<void(std::string_view)>& take) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew each round from one deadline, so output that trickles in cannot stretch the
    // time limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    // A timeout or an interrupted poll leads back to the deadline check.
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero means that every copy of the pipe's write end is closed, those of the child's own
    // children included. Until then take gets pieces cut anywhere, not whole lines.
    if (n <= 0) return true;
    take(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

int StreamOutput(const std::vector<std::string>& argv, const std::function<void(std::string_view)>& take,
                 ProcessOptions options, std::chrono::milliseconds timeout) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  // With no output file, Process first opens /dev/null as descriptor 1, and the pair added below
  // then puts the pipe in its place.
  options.output.clear();
  if (options.errors.empty() && !options.share_errors) options.errors = "/dev/null";
  options.descriptors.emplace_back(pipe_fds[1], 1);
  Process process(argv, options);
  // Our own copy of the write end must go, or the reading below would never see the end of the
  // stream and would run until the timeout.
  close(pipe_fds[1]);
  if (!process.started()) {
    close(pipe_fds[0]);
    return -1;
  }
  const bool timed_out = !ReadUntilClosed(pipe_fds[0], timeout, take);
  close(pipe_fds[0]);
  // Killed first, so that the wait without a limit returns.
  if (timed_out) process.Signal(SIGKILL);
  process.Wait();
  return timed_out ? -1 : process.exit_code();
}

CommandResult RunForOutput(const std::vector<std::string>& argv, ProcessOptions options,
                           std::chrono::milliseconds timeout) {
  CommandResult result;
  // Output that arrived before a timeout is kept, though the exit code is then -1.
  result.exit_code = StreamOutput(
      argv, [&](std::string_view piece) { result.output.append(piece); }, std::move(options), timeout);
  return result;
}

std::vector<std::string> InMountNamespace(const std::string& script, const std::vector<std::string>& arguments) {
  // Tried once per test program and remembered: plain -m needs the privilege to make a mount
  // namespace, while -rm first maps the user to root in a new user namespace. If neither can run
  // true, the list stays empty and callers get an empty command.
  static const std::vector<std::string> unshare = [] {
    for (const auto& words : {std::vector<std::string>{"unshare", "-m"}, std::vector<std::string>{"unshare", "-rm"}}) {
      std::vector<std::string> probe = words;
      probe.emplace_back("true");
      if (RunProcess(probe, {.errors = "/dev/null"}) == 0) return words;
    }
    return std::vector<std::string>{};
  }();
  if (unshare.empty()) return {};
  std::vector<std::string> argv = unshare;
  // The last "sh" becomes $0 of the script, so the first of arguments is its $1.
  argv.insert(argv.end(), {"sh", "-c", script, "sh"});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace retrace::testing
