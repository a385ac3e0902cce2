// ffmpeg as a child on a POSIX host: posix_spawnp with its descriptors placed (frames on 0, its
// messages into a memory file on 2, the sound on 3, our fresh file on 4) and nothing else of ours
// passed on, in a process group of its own; the frames handed to their pipe with vmsplice.
#include "platform/headless/encoder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/headless/output_file.h"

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

}  // namespace

struct EncoderProcess::Host {
  pid_t child = -1;
  std::atomic<bool> reaped{false};
  int frames_read = -1;  // the pipes' ends ffmpeg reads, until it is started
  int sound_read = -1;
  int output = -1;
  int frames = -1;  // the pipes' ends we write
  int sound = -1;
  int errors = -1;  // what ffmpeg writes to its standard error
};

EncoderProcess::EncoderProcess() : host_(std::make_unique<Host>()) {}

EncoderProcess::~EncoderProcess() {
  if (host_->child > 0 && !host_->reaped.load()) {
    Kill();
    Wait();
  }
  for (int* fd : {&host_->frames_read, &host_->sound_read, &host_->output, &host_->frames, &host_->sound,
                  &host_->errors}) {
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
  host_->output = noted(fcntl(file.fd(), F_DUPFD_CLOEXEC, 10));
  fcntl(host_->frames, F_SETPIPE_SZ, kPipeBytes);
  fcntl(host_->sound, F_SETPIPE_SZ, kPipeBytes);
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
  return "";
}

std::string EncoderProcess::MissingAdvice() const { return "install it: apt install ffmpeg"; }

std::size_t EncoderProcess::frames_buffer_bytes() const {
  const int pipe_bytes = fcntl(host_->frames, F_GETPIPE_SZ);
  return pipe_bytes > 0 ? static_cast<std::size_t>(pipe_bytes) : kPipeBytes;
}

// The frame's pages are handed to the pipe, not copied; ffmpeg copies them out.
bool EncoderProcess::SendFrame(const void* bytes, std::size_t count) {
  iovec part{const_cast<void*>(bytes), count};
  while (part.iov_len > 0) {
    const ssize_t n = vmsplice(host_->frames, &part, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EPIPE;
      return false;
    }
    part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + n;
    part.iov_len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool EncoderProcess::SendSound(const void* bytes, std::size_t count) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = write(host_->sound, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EPIPE;
      return false;
    }
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

void EncoderProcess::CloseInputs() {
  Close(host_->frames);
  Close(host_->sound);
}

void EncoderProcess::Kill() {
  // Not once it is being waited for: its process ID may then be another's. (The caller keeps
  // this from racing with Wait.)
  if (host_->child > 0 && !host_->reaped.load()) kill(host_->child, SIGKILL);
}

bool EncoderProcess::killing_while_waited() const { return false; }

std::string EncoderProcess::Wait() {
  if (host_->child <= 0) return "";
  host_->reaped.store(true);
  int status = 0;
  while (waitpid(host_->child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) return "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  return "ffmpeg ended";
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
