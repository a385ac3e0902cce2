// ffmpeg as the recorder's child: started from an argument vector (no shell), reading the frames
// on its standard input and the sound on an input of its own, writing the recorder's fresh file,
// its messages kept for the one that says why it failed, and ended at once when the recording is
// given up. How a program is started and fed is the host's: the POSIX form is in platform/posix/,
// the Windows form in platform/windows/.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace retrace {

class OutputFile;

class EncoderProcess {
 public:
  EncoderProcess();
  // A process still running is ended and waited for.
  ~EncoderProcess();
  EncoderProcess(const EncoderProcess&) = delete;
  EncoderProcess& operator=(const EncoderProcess&) = delete;

  // What ffmpeg is to read the sound from and write the file to, in its own words.
  std::string SoundInput() const;
  std::string Output() const;

  // Prepares the inputs and the output, which is `file` (open, fresh). Then starts ffmpeg with
  // `arguments` after its name. Each returns "" or why it failed; `missing` is set when there is no
  // ffmpeg on PATH.
  std::string Prepare(const OutputFile& file);
  std::string Start(const std::vector<std::string>& arguments, bool& missing);
  // What to do when there is no ffmpeg, in words ("install it: apt install ffmpeg").
  std::string MissingAdvice() const;
  // Bytes the frames' way to ffmpeg holds before a write waits.
  std::size_t frames_buffer_bytes() const;

  // Each from one thread of its own: all of it, or false with errno set once ffmpeg takes no more.
  bool SendFrame(const void* bytes, std::size_t count);
  bool SendSound(const void* bytes, std::size_t count);
  // The inputs' ends: ffmpeg then finishes the file.
  void CloseInputs();
  // Any thread: ends ffmpeg at once. Where killing_while_waited() is false, only before Wait has
  // begun (the process may have been reaped by then, and its ID given to another).
  void Kill();
  bool killing_while_waited() const;
  // Waits for ffmpeg to end (one thread, once): "" when it exited with status 0, otherwise how it
  // ended ("ffmpeg failed with exit status 1", "ffmpeg was ended by signal 9").
  std::string Wait();
  // The last line ffmpeg wrote to its standard error, once it has ended.
  std::string LastWords() const;

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace retrace
