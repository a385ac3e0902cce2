// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/frame_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless/png_file.h"
#include "platform/headless/quote.h"
#include "platform/screen_image.h"

namespace retrace {

namespace {

void Palette(const ScreenState& screen, std::uint8_t (&palette)[kDacBytes], int& colours) {
  if (screen.mode == VideoMode::Mode13h) {
    for (std::size_t i = 0; i < kDacBytes; ++i) palette[i] = ScaleDacComponent(screen.dac[i]);
    colours = 256;
  } else {
    std::memcpy(palette, TextColours().data(), TextColours().size());
    colours = 16;
  }
}

}  // namespace

std::string FrameName(std::uint32_t refresh) {
  char name[32];
  std::snprintf(name, sizeof name, "%06u.png", refresh);
  return name;
}

bool FrameRefresh(const std::string& name, std::uint32_t& refresh) {
  constexpr std::size_t kExtension = 4;  // ".png"
  if (name.size() < 6 + kExtension || name.size() > 10 + kExtension) return false;
  const std::string digits = name.substr(0, name.size() - kExtension);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  if (value > UINT32_MAX || FrameName(static_cast<std::uint32_t>(value)) != name) return false;
  refresh = static_cast<std::uint32_t>(value);
  return true;
}

FrameWriter::FrameWriter(unsigned threads)
    : threads_(std::min(threads != 0 ? threads : UsableProcessors(), kMostFrameThreads)) {}

FrameWriter::~FrameWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Frames not put in place by Finish are not wanted.
    if (!failed()) {
      failure_ = "stopped";
      failed_.store(true, std::memory_order_release);
    }
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool FrameWriter::Open(const std::string& directory, std::uint32_t from, std::uint32_t to) {
  path_ = directory;
  const std::string what = "frames in " + Quote(directory);
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail("cannot write " + what + ": " + std::strerror(errno));
    return false;
  }
  if (!directory_.Open(directory, what)) {
    Fail(directory_.failure());
    return false;
  }
  {
    // Whether frames can be made there is found out now rather than at the first frame.
    OutputFile trial;
    if (!trial.Create(directory_, "000000.png", directory)) {
      Fail(trial.failure());
      return false;
    }
  }
  // A frame's name that holds something it may not replace (a directory, a link to one) is found
  // now too, rather than when the recording reaches it.
  {
    std::string refused;
    for (const std::string& name : EntryNames(directory_)) {
      std::uint32_t refresh = 0;
      if (!FrameRefresh(name, refresh) || refresh < from || refresh > to) continue;
      const OutputTarget target = LookAtOutputTarget(directory_.fd(), name);
      if (target == OutputTarget::Nothing || target == OutputTarget::RegularFile) continue;
      OutputFile trial;
      std::string ignored;
      trial.Create(directory_, name, Shown(refresh, ignored));
      refused = trial.failure();
      break;
    }
    if (!refused.empty()) {
      Fail(refused);
      return false;
    }
  }
  jobs_.resize(static_cast<std::size_t>(threads_) * kFramesInHandPerThread);
  workers_.reserve(threads_);
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
  return true;
}

void FrameWriter::Add(std::uint32_t refresh, const Pc& pc) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A slot is used again once the frame in it is in place, and the frame after it too: that one
  // may still be copying its bytes.
  space_.wait(lock, [&] { return added_ - committed_ < jobs_.size() - 1; });
  Job& job = jobs_[added_ % jobs_.size()];
  const Job* before = added_ > 0 ? &jobs_[(added_ - 1) % jobs_.size()] : nullptr;
  lock.unlock();
  // The job's slot is the show's alone until it is handed over below; the frame before it is
  // only read, here and by the threads.
  job.refresh = refresh;
  job.screen.CopyFrom(pc);
  job.reuse = Reuse::None;
  if (before != nullptr && before->refresh + 1 == refresh) {
    if (job.screen.SameAs(before->screen)) {
      job.reuse = Reuse::Whole;
    } else if (job.screen.mode == VideoMode::Mode13h && before->screen.mode == VideoMode::Mode13h &&
               job.screen.video == before->screen.video) {
      job.reuse = Reuse::Pixels;
    }
  }
  job.encoded = false;
  job.failure.clear();
  job.done = false;
  lock.lock();
  ++added_;
  lock.unlock();
  work_.notify_one();
}

void FrameWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  space_.wait(lock, [&] { return committed_ == added_; });
}

std::string FrameWriter::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void FrameWriter::Work() {
  std::vector<std::uint8_t> pixels;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || taken_ < added_; });
    if (taken_ == added_) return;
    const std::uint64_t number = taken_++;
    lock.unlock();
    Make(number, pixels);
    lock.lock();
    jobs_[number % jobs_.size()].done = true;
    CommitInOrder(lock);
  }
}

std::string FrameWriter::Shown(std::uint32_t refresh, std::string& name) const {
  name = FrameName(refresh);
  return path_ + (path_.back() == '/' ? "" : "/") + name;
}

void FrameWriter::Make(std::uint64_t number, std::vector<std::uint8_t>& pixels) {
  Job& job = jobs_[number % jobs_.size()];
  std::uint8_t palette[kDacBytes];
  int colours = 0;
  Palette(job.screen, palette, colours);
  bool ok = false;
  if (failed()) {
  } else if (job.reuse != Reuse::None) {
    // The frame before's slot is not used again before this one is put in place.
    const Job& before = jobs_[(number - 1) % jobs_.size()];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      encoded_.wait(lock, [&] { return before.encoded; });
    }
    job.png = before.png;
    ok = !job.png.empty() && (job.reuse == Reuse::Whole || ReplacePngPalette(job.png, palette, colours));
  } else if (job.screen.mode == VideoMode::Mode13h) {
    ok = EncodeIndexedPng(kScreenWidth, kScreenHeight, job.screen.video.data(), palette, colours, job.png);
  } else {
    pixels.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(job.screen.text, pixels.data());
    ok = EncodeIndexedPng(kTextPixelWidth, kTextPixelHeight, pixels.data(), palette, colours, job.png);
  }
  if (!ok) job.png.clear();
  if (!ok && !failed()) {
    std::string name;
    job.failure = "cannot write " + Quote(Shown(job.refresh, name)) + ": the picture could not be encoded";
  }
  {
    // Whatever came of it: the frame after may be waiting for these bytes.
    std::lock_guard<std::mutex> lock(mutex_);
    job.encoded = true;
  }
  encoded_.notify_all();
}

void FrameWriter::CommitInOrder(std::unique_lock<std::mutex>& lock) {
  if (committing_) return;
  committing_ = true;
  while (committed_ < taken_ && jobs_[committed_ % jobs_.size()].done) {
    Job& job = jobs_[committed_ % jobs_.size()];
    lock.unlock();
    // One thread at a time writes the files: several making names in one directory at once only
    // wait for each other in the file system.
    if (!failed()) {
      std::string failure = job.failure;
      if (failure.empty()) {
        std::string name;
        const std::string shown = Shown(job.refresh, name);
        failure = WriteWholeFile(directory_, name, shown, job.png);
      }
      if (!failure.empty()) Fail(failure);
    }
    lock.lock();
    ++committed_;
    space_.notify_all();
  }
  committing_ = false;
}

void FrameWriter::Fail(const std::string& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed()) {
    failure_ = failure;
    failed_.store(true, std::memory_order_release);
  }
}

}  // namespace retrace
