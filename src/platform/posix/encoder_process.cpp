// SPDX-License-Identifier: GPL-2.0-or-later
// ffmpeg as a child on a POSIX host: posix_spawnp with its descriptors placed (frames on 0, its
// messages into a memory file on 2, the sound on 3, our fresh file on 4) and nothing else of ours
// passed on, in a process group of its own; the frames handed to their pipe with vmsplice. Our
// ends of the pipes never block; the video's thread waits in one poll for them, for news (a pipe
// of its own) and for ffmpeg's end (a pidfd). How busy ffmpeg is comes from /proc.
#include "platform/headless/encoder_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/headless/output_file.h"
#include "platform/posix/posix_files.h"

extern char** environ;

namespace retrace {

namespace {

// The pipes' size: fewer switches between the two programs for a frame of several megabytes.
constexpr int kPipeBytes = 1 << 20;
// Of ffmpeg's messages, the last so many bytes are read for the one that says why it failed.
constexpr std::size_t kErrorTail = 4096;

// Moves `fd` to a descriptor of 10 or more, so that placing the child's descriptors 0 to 4 never
// overwrites one that is still to be placed.
int Raise(int fd) {
  if (fd < 0) return fd;
  const int raised = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return raised;
}

void Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A descriptor that becomes readable when process `pid` ends, or -1 where the host has none (the
// process is then looked at at every wait's end).
int ProcessDescriptor(pid_t pid) {
#if defined(SYS_pidfd_open)
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? Raise(static_cast<int>(fd)) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// The fields of a /proc stat file after the program's name (which may hold spaces and
// parentheses): the state first.
std::vector<std::string> StatFields(const std::string& path) {
  std::vector<std::string> fields;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fields;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return fields;
  const std::string_view stat(text, static_cast<std::size_t>(n));
  const auto name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return fields;
  std::size_t at = name_end + 1;
  while (at < stat.size()) {
    const std::size_t begin = stat.find_first_not_of(" \n", at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(stat.find_first_of(" \n", begin), stat.size());
    fields.emplace_back(stat.substr(begin, end - begin));
    at = end;
  }
  return fields;
}

EncoderSent SendPart(const void* bytes, std::size_t size, std::size_t& done, auto write_some) {
  const std::size_t n = WriteAll(static_cast<const std::uint8_t*>(bytes) + done, size - done, write_some);
  done += n;
  if (done == size) return EncoderSent::All;
  return errno == EAGAIN ? EncoderSent::Blocked : EncoderSent::Failed;
}

}  // namespace

struct EncoderProcess::Host {
  pid_t child = -1;
  int child_fd = -1;     // readable once ffmpeg has ended
  int frames_read = -1;  // the pipes' ends ffmpeg reads, until it is started
  int sound_read = -1;
  int output = -1;
  int frames = -1;  // the pipes' ends we write
  int sound = -1;
  int errors = -1;  // what ffmpeg writes to its standard error
  int wake_read = -1;  // readable when there is news for the video's thread
  int wake_write = -1;
  mutable std::mutex mutex;
  bool reaped = false;  // guarded by mutex

  void Signal(int signal_number) {
    std::lock_guard<std::mutex> lock(mutex);
    // Not once it is reaped: its process ID, and so its group's, may then be another's. The group
    // holds whatever ffmpeg started too.
    if (!reaped && child > 0) kill(-child, signal_number);
  }
};

EncoderProcess::EncoderProcess() : host_(std::make_unique<Host>()) {}

EncoderProcess::~EncoderProcess() {
  if (host_->child > 0 && !host_->reaped) {
    Kill();
    Reap();
  }
  for (int* fd : {&host_->frames_read, &host_->sound_read, &host_->output, &host_->frames, &host_->sound,
                  &host_->errors, &host_->wake_read, &host_->wake_write, &host_->child_fd}) {
    Close(*fd);
  }
}

std::string EncoderProcess::SoundInput() const { return "pipe:3"; }

// Our own fresh file, open on descriptor 4: ffmpeg opens it again through the descriptor, so no
// one can swap something else in under the name meanwhile.
std::string EncoderProcess::Output() const { return "file:/dev/fd/4"; }

std::string EncoderProcess::Prepare(const OutputFile& file) {
  int frames[2] = {-1, -1};
  int sound[2] = {-1, -1};
  if (pipe2(frames, O_CLOEXEC) != 0 || pipe2(sound, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int fd : {frames[0], frames[1], sound[0], sound[1]}) {
      if (fd >= 0) close(fd);
    }
    return std::strerror(error);
  }
  int setup_error = 0;
  const auto noted = [&setup_error](int fd) {
    if (fd < 0 && setup_error == 0) setup_error = errno;
    return fd;
  };
  host_->frames_read = noted(Raise(frames[0]));
  host_->sound_read = noted(Raise(sound[0]));
  host_->frames = noted(Raise(frames[1]));
  host_->sound = noted(Raise(sound[1]));
  host_->errors = noted(Raise(static_cast<int>(memfd_create("ffmpeg-errors", MFD_CLOEXEC))));
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0 && setup_error == 0) setup_error = errno;
  host_->wake_read = Raise(wake[0]);
  host_->wake_write = Raise(wake[1]);
  host_->output = noted(fcntl(file.fd(), F_DUPFD_CLOEXEC, 10));
  fcntl(host_->frames, F_SETPIPE_SZ, kPipeBytes);
  fcntl(host_->sound, F_SETPIPE_SZ, kPipeBytes);
  // Our ends never block: the thread waits in one place, for a pipe, ffmpeg's end or news.
  for (const int fd : {host_->frames, host_->sound}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return setup_error != 0 ? std::strerror(setup_error) : "";
}

std::string EncoderProcess::Start(const std::vector<std::string>& arguments, bool& missing) {
  std::vector<std::string> text = {"ffmpeg"};
  text.insert(text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, host_->frames_read, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, host_->errors, 2);
  posix_spawn_file_actions_adddup2(&actions, host_->sound_read, 3);
  posix_spawn_file_actions_adddup2(&actions, host_->output, 4);
  // Nothing else of ours reaches ffmpeg, not even a descriptor inherited without close-on-exec.
  // (A C library without closefrom, as the web page's, can start no program anyway.)
#if defined(__GLIBC__)
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: a Ctrl-C at the terminal is ours to act on (we end ffmpeg ourselves),
  // not a signal for ffmpeg to finish the file by itself. Nothing held or ignored is passed on.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawnp(&host_->child, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  Close(host_->frames_read);
  Close(host_->sound_read);
  Close(host_->output);
  if (spawned != 0) {
    host_->child = -1;
    missing = spawned == ENOENT;
    return std::strerror(spawned);
  }
  host_->child_fd = ProcessDescriptor(host_->child);
  return "";
}

std::string EncoderProcess::MissingAdvice() const { return "install it: apt install ffmpeg"; }

std::size_t EncoderProcess::frames_buffer_bytes() const {
  const int pipe_bytes = fcntl(host_->frames, F_GETPIPE_SZ);
  return pipe_bytes > 0 ? static_cast<std::size_t>(pipe_bytes) : kPipeBytes;
}

// The frame's pages are handed to the pipe, not copied; ffmpeg copies them out.
EncoderSent EncoderProcess::SendFrame(const void* bytes, std::size_t size, std::size_t& done) {
  return SendPart(bytes, size, done, [this](const std::uint8_t* at, std::size_t left, std::size_t) {
    iovec part{const_cast<std::uint8_t*>(at), left};
    return vmsplice(host_->frames, &part, 1, SPLICE_F_NONBLOCK);
  });
}

EncoderSent EncoderProcess::SendSound(const void* bytes, std::size_t size, std::size_t& done) {
  return SendPart(bytes, size, done, [this](const std::uint8_t* at, std::size_t left, std::size_t) {
    return write(host_->sound, at, left);
  });
}

void EncoderProcess::Wake() {
  const char news = 1;
  // A full pipe is news enough.
  (void)!write(host_->wake_write, &news, 1);
}

bool EncoderProcess::WaitForNews(bool frames_blocked, bool sound_blocked, int ms) {
  pollfd waits[4] = {{host_->wake_read, POLLIN, 0},
                     {host_->child_fd, POLLIN, 0},
                     {frames_blocked ? host_->frames : -1, POLLOUT, 0},
                     {sound_blocked ? host_->sound : -1, POLLOUT, 0}};
  const int ready = poll(waits, 4, ms);
  if ((waits[0].revents & POLLIN) != 0) {
    char news[64];
    while (read(host_->wake_read, news, sizeof news) > 0) {
    }
  }
  return ready != 0;
}

bool EncoderProcess::Ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(host_->child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == host_->child;
}

EncoderActivity EncoderProcess::Activity() const {
  EncoderActivity activity;
  const std::string base = "/proc/" + std::to_string(host_->child);
  const std::vector<std::string> fields = StatFields(base + "/stat");
  // state, ppid, pgrp, session, tty, tpgid, flags, four fault counts, user time, system time
  if (fields.size() < 13) return activity;
  activity.work = std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
  DIR* tasks = opendir((base + "/task").c_str());
  if (tasks == nullptr) return activity;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::vector<std::string> task_fields = StatFields(base + "/task/" + task->d_name + "/stat");
    const char state = task_fields.empty() || task_fields[0].empty() ? 'S' : task_fields[0][0];
    if (state == 'R' || state == 'D' || state == 'T' || state == 't') activity.busy = true;
  }
  closedir(tasks);
  activity.known = true;
  return activity;
}

void EncoderProcess::CloseInputs() {
  Close(host_->frames);
  Close(host_->sound);
}

void EncoderProcess::Terminate() { host_->Signal(SIGTERM); }

void EncoderProcess::Kill() { host_->Signal(SIGKILL); }

EncoderEnd EncoderProcess::Reap() {
  {
    std::lock_guard<std::mutex> lock(host_->mutex);
    host_->reaped = true;
  }
  int status = 0;
  while (waitpid(host_->child, &status, 0) < 0 && errno == EINTR) {
  }
  EncoderEnd end;
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : 0;
  end.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

// The last line of what ffmpeg wrote, without its end of line.
std::string EncoderProcess::LastWords() const {
  const int fd = host_->errors;
  if (fd < 0) return "";
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  const off_t from = size > static_cast<off_t>(kErrorTail) ? size - static_cast<off_t>(kErrorTail) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), from);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto newline = text.find_last_of("\r\n");
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace retrace
