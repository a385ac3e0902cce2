// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's frames: one indexed PNG per refresh, encoded on several threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/output_file.h"
#include "platform/pc.h"

namespace retrace {

// At most so many frames are encoded at once (more only wait for each other: the files are made
// one at a time), and each encoding thread has at most so many in hand.
inline constexpr unsigned kMostFrameThreads = 8;
inline constexpr unsigned kFramesInHandPerThread = 3;
// So the frames in place may end this many refreshes before the others when one fails.
inline constexpr unsigned kMostFramesInHand = kMostFrameThreads * kFramesInHandPerThread;

// Frames are handed over in refresh order and encoded side by side, each written under a fresh
// name; they are put in place in refresh order, so a frame's name appears only after those of
// every earlier frame, and the frames in place are always a run from the first. The first frame
// that fails is the last one tried: those after it are removed unseen, and failure() names it. A
// frame showing what the frame before showed is that frame's bytes again (with the palette
// rewritten if only the DAC changed), not encoded anew.
class FrameWriter {
 public:
  // `threads`: how many frames are encoded at once; 0 for one per processor the program may use
  // (at most kMostFrameThreads).
  explicit FrameWriter(unsigned threads = 0);
  // Frames not yet in place are removed.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Makes the directory if it is missing and checks that frames can be made in it, and that no
  // frame of refreshes `from` to `to` has a name there that it may not replace (a directory, a
  // link to one).
  bool Open(const std::string& directory, std::uint32_t from = 0, std::uint32_t to = UINT32_MAX);
  bool is_open() const { return directory_.fd() >= 0; }

  // Takes the frame of `refresh`: what `pc` shows now. Waits while as many frames as the writer
  // holds are still being made.
  void Add(std::uint32_t refresh, const Pc& pc);
  // Waits for every frame taken and puts them in place (up to the first failure).
  void Finish();

  // From any thread.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::string failure() const;

 private:
  enum class Reuse : std::uint8_t { None, Whole, Pixels };
  // A frame in hand. Its slot keeps its buffer from frame to frame, so that nothing is allocated
  // once the ring has gone round.
  struct Job {
    std::uint32_t refresh = 0;
    ScreenState screen;
    Reuse reuse = Reuse::None;  // of the frame before's bytes
    std::vector<std::uint8_t> png;
    bool encoded = false;  // `png` holds the frame (or it failed, and is empty)
    std::string failure;
    bool done = false;
  };

  void Work();
  // Encodes the picture of job `number`, or takes the bytes of the frame before.
  void Make(std::uint64_t number, std::vector<std::uint8_t>& pixels);
  // Writes the encoded frames and puts them in place, in order, while the next one is encoded.
  // Called with the lock held; one thread at a time does it.
  void CommitInOrder(std::unique_lock<std::mutex>& lock);
  void Fail(const std::string& failure);
  std::string Shown(std::uint32_t refresh, std::string& name) const;

  unsigned threads_;
  std::string path_;
  OutputDirectory directory_;
  std::vector<Job> jobs_;  // a ring: job n is jobs_[n % size]
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::condition_variable work_;   // a job to take, or the end
  std::condition_variable space_;  // a job put in place
  std::condition_variable encoded_;  // a job encoded
  std::uint64_t added_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t committed_ = 0;
  bool committing_ = false;
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  std::string failure_;
};

// The name of the frame of `refresh` ("000123.png").
std::string FrameName(std::uint32_t refresh);
// The refresh whose frame has the name `name`; false for a name that no frame has.
bool FrameRefresh(const std::string& name, std::uint32_t& refresh);

// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

}  // namespace retrace
