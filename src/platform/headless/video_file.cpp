#include "platform/headless/video_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/headless/quote.h"
#include "platform/headless/wav_file.h"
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
    frames_thread_.join();
    sound_thread_.join();
    Reap(0);
  }
  Close(frames_fd_);
  Close(sound_fd_);
  Close(errors_fd_);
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
  const int output = noted(fcntl(file_.fd(), F_DUPFD_CLOEXEC, 10));
  fcntl(frames_fd_, F_SETPIPE_SZ, kPipeBytes);
  fcntl(sound_fd_, F_SETPIPE_SZ, kPipeBytes);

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
  frames_thread_ = std::thread([this] { SendFrames(); });
  sound_thread_ = std::thread([this] { SendSound(); });
  return true;
}

void VideoFile::AddRefresh(const Pc& pc, const std::int16_t* interleaved_stereo) {
  if (!started_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  space_.wait(lock, [&] { return added_ - std::min(frames_sent_, sound_sent_) < ring_.size() || stopped_; });
  if (stopped_) return;
  Refresh& refresh = ring_[added_ % ring_.size()];
  lock.unlock();
  // The slot is the show's until it is handed over.
  refresh.screen.CopyFrom(pc);
  std::copy_n(interleaved_stereo, refresh.sound.size(), refresh.sound.begin());
  lock.lock();
  ++added_;
  lock.unlock();
  work_.notify_all();
}

bool VideoFile::Commit() {
  if (!started_ || committed_) return !failed();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  frames_thread_.join();
  sound_thread_.join();
  // The end of both pipes tells ffmpeg the recording is over; it then finishes the file.
  Close(frames_fd_);
  Close(sound_fd_);
  Reap(0);
  committed_ = true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_.empty() && !abandoned_ && added_ == 0) {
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
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_ || abandoned_) return;
  abandoned_ = true;
  stopped_ = true;
  // Not once it is being waited for: its process ID may then be another's.
  if (!reaped_ && child_ > 0) kill(child_, SIGKILL);
  work_.notify_all();
  space_.notify_all();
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

template <typename Part>
void VideoFile::SendEach(std::uint64_t& sent, Part part) {
  int write_error = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return sent < added_ || ending_ || stopped_; });
    if (stopped_ || sent == added_) break;
    const Refresh& refresh = ring_[sent % ring_.size()];
    lock.unlock();
    const bool ok = part(refresh);
    if (!ok) write_error = errno;
    lock.lock();
    ++sent;
    if (!ok) stopped_ = true;
    space_.notify_all();
    if (!ok) work_.notify_all();
  }
  lock.unlock();
  // ffmpeg has closed its end: it has ended, or is ending.
  if (write_error != 0) Reap(write_error);
}

void VideoFile::SendFrames() {
  SendEach(frames_sent_, [this](const Refresh& refresh) {
    const Frame& frame = Draw(refresh.screen);
    return Splice(frames_fd_, frame.pixels.data(), frame.pixels.size() * sizeof(std::uint32_t));
  });
}

void VideoFile::SendSound() {
  SendEach(sound_sent_, [this](const Refresh& refresh) {
    return Send(sound_fd_, refresh.sound.data(), refresh.sound.size() * sizeof(std::int16_t));
  });
}

const VideoFile::Frame& VideoFile::Draw(const ScreenState& screen) {
  Frame& frame = frames_[next_frame_];
  next_frame_ = (next_frame_ + 1) % frames_.size();
  const PictureBox box = FitPictureBox(format_.width, format_.height);
  std::uint32_t* destination = frame.pixels.data() + static_cast<std::ptrdiff_t>(box.y) * format_.width + box.x;
  const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(format_.width) * 4;
  PictureScaler& scaler = screen.mode == VideoMode::Mode13h ? *mode13h_scaler_ : *text_scaler_;
  const RowSpan rows =
      frame.drawn_any ? ChangedRows(frame.drawn, screen) : RowSpan{0, ScreenPixelHeight(screen.mode)};
  if (!rows.Empty()) {
    const auto colours = ScreenColours(screen, PackArgb);
    const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
    scaler.ScaleRows(indices, ScreenPixelWidth(screen.mode), colours, destination, pitch, rows.first, rows.end);
    frame.drawn = screen;
  }
  frame.drawn_any = true;
  return frame;
}

bool VideoFile::Send(int fd, const void* bytes, std::size_t count) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = write(fd, at, count);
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

bool VideoFile::Splice(int fd, const void* bytes, std::size_t count) {
  iovec part{const_cast<void*>(bytes), count};
  while (part.iov_len > 0) {
    const ssize_t n = vmsplice(fd, &part, 1, 0);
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

void VideoFile::Reap(int write_error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_ || child_ < 0) return;
    reaped_ = true;
  }
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (clean && write_error == 0) return;
  std::string how;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    how = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    how = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  } else {
    how = "ffmpeg stopped taking frames (" + std::string(std::strerror(write_error)) + ")";
  }
  const std::string said = errors_fd_ >= 0 ? LastLine(errors_fd_) : "";
  Fail("cannot write " + Quote(shown_) + ": " + how + (said.empty() ? "" : ": " + Quote(said, 200)));
}

}  // namespace retrace
