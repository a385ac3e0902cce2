#include "platform/headless/video_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/headless/quote.h"
#include "platform/headless/wav_file.h"
#include "platform/refresh_clock.h"

namespace retrace {

namespace {

// Refreshes in hand (copies of the screen, not drawn frames): so far the sound may run ahead of
// the frames, 0.9 s of it, more than ffmpeg reads of the sound alone at its start.
constexpr std::size_t kRefreshesInHand = 64;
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

std::vector<std::string> FfmpegArguments(const VideoFormat& format, const char* container,
                                         const std::string& sound_input, const std::string& output) {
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
      "-thread_queue_size", "4096", "-i", sound_input,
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
  // Our own fresh file, as the host hands it over.
  arguments.push_back(output);
  return arguments;
}

VideoFile::~VideoFile() {
  if (started_ && !committed_) {
    Abandon();
    frames_thread_.join();
    sound_thread_.join();
    Reap(0);
  }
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
  std::string setup = encoder_.Prepare(file_);
  bool missing = false;
  if (setup.empty()) {
    setup = encoder_.Start(FfmpegArguments(format, container, encoder_.SoundInput(), encoder_.Output()), missing);
    encoder_started_ = setup.empty();
  }
  if (!setup.empty()) {
    Fail("cannot write " + Quote(shown) + ": " +
         (missing ? "ffmpeg, which makes the video, is not on PATH (" + encoder_.MissingAdvice() + ")"
                  : "cannot start ffmpeg: " + setup));
    file_.Discard();
    return false;
  }
  ring_.resize(kRefreshesInHand);
  for (Refresh& refresh : ring_) refresh.sound.resize(kAudioFramesPerRefresh * 2);
  const std::size_t pixels = static_cast<std::size_t>(format.width) * format.height;
  const std::size_t in_pipe = encoder_.frames_buffer_bytes();
  frames_.resize(2 + (in_pipe + pixels * 4 - 1) / (pixels * 4));
  for (Frame& frame : frames_) frame.pixels.assign(pixels, PackArgb(0, 0, 0));
  const PictureBox box = FitPictureBox(format.width, format.height);
  mode13h_scaler_ = std::make_unique<PictureScaler>(VideoMode::Mode13h, box.width, box.height);
  text_scaler_ = std::make_unique<PictureScaler>(VideoMode::Text3, box.width, box.height);
  // The frames' pages go to ffmpeg through the pipe; this thread does not read them again.
  mode13h_scaler_->set_streamed_output(true);
  text_scaler_->set_streamed_output(true);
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
  // The end of both inputs tells ffmpeg the recording is over; it then finishes the file.
  encoder_.CloseInputs();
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
  // Where the host names the process by an ID, not once it is being waited for: the ID may then be
  // another's.
  if (encoder_started_ && (!reaped_ || encoder_.killing_while_waited())) encoder_.Kill();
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
    return encoder_.SendFrame(frame.pixels.data(), frame.pixels.size() * sizeof(std::uint32_t));
  });
}

void VideoFile::SendSound() {
  SendEach(sound_sent_, [this](const Refresh& refresh) {
    return encoder_.SendSound(refresh.sound.data(), refresh.sound.size() * sizeof(std::int16_t));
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
  if (!rows.empty()) {
    const auto colours = ScreenColours(screen, PackArgb);
    const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
    scaler.ScaleRows(indices, ScreenPixelWidth(screen.mode), colours, destination, pitch, rows.first, rows.end);
    frame.drawn = screen;
  }
  frame.drawn_any = true;
  return frame;
}

void VideoFile::Reap(int write_error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_ || !encoder_started_) return;
    reaped_ = true;
  }
  std::string how = encoder_.Wait();
  if (how.empty() && write_error == 0) return;
  if (how.empty()) how = "ffmpeg stopped taking frames (" + std::string(std::strerror(write_error)) + ")";
  const std::string said = encoder_.LastWords();
  Fail("cannot write " + Quote(shown_) + ": " + how + (said.empty() ? "" : ": " + Quote(said, 200)));
}

}  // namespace retrace
