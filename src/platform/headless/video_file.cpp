#include "platform/headless/video_file.h"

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
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/headless/quote.h"
#include "platform/headless/wav_file.h"
#include "platform/posix/posix_files.h"
#include "platform/refresh_clock.h"

extern char** environ;

namespace retrace {

namespace {

// Refreshes in hand (copies of the screen, not drawn frames): so far the sound may run ahead of
// the frames, 0.9 s of it, more than ffmpeg reads of the sound alone at its start.
constexpr std::size_t kRefreshesInHand = 64;
// The pipes' size: fewer switches between the two programs for a frame of several megabytes.
constexpr int kPipeBytes = 1 << 20;
// Of ffmpeg's messages, the last so many bytes are read for the one that says why it failed.
constexpr std::size_t kErrorTail = 4096;
// While the thread waits on ffmpeg it looks at how ffmpeg does this often. ffmpeg that has taken
// nothing for kIdle while using no processor time at all, not even waiting on a disk, waits for
// something other than us, which will not come: it has stopped, on a full disk, say, or having
// been told to end from outside (it then waits for the sound that the frames it no longer reads
// hold up).
constexpr int kWatchMs = 250;
constexpr auto kIdle = std::chrono::milliseconds(500);
// ffmpeg that is to end (it failed, or the video was abandoned) is killed if it has not ended by
// itself after this long; killed, it is waited for at most kKilledMs (it may hang in the kernel).
constexpr auto kGrace = std::chrono::milliseconds(500);
constexpr auto kKilled = std::chrono::seconds(5);

// The encoder's settings (docs/performance.md has the measurements). The picture goes to x264 in
// RGB, as it is: 4:2:0 blurs every colour edge, and any YCbCr, even 4:4:4, moves colours by a level
// or two on the way there and back. The fastest preset is also the right one for this picture;
// the slower ones spend their time on motion and psycho-visual choices, and lose accuracy at the
// same size. Quality 6 keeps every frame within two levels of the picture at almost every pixel
// (99.9 % in the busiest frame, never more than 4 levels off), as quickly as any setting does.
// Lossless coding (quantiser 0) suits this picture's flat colours and sharp edges so well that
// with CABAC its file is the smaller of the two, for a tenth or so more time.
constexpr const char* kPreset = "ultrafast";
constexpr const char* kQuality = "6";
constexpr const char* kLosslessParameters = "cabac=1";

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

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
// process is then looked at every kWatchMs).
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

// How busy a process is: the processor time it has used, and whether any of its threads runs,
// waits to run, waits on a disk, or is held stopped (by a debugger, say: not ours to judge).
struct Activity {
  bool known = false;
  unsigned long long ticks = 0;
  bool busy = false;
};

Activity ActivityOf(pid_t pid) {
  Activity activity;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::vector<std::string> fields = StatFields(base + "/stat");
  // state, ppid, pgrp, session, tty, tpgid, flags, four fault counts, user time, system time
  if (fields.size() < 13) return activity;
  activity.ticks = std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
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

// Whether a process has sat idle for kIdle: looked at now and then, it used no processor time and
// was never busy.
class IdleWatch {
 public:
  void Reset() { timing_ = false; }
  bool Idle(pid_t pid) {
    const Activity activity = ActivityOf(pid);
    const auto now = std::chrono::steady_clock::now();
    if (!activity.known || activity.busy) {
      timing_ = false;
      return false;
    }
    if (!timing_ || activity.ticks != ticks_) {
      timing_ = true;
      ticks_ = activity.ticks;
      since_ = now;
      return false;
    }
    return now - since_ >= kIdle;
  }

 private:
  bool timing_ = false;
  unsigned long long ticks_ = 0;
  std::chrono::steady_clock::time_point since_;
};

// The last line of what `fd` holds (from its start), without its end of line.
std::string LastLine(int fd) {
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

}  // namespace

const char* VideoContainer(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  const std::string extension = ToLower(path.substr(dot + 1));
  if (extension == "mp4" || extension == "m4v") return "mp4";
  if (extension == "mov") return "mov";
  if (extension == "mkv") return "matroska";
  return nullptr;
}

std::vector<std::string> FfmpegArguments(const VideoFormat& format, const char* container) {
  const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
  const std::string rate = std::to_string(kRefreshesPerSecond);
  const std::string sound_rate = std::to_string(kAudioRate);
  const std::string matroska = "matroska";
  std::vector<std::string> arguments = {
      "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
      // The frames: the scaler's pixels as they lie in memory, blue, green, red and a byte unused.
      "-f", "rawvideo", "-pixel_format", "bgr0", "-video_size", size, "-framerate", rate,
      "-thread_queue_size", "8", "-i", "pipe:0",
      // The sound, 1/70 s of it per frame. ffmpeg looks at no more of it than a packet before it
      // starts (at its start it reads one input at a time, and the sound can run ahead of the
      // frames by only so much), and queues much of it, so that the sound's pipe never waits for
      // ffmpeg to want more while ffmpeg waits for a frame.
      "-f", "s16le", "-ar", sound_rate, "-ac", "2", "-probesize", "32", "-analyzeduration", "0",
      "-thread_queue_size", "4096", "-i", "pipe:3",
      "-map", "0:v:0", "-map", "1:a:0", "-c:v", "libx264rgb"};
  if (format.lossless) {
    arguments.insert(arguments.end(), {"-preset", kPreset, "-qp", "0", "-x264-params", kLosslessParameters});
    arguments.insert(arguments.end(), {"-c:a", container == matroska ? "flac" : "alac"});
  } else {
    arguments.insert(arguments.end(), {"-preset", kPreset, "-crf", kQuality, "-c:a", "aac", "-b:a", "192k"});
  }
  arguments.insert(arguments.end(), {"-f", container});
  // The index at the front, so that a player can start before it has the whole file.
  if (container != matroska) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
  // Our own fresh file, open on descriptor 4: ffmpeg opens it again through the descriptor, so
  // no one can swap something else in under the name meanwhile.
  arguments.emplace_back("file:/dev/fd/4");
  return arguments;
}

VideoFile::~VideoFile() {
  if (started_ && !committed_) {
    Abandon();
    thread_.join();
  }
  for (int* fd : {&frames_fd_, &sound_fd_, &errors_fd_, &wake_read_, &wake_write_, &child_fd_}) Close(*fd);
}

bool VideoFile::Create(const OutputDirectory& directory, const std::string& name, const std::string& shown,
                       const VideoFormat& format) {
  shown_ = shown;
  format_ = format;
  const char* container = VideoContainer(name);
  if (container == nullptr) {
    Fail("cannot write " + Quote(shown) + ": a video's name ends in .mp4, .m4v, .mov or .mkv");
    return false;
  }
  if (!file_.Create(directory, name, shown)) {
    Fail(file_.failure());
    return false;
  }
  int frames[2] = {-1, -1};
  int sound[2] = {-1, -1};
  if (pipe2(frames, O_CLOEXEC) != 0 || pipe2(sound, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int fd : {frames[0], frames[1], sound[0], sound[1]}) {
      if (fd >= 0) close(fd);
    }
    Fail("cannot write " + Quote(shown) + ": " + std::strerror(error));
    file_.Discard();
    return false;
  }
  int setup_error = 0;
  const auto noted = [&setup_error](int fd) {
    if (fd < 0 && setup_error == 0) setup_error = errno;
    return fd;
  };
  const int frames_read = noted(Raise(frames[0]));
  const int sound_read = noted(Raise(sound[0]));
  frames_fd_ = noted(Raise(frames[1]));
  sound_fd_ = noted(Raise(sound[1]));
  errors_fd_ = noted(Raise(static_cast<int>(memfd_create("ffmpeg-errors", MFD_CLOEXEC))));
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0 && setup_error == 0) setup_error = errno;
  wake_read_ = Raise(wake[0]);
  wake_write_ = Raise(wake[1]);
  const int output = noted(fcntl(file_.fd(), F_DUPFD_CLOEXEC, 10));
  fcntl(frames_fd_, F_SETPIPE_SZ, kPipeBytes);
  fcntl(sound_fd_, F_SETPIPE_SZ, kPipeBytes);
  // Our ends never block: the thread waits in one place, for a pipe, ffmpeg's end or news.
  for (const int fd : {frames_fd_, sound_fd_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  std::vector<std::string> text = {"ffmpeg"};
  for (std::string& argument : FfmpegArguments(format, container)) text.push_back(std::move(argument));
  std::vector<char*> argv;
  for (std::string& argument : text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, frames_read, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors_fd_, 2);
  posix_spawn_file_actions_adddup2(&actions, sound_read, 3);
  posix_spawn_file_actions_adddup2(&actions, output, 4);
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
  const int spawned =
      setup_error != 0 ? setup_error : posix_spawnp(&child_, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (int fd : {frames_read, sound_read, output}) {
    if (fd >= 0) close(fd);
  }
  if (spawned != 0) {
    Fail("cannot write " + Quote(shown) + ": " +
         (spawned == ENOENT ? std::string("ffmpeg, which makes the video, is not on PATH (install it: apt install ffmpeg)")
                            : "cannot start ffmpeg: " + std::string(std::strerror(spawned))));
    file_.Discard();
    child_ = -1;
    return false;
  }
  child_fd_ = ProcessDescriptor(child_);
  ring_.resize(kRefreshesInHand);
  for (Refresh& refresh : ring_) refresh.sound.resize(kAudioFramesPerRefresh * 2);
  const std::size_t pixels = static_cast<std::size_t>(format.width) * format.height;
  const int pipe_bytes = fcntl(frames_fd_, F_GETPIPE_SZ);
  const std::size_t in_pipe = pipe_bytes > 0 ? static_cast<std::size_t>(pipe_bytes) : kPipeBytes;
  frames_.resize(2 + (in_pipe + pixels * 4 - 1) / (pixels * 4));
  for (Frame& frame : frames_) frame.pixels.assign(pixels, PackArgb(0, 0, 0));
  const PictureBox box = FitPictureBox(format.width, format.height);
  mode13h_scaler_ = std::make_unique<PictureScaler>(VideoMode::Mode13h, box.width, box.height);
  text_scaler_ = std::make_unique<PictureScaler>(VideoMode::Text3, box.width, box.height);
  // The frames' pages go to ffmpeg through the pipe; this thread does not read them again.
  mode13h_scaler_->SetStreamedOutput(true);
  text_scaler_->SetStreamedOutput(true);
  started_ = true;
  thread_ = std::thread([this] { Feed(); });
  return true;
}

void VideoFile::AddRefresh(const Pc& pc, const std::int16_t* interleaved_stereo) {
  if (!started_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  space_.wait(lock, [&] { return refreshes_ - std::min(frames_sent_, sound_sent_) < ring_.size() || stopped_; });
  if (stopped_) return;
  Refresh& refresh = ring_[refreshes_ % ring_.size()];
  lock.unlock();
  // The slot is the show's until it is handed over.
  refresh.screen.CopyFrom(pc);
  std::copy_n(interleaved_stereo, refresh.sound.size(), refresh.sound.begin());
  lock.lock();
  ++refreshes_;
  lock.unlock();
  Wake();
}

bool VideoFile::Commit() {
  if (!started_ || committed_) return !failed();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  Wake();
  thread_.join();
  committed_ = true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_.empty() && !abandoned_ && refreshes_ == 0) {
    failure_ = "cannot write " + Quote(shown_) + ": no refresh was recorded for it";
  }
  const bool keep = failure_.empty() && !abandoned_;
  lock.unlock();
  if (!keep) {
    file_.Discard();
    return false;
  }
  if (!file_.Commit()) Fail(file_.failure());
  return !failed();
}

void VideoFile::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || abandoned_) return;
    abandoned_ = true;
    stopped_ = true;
  }
  // Told at once; the thread kills it if it is still there after the grace period.
  SignalChild(SIGTERM);
  space_.notify_all();
  Wake();
}

bool VideoFile::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !failure_.empty();
}

std::string VideoFile::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void VideoFile::Fail(const std::string& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty() && !abandoned_) failure_ = failure;
}

void VideoFile::Wake() {
  const char news = 1;
  // A full pipe is news enough.
  (void)!write(wake_write_, &news, 1);
}

void VideoFile::SignalChild(int signal_number) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not once it is reaped: its process ID, and so its group's, may then be another's. The group
  // holds whatever ffmpeg started too.
  if (!reaped_ && child_ > 0) kill(-child_, signal_number);
}

bool VideoFile::ChildEnded() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child_;
}

VideoFile::Outcome VideoFile::SendAll(int& write_error) {
  const Frame* frame = nullptr;  // being handed to the pipe, `frame_done` bytes of it so far
  std::size_t frame_done = 0;
  std::size_t sound_done = 0;
  IdleWatch idle;
  for (;;) {
    bool frames_pending = false, sound_pending = false, show_waits = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abandoned_) return Outcome::Abandoned;
      frames_pending = frames_sent_ < refreshes_;
      sound_pending = sound_sent_ < refreshes_;
      if (!frames_pending && !sound_pending && ending_) return Outcome::Sent;
      show_waits = ending_ || refreshes_ - std::min(frames_sent_, sound_sent_) >= ring_.size();
    }
    // As much of each as its pipe takes now. (Only this thread moves the counts.)
    bool frames_blocked = false, sound_blocked = false, moved = false;
    enum class Sent : std::uint8_t { All, Blocked, Failed };
    const auto send = [&](const void* part, std::size_t size, std::size_t& done, auto write_some) {
      const std::size_t n = WriteAll(static_cast<const std::uint8_t*>(part) + done, size - done, write_some);
      done += n;
      moved = moved || n > 0;
      if (done == size) return Sent::All;
      if (errno == EAGAIN) return Sent::Blocked;
      write_error = errno;
      return Sent::Failed;
    };
    if (frames_pending) {
      if (frame == nullptr) {
        frame = &Draw(ring_[frames_sent_ % ring_.size()].screen);
        frame_done = 0;
      }
      // The frame's pages are handed to the pipe, not copied; ffmpeg copies them out.
      const Sent sent = send(frame->pixels.data(), frame->pixels.size() * sizeof(std::uint32_t), frame_done,
                             [this](const std::uint8_t* at, std::size_t left, std::size_t) {
                               iovec part{const_cast<std::uint8_t*>(at), left};
                               return vmsplice(frames_fd_, &part, 1, SPLICE_F_NONBLOCK);
                             });
      if (sent == Sent::Failed) return Outcome::PipeClosed;
      frames_blocked = sent == Sent::Blocked;
      if (sent == Sent::All) {
        frame = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        ++frames_sent_;
      }
    }
    if (sound_pending) {
      const std::vector<std::int16_t>& sound = ring_[sound_sent_ % ring_.size()].sound;
      const Sent sent = send(sound.data(), sound.size() * sizeof(std::int16_t), sound_done,
                             [this](const std::uint8_t* at, std::size_t left, std::size_t) {
                               return write(sound_fd_, at, left);
                             });
      if (sent == Sent::Failed) return Outcome::PipeClosed;
      sound_blocked = sent == Sent::Blocked;
      if (sent == Sent::All) {
        sound_done = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        ++sound_sent_;
      }
    }
    if (moved) {
      space_.notify_all();
      idle.Reset();
      continue;
    }
    // Waiting on ffmpeg alone: a pipe is full, and nothing else could go even if ffmpeg read the
    // other one, so only ffmpeg can move on.
    const bool on_ffmpeg = (frames_blocked || sound_blocked) && (frames_blocked || !frames_pending) &&
                           (sound_blocked || !sound_pending) && (show_waits || (frames_blocked && sound_blocked));
    pollfd waits[4] = {{wake_read_, POLLIN, 0},
                       {child_fd_, POLLIN, 0},
                       {frames_blocked ? frames_fd_ : -1, POLLOUT, 0},
                       {sound_blocked ? sound_fd_ : -1, POLLOUT, 0}};
    const int ready = poll(waits, 4, kWatchMs);
    if ((waits[0].revents & POLLIN) != 0) {
      char news[64];
      while (read(wake_read_, news, sizeof news) > 0) {
      }
    }
    if (ChildEnded()) return Outcome::Ended;
    if (!on_ffmpeg) {
      idle.Reset();
    } else if (ready == 0 && idle.Idle(child_)) {
      return Outcome::Idle;
    }
  }
}

bool VideoFile::EndChild(Outcome& outcome, int& status, bool& killed) {
  using Clock = std::chrono::steady_clock;
  const bool ending_anyway = outcome == Outcome::Abandoned || outcome == Outcome::PipeClosed;
  Clock::time_point grace_end = Clock::now() + kGrace;
  Clock::time_point killed_end{};
  bool graced = ending_anyway;
  const auto kill_now = [&] {
    SignalChild(SIGKILL);
    killed = true;
    killed_end = Clock::now() + kKilled;
  };
  if (outcome == Outcome::Idle) kill_now();
  IdleWatch idle;
  while (!ChildEnded()) {
    const auto now = Clock::now();
    if (killed) {
      if (now >= killed_end) return false;
    } else if (graced) {
      if (now >= grace_end) kill_now();
    } else {
      // Finishing the file: as long as ffmpeg works on it, unless the video is abandoned meanwhile.
      bool abandoned = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned = abandoned_;
      }
      if (abandoned) {
        outcome = Outcome::Abandoned;
        graced = true;
        grace_end = now + kGrace;
      } else if (idle.Idle(child_)) {
        outcome = Outcome::Idle;
        kill_now();
      }
    }
    pollfd waits[2] = {{wake_read_, POLLIN, 0}, {child_fd_, POLLIN, 0}};
    poll(waits, 2, kWatchMs);
    if ((waits[0].revents & POLLIN) != 0) {
      char news[64];
      while (read(wake_read_, news, sizeof news) > 0) {
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reaped_ = true;
  }
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

void VideoFile::Feed() {
  int write_error = 0;
  Outcome outcome = SendAll(write_error);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  space_.notify_all();
  // The end of both pipes tells ffmpeg that the recording is over, or no longer wanted.
  Close(frames_fd_);
  Close(sound_fd_);
  int status = 0;
  bool killed = false;
  const bool reaped = EndChild(outcome, status, killed);
  if (outcome == Outcome::Abandoned) return;
  const bool clean = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (outcome == Outcome::Sent && clean) return;
  std::string how;
  if (!reaped) {
    how = "ffmpeg did not end even when killed";
  } else if (outcome == Outcome::Idle) {
    how = "ffmpeg stopped working on the video and was ended";
  } else if (!killed && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    how = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  } else if (!killed && WIFSIGNALED(status)) {
    how = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (outcome == Outcome::PipeClosed) {
    how = "ffmpeg stopped taking frames (" + std::string(std::strerror(write_error)) + ")";
  } else {
    how = "ffmpeg stopped taking frames (it ended before the video was complete)";
  }
  const std::string said = errors_fd_ >= 0 ? LastLine(errors_fd_) : "";
  Fail("cannot write " + Quote(shown_) + ": " + how + (said.empty() ? "" : ": " + Quote(said, 200)));
}

const VideoFile::Frame& VideoFile::Draw(const ScreenState& screen) {
  Frame& frame = frames_[next_frame_];
  next_frame_ = (next_frame_ + 1) % frames_.size();
  const PictureBox box = FitPictureBox(format_.width, format_.height);
  std::uint32_t* destination = frame.pixels.data() + static_cast<std::ptrdiff_t>(box.y) * format_.width + box.x;
  const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(format_.width) * 4;
  PictureScaler& scaler = screen.mode == VideoMode::Mode13h ? *mode13h_scaler_ : *text_scaler_;
  if (!ScreenNeedsDrawing(frame.drawn_any ? &frame.drawn : nullptr, screen)) return frame;
  const RowSpan rows =
      frame.drawn_any ? ChangedRows(frame.drawn, screen) : RowSpan{0, ScreenPixelHeight(screen.mode)};
  const auto colours = ScreenColours(screen, PackArgb);
  const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
  scaler.ScaleRows(indices, ScreenPixelWidth(screen.mode), colours, destination, pitch, rows.first, rows.end);
  frame.drawn = screen;
  frame.drawn_any = true;
  return frame;
}

}  // namespace retrace
