// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/video_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/headless/quote.h"
#include "platform/headless/wav_file.h"
#include "platform/refresh_clock.h"

namespace retrace {

namespace {

// Refreshes in hand (copies of the screen, not drawn frames): so far the sound may run ahead of
// the frames, 0.9 s of it, more than ffmpeg reads of the sound alone at its start.
constexpr std::size_t kRefreshesInHand = 64;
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

// Whether a process has sat idle for kIdle: looked at now and then, it used no processor time and
// was never busy.
class IdleWatch {
 public:
  void Reset() { timing_ = false; }
  bool Idle(const EncoderProcess& encoder) {
    const EncoderActivity activity = encoder.Activity();
    const auto now = std::chrono::steady_clock::now();
    if (!activity.known || activity.busy) {
      timing_ = false;
      return false;
    }
    if (!timing_ || activity.work != work_) {
      timing_ = true;
      work_ = activity.work;
      since_ = now;
      return false;
    }
    return now - since_ >= kIdle;
  }

 private:
  bool timing_ = false;
  std::uint64_t work_ = 0;
  std::chrono::steady_clock::time_point since_;
};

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
    thread_.join();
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
  encoder_.Terminate();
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

void VideoFile::Wake() { encoder_.Wake(); }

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
    if (frames_pending) {
      if (frame == nullptr) {
        frame = &Draw(ring_[frames_sent_ % ring_.size()].screen);
        frame_done = 0;
      }
      const std::size_t before = frame_done;
      const EncoderSent sent =
          encoder_.SendFrame(frame->pixels.data(), frame->pixels.size() * sizeof(std::uint32_t), frame_done);
      moved = moved || frame_done != before;
      if (sent == EncoderSent::Failed) {
        write_error = errno;
        return Outcome::PipeClosed;
      }
      frames_blocked = sent == EncoderSent::Blocked;
      if (sent == EncoderSent::All) {
        frame = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        ++frames_sent_;
      }
    }
    if (sound_pending) {
      const std::vector<std::int16_t>& sound = ring_[sound_sent_ % ring_.size()].sound;
      const std::size_t before = sound_done;
      const EncoderSent sent = encoder_.SendSound(sound.data(), sound.size() * sizeof(std::int16_t), sound_done);
      moved = moved || sound_done != before;
      if (sent == EncoderSent::Failed) {
        write_error = errno;
        return Outcome::PipeClosed;
      }
      sound_blocked = sent == EncoderSent::Blocked;
      if (sent == EncoderSent::All) {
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
    const bool news = encoder_.WaitForNews(frames_blocked, sound_blocked, kWatchMs);
    if (encoder_.Ended()) return Outcome::Ended;
    if (!on_ffmpeg) {
      idle.Reset();
    } else if (!news && idle.Idle(encoder_)) {
      return Outcome::Idle;
    }
  }
}

bool VideoFile::EndChild(Outcome& outcome, EncoderEnd& end, bool& killed) {
  using Clock = std::chrono::steady_clock;
  const bool ending_anyway = outcome == Outcome::Abandoned || outcome == Outcome::PipeClosed;
  Clock::time_point grace_end = Clock::now() + kGrace;
  Clock::time_point killed_end{};
  bool graced = ending_anyway;
  const auto kill_now = [&] {
    encoder_.Kill();
    killed = true;
    killed_end = Clock::now() + kKilled;
  };
  if (outcome == Outcome::Idle) kill_now();
  IdleWatch idle;
  while (!encoder_.Ended()) {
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
      } else if (idle.Idle(encoder_)) {
        outcome = Outcome::Idle;
        kill_now();
      }
    }
    encoder_.WaitForNews(false, false, kWatchMs);
  }
  end = encoder_.Reap();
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
  encoder_.CloseInputs();
  EncoderEnd end;
  bool killed = false;
  const bool reaped = EndChild(outcome, end, killed);
  if (outcome == Outcome::Abandoned) return;
  const bool clean = reaped && end.exited && end.status == 0;
  if (outcome == Outcome::Sent && clean) return;
  std::string how;
  if (!reaped) {
    how = "ffmpeg did not end even when killed";
  } else if (outcome == Outcome::Idle) {
    how = "ffmpeg stopped working on the video and was ended";
  } else if (!killed && end.exited && end.status != 0) {
    how = "ffmpeg failed with exit status " + std::to_string(end.status);
  } else if (!killed && end.signal_number != 0) {
    how = "ffmpeg was ended by signal " + std::to_string(end.signal_number);
  } else if (outcome == Outcome::PipeClosed) {
    how = "ffmpeg stopped taking frames (" + std::string(std::strerror(write_error)) + ")";
  } else {
    how = "ffmpeg stopped taking frames (it ended before the video was complete)";
  }
  const std::string said = encoder_.LastWords();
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
