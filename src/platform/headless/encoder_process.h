// SPDX-License-Identifier: GPL-2.0-or-later
// ffmpeg as the recorder's child: started from an argument vector (no shell), reading the frames
// on its standard input and the sound on an input of its own, writing the recorder's fresh file,
// its messages kept for the one that says why it failed. The video's one thread drives it and
// never blocks on it: a send takes what its way to ffmpeg takes now, and the thread waits in one
// place for room on a way, for ffmpeg's end and for news from the show. How a program is started,
// fed, watched and ended is the host's: the POSIX form is in platform/posix/, the Windows form in
// platform/windows/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace retrace {

class OutputFile;

// How busy ffmpeg is: the work it has done so far (processor time, and where the host counts it,
// what it read and wrote), and whether any of its threads is busy right now (runs, waits to run,
// waits on a disk, or is held stopped by a debugger: not ours to judge).
struct EncoderActivity {
  bool known = false;
  std::uint64_t work = 0;
  bool busy = false;
};

// How ffmpeg ended, once it has been reaped.
struct EncoderEnd {
  bool exited = false;   // by itself, with `status`
  int status = 0;
  int signal_number = 0;  // ended by this signal, where the host has signals
};

enum class EncoderSent : std::uint8_t { All, Blocked, Failed };

class EncoderProcess {
 public:
  EncoderProcess();
  // A process still running is ended and reaped.
  ~EncoderProcess();
  EncoderProcess(const EncoderProcess&) = delete;
  EncoderProcess& operator=(const EncoderProcess&) = delete;

  // What ffmpeg is to read the sound from and write the file to, in its own words.
  std::string SoundInput() const;
  std::string Output() const;

  // Prepares the ways to ffmpeg and the output, which is `file` (open, fresh). Then starts ffmpeg
  // with `arguments` after its name. Each returns "" or why it failed; `missing` is set when there
  // is no ffmpeg on PATH.
  std::string Prepare(const OutputFile& file);
  std::string Start(const std::vector<std::string>& arguments, bool& missing);
  // What to do when there is no ffmpeg, in words ("install it: apt install ffmpeg").
  std::string MissingAdvice() const;
  // Bytes the frames' way to ffmpeg holds before a send is blocked.
  std::size_t frames_buffer_bytes() const;

  // The video's thread: hands ffmpeg what it takes now of `size` bytes from `done` on, and moves
  // `done` past it. All once all are taken, Blocked while the way is full, Failed (errno set) once
  // ffmpeg takes no more. The bytes stay where they are until All (a frame's pages may be handed
  // over, not copied).
  EncoderSent SendFrame(const void* bytes, std::size_t size, std::size_t& done);
  EncoderSent SendSound(const void* bytes, std::size_t size, std::size_t& done);
  // Any thread: there is news for the video's thread (a refresh, the end, an abandonment).
  void Wake();
  // The video's thread: waits at most `ms` for news, for ffmpeg's end, and for room on the ways
  // whose last send was Blocked. Whether anything came.
  bool WaitForNews(bool frames_blocked, bool sound_blocked, int ms);
  // Whether ffmpeg has ended (it is reaped only by Reap).
  bool Ended() const;
  EncoderActivity Activity() const;
  // The ends of both ways: ffmpeg then finishes the file, or notices it is no longer wanted.
  void CloseInputs();
  // Any thread: asks ffmpeg and what it started to end (where the host has no way to ask, ends
  // them), or ends them at once. Never reaches another's process, even once ffmpeg is reaped.
  void Terminate();
  void Kill();
  // The video's thread, once Ended(): reaps ffmpeg.
  EncoderEnd Reap();
  // The last line ffmpeg wrote to its standard error, once it has ended.
  std::string LastWords() const;

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace retrace
