// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's video: every refresh's picture, enlarged, and its 1/70 s of sound, handed to
// ffmpeg, which encodes them into the file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/headless/encoder_process.h"
#include "platform/headless/output_file.h"
#include "platform/pc.h"
#include "platform/picture_scaler.h"

namespace retrace {

// 4:3 at five times across and six times down: every pixel of the 13h picture a whole block.
inline constexpr int kVideoDefaultWidth = 1600;
inline constexpr int kVideoDefaultHeight = 1200;
// The largest video, 8K: a frame of it is 133 MB in the pipe.
inline constexpr int kVideoMostWidth = 7680;
inline constexpr int kVideoMostHeight = 4320;
inline constexpr int kVideoLeastSide = 16;

// The container the file's name asks for, by its extension (".mp4", ".m4v", ".mov", ".mkv",
// case aside); nullptr for any other.
const char* VideoContainer(std::string_view path);

struct VideoFormat {
  int width = kVideoDefaultWidth;
  int height = kVideoDefaultHeight;
  // Every pixel exactly (and the sound too), for keeping; otherwise almost every pixel within two
  // levels, made the quickest.
  bool lossless = false;
};

// What ffmpeg is told: its whole command line after the program's name, reading the frames on its
// standard input and the sound from `sound_input`, writing the file `container` to `output`.
std::vector<std::string> FfmpegArguments(const VideoFormat& format, const char* container,
                                         const std::string& sound_input, const std::string& output);

// Frames and sound go to ffmpeg through two pipes, from one thread of the video's own, which also
// draws each picture at the video's size (only the rows that changed); the show only hands over a
// copy of the screen and the sound. ffmpeg reads the two pipes in an order of its own (at the
// start, all it wants of one before it reads the other), so each pipe takes what it will when it
// will: the sound may run ahead of the frames by as many refreshes as the video holds. The file is
// made fresh and exclusively beside its target, and ffmpeg writes into that file (through the
// descriptor it is given, never by a name); once ffmpeg has finished it without an error it is
// renamed over the target.
//
// The thread never waits on ffmpeg without also watching for its end and for the video being
// abandoned. If ffmpeg fails (it ends early, closes a pipe, or takes nothing more and sits idle,
// as it does on a full disk or when it was told to stop from outside), it is ended, the video
// fails with what became of it and ffmpeg's last message, and nothing of the video is kept.
class VideoFile {
 public:
  VideoFile() = default;
  // A video not committed is abandoned.
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Creates the fresh file for `name` in `directory` and starts ffmpeg on it. `shown` names the
  // target in messages.
  bool Create(const OutputDirectory& directory, const std::string& name, const std::string& shown,
              const VideoFormat& format);
  bool is_open() const { return started_; }

  // Adds the refresh that `pc` shows now and its sound (kAudioFramesPerRefresh stereo frames).
  // Waits while the video has as many refreshes in hand as it holds.
  void AddRefresh(const Pc& pc, const std::int16_t* interleaved_stereo);
  std::uint64_t refreshes() const { return refreshes_; }

  // Waits for ffmpeg to finish the file and puts it in place. False on a failure (the file is
  // then removed).
  bool Commit();
  // Tells ffmpeg to end at once (and kills it if it has not after a grace period); the file is
  // removed and fails with no message. Any thread, any time; it does not wait.
  void Abandon();

  // From any thread.
  bool failed() const;
  std::string failure() const;

 private:
  struct Refresh {
    ScreenState screen;
    std::vector<std::int16_t> sound;
  };
  // A picture at the video's size, and the screen it shows.
  struct Frame {
    std::vector<std::uint32_t> pixels;
    ScreenState drawn;
    bool drawn_any = false;
  };
  // What the thread has made of the video when it stops sending.
  enum class Outcome : std::uint8_t { Sent, Abandoned, PipeClosed, Ended, Idle };

  // The thread: sends every refresh, in order, as the pipes take them, until the end, then sees
  // ffmpeg finish (or ends it) and notes how it ended.
  void Feed();
  // Returns why it stopped; `write_error` says how a pipe failed.
  Outcome SendAll(int& write_error);
  // After the pipes are closed: waits for ffmpeg to end by itself (as long as it works on the file
  // when all was sent; for the grace period when it failed or the video was abandoned, an
  // abandonment meanwhile included), kills it if it must, and reaps it. Sets `outcome` to Idle or
  // Abandoned if it became so, `end` to how it ended, `killed` if it was killed here. False if it
  // could not be reaped.
  bool EndChild(Outcome& outcome, EncoderEnd& end, bool& killed);
  // Draws `screen` into the next frame of the ring, redrawing only what changed since that frame
  // was last drawn.
  const Frame& Draw(const ScreenState& screen);
  void Wake();
  void Fail(const std::string& failure);

  OutputFile file_;
  std::string shown_;
  VideoFormat format_;
  bool started_ = false;
  bool committed_ = false;
  EncoderProcess encoder_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::vector<Refresh> ring_;
  std::uint64_t refreshes_ = 0;
  std::uint64_t frames_sent_ = 0;
  std::uint64_t sound_sent_ = 0;
  bool ending_ = false;
  bool abandoned_ = false;
  bool stopped_ = false;  // nothing more is sent
  std::string failure_;

  // The thread's own. A frame handed to the pipe is not drawn on again until ffmpeg has read it:
  // until frames after it have filled the pipe.
  std::unique_ptr<PictureScaler> mode13h_scaler_;
  std::unique_ptr<PictureScaler> text_scaler_;
  std::vector<Frame> frames_;
  std::size_t next_frame_ = 0;
  std::vector<std::uint8_t> text_pixels_;
};

}  // namespace retrace
