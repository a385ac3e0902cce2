// SPDX-License-Identifier: GPL-2.0-or-later
// The show as a libretro frontend plays it: one call per refresh. The show is a straight-line
// program that waits for the retrace inside its scenes, so it runs on a thread of its own, and the
// two threads take strict turns: the frontend hands the show its turn, the show plays up to its next
// retrace wait and hands it back. Exactly one of them runs at any time; each turn's hand-over under
// one mutex orders everything either wrote before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/libretro/show_record.h"
#include "platform/pc.h"
#include "platform/refresh_clock.h"

namespace retrace {

class CoreShow final : private Backend {
 public:
  CoreShow();
  ~CoreShow() override;
  CoreShow(const CoreShow&) = delete;
  CoreShow& operator=(const CoreShow&) = delete;

  // Ends any show there is, then starts a fresh one that sees `record.date`. The first refresh is
  // played by the first Play(); a record of refreshes already played (a saved state) is played
  // again first, unseen, with its keys, and Start returns once its last refresh is on the screen.
  // False (with no show) when no thread could be started.
  bool Start(const ShowRecord& record);
  // Plays the next refresh. Afterwards screen() and sound() are that refresh's. Once the show has
  // ended there is nothing more to play, and this does nothing.
  void Play();
  // Ends the show through its own way out (the music stopped, the text screen back) and joins its
  // thread; nothing when there is no show.
  void Stop();

  // Set-1 bytes typed, for the show's keyboard handler when the next refresh begins. Any thread.
  void Type(const std::vector<std::uint8_t>& bytes);

  // A show was started and has not been stopped (it may have ended by itself).
  bool started() const { return started_; }
  // The show has played its last refresh.
  bool ended() const { return ended_; }
  // What the latest refresh left on the screen.
  const ScreenState& screen() const { return screen_; }
  // The latest refresh's sound: kAudioFramesPerRefresh 16-bit stereo frames, interleaved.
  const std::int16_t* sound() const { return sound_.data(); }
  // The day, the keys handed over and the refreshes played so far.
  const ShowRecord& record() const { return record_; }
  // Why the show stopped short of its own end (or could not start), in one line; empty normally.
  const std::string& failure() const { return failure_; }

 private:
  enum class Turn : std::uint8_t { Frontend, Show };

  // Backend, on the show's thread.
  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override { return record_.date; }
  AudioRoute audio_route() const override { return AudioRoute::ShowThread; }
  void SetAudioSource(AudioSource* source) override { audio_source_ = source; }

  void RunOnThread();
  void RenderSound();
  // The frontend's side of a turn: the show runs until it hands the turn back; a show that has
  // ended is joined.
  void GiveTurnAndWait();

  std::mutex mutex_;
  std::condition_variable turn_changed_;
  // Under the mutex.
  Turn turn_ = Turn::Frontend;
  bool quit_ = false;
  bool show_over_ = false;
  std::vector<std::uint8_t> typed_;

  // Written by whoever has the turn.
  std::thread thread_;
  bool started_ = false;
  bool ended_ = false;
  ShowRecord record_;
  std::uint32_t replay_to_ = 0;
  std::size_t replay_key_ = 0;
  AudioSource* audio_source_ = nullptr;
  ScreenState screen_;
  std::string failure_;
  std::vector<std::int16_t> sound_;
};

}  // namespace retrace
