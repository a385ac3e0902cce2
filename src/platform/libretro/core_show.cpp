// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libretro/core_show.h"

#include <exception>
#include <system_error>

#include "control/program.h"

namespace retrace {

CoreShow::CoreShow() : sound_(kAudioFramesPerRefresh * 2) {
  // Room for hundreds of codes per refresh, so that typing never allocates under the lock.
  typed_.reserve(4096);
  BlankTextScreen(screen_.text);
}

CoreShow::~CoreShow() { Stop(); }

bool CoreShow::Start(const ShowRecord& record) {
  Stop();
  record_ = record;
  replay_to_ = record.refreshes;
  replay_key_ = 0;
  record_.refreshes = 0;
  ended_ = false;
  failure_.clear();
  {
    // Keys typed and not yet handed over stay: they are for whichever show plays next.
    const std::lock_guard lock(mutex_);
    turn_ = Turn::Frontend;
    quit_ = false;
    show_over_ = false;
  }
  try {
    thread_ = std::thread([this] { RunOnThread(); });
  } catch (const std::system_error& error) {
    failure_ = std::string("cannot start the show's thread: ") + error.what();
    return false;
  }
  started_ = true;
  if (replay_to_ > 0) GiveTurnAndWait();
  return true;
}

void CoreShow::Play() {
  if (started_ && !ended_) GiveTurnAndWait();
}

void CoreShow::Stop() {
  if (!started_) return;
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    turn_changed_.notify_all();
    thread_.join();
  }
  started_ = false;
}

void CoreShow::Type(const std::vector<std::uint8_t>& bytes) {
  const std::lock_guard lock(mutex_);
  typed_.insert(typed_.end(), bytes.begin(), bytes.end());
}

void CoreShow::GiveTurnAndWait() {
  bool over = false;
  {
    std::unique_lock lock(mutex_);
    turn_ = Turn::Show;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return turn_ == Turn::Frontend; });
    over = show_over_;
  }
  if (over) {
    thread_.join();
    ended_ = true;
  }
}

void CoreShow::RunOnThread() {
  {
    // A quit before the first turn still goes through the show's own way out: its first retrace
    // wait raises it.
    std::unique_lock lock(mutex_);
    turn_changed_.wait(lock, [this] { return turn_ == Turn::Show || quit_; });
  }
  try {
    RunProgram(*this);
  } catch (const std::exception& error) {
    failure_ = std::string("the show stopped: ") + error.what();
  }
  {
    const std::lock_guard lock(mutex_);
    show_over_ = true;
    turn_ = Turn::Frontend;
  }
  turn_changed_.notify_all();
}

std::uint32_t CoreShow::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  {
    const std::lock_guard lock(mutex_);
    if (quit_) throw QuitRequested{};
  }
  // Refresh next - 1 is over. Its sound is mixed even where nobody hears it (a state being
  // restored), so that the music goes on from exactly where it was.
  RenderSound();
  record_.refreshes = next;
  if (next < replay_to_) {
    while (replay_key_ < record_.keys.size() && record_.keys[replay_key_].refresh == next) {
      keys.push_back(record_.keys[replay_key_++].code);
    }
    return next;
  }
  screen_.CopyFrom(pc);
  {
    std::unique_lock lock(mutex_);
    turn_ = Turn::Frontend;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return turn_ == Turn::Show || quit_; });
    if (quit_) throw QuitRequested{};
    keys.insert(keys.end(), typed_.begin(), typed_.end());
    typed_.clear();
  }
  for (const std::uint8_t code : keys) record_.keys.push_back({next, code});
  return next;
}

void CoreShow::Finish(const Pc& pc) {
  {
    const std::lock_guard lock(mutex_);
    if (quit_) return;
  }
  // The show's last refresh, the music's fade-out in its sound.
  RenderSound();
  record_.refreshes = pc.refresh() + 1;
  screen_.CopyFrom(pc);
}

void CoreShow::RenderSound() {
  if (audio_source_ != nullptr) {
    audio_source_->Render(sound_.data(), kAudioFramesPerRefresh);
  } else {
    std::fill(sound_.begin(), sound_.end(), std::int16_t{0});
  }
}

}  // namespace retrace
