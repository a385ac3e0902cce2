// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's backend: the show in a browser tab. One thread does everything, so the show's
// retrace wait is where the browser gets its turn: BeginRefresh suspends the show (Asyncify) until
// the page's clock reaches the refresh, and meanwhile the page draws, takes keys and feeds the sound
// from the state kept here. The page (web/page.js) owns the clock: it stops while the tab is hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace retrace {

class WebBackend final : public Backend {
 public:
  // `with_sound`: the page has a running audio output, so the music plays.
  explicit WebBackend(bool with_sound);

  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override;
  // The browser's local date.
  static CalendarDate BrowserDate();
  AudioRoute audio_route() const override { return with_sound_ ? AudioRoute::ShowThread : AudioRoute::None; }
  void SetAudioSource(AudioSource* source) override;

  // A key event from the page, by KeyboardEvent.code.
  void KeyEvent(const char* code, bool pressed);
  // Up to `frames` of 16-bit stereo sound, or nothing (false) while no music plays. After the
  // show's end, what its sound held at the end (a stop's fade), once.
  bool MixSound(std::int16_t* interleaved_stereo, std::size_t frames);

  // The screen the newest refresh showed, and a number that changes whenever it is replaced.
  const ScreenState& newest() const { return newest_; }
  std::uint64_t newest_serial() const { return newest_serial_; }
  // The refresh that began last.
  std::uint32_t refresh() const { return refresh_; }
  // Refreshes the clock went through while the show was still busy with an earlier one.
  std::uint64_t missed_refreshes() const { return missed_refreshes_; }

 private:
  void Publish(const Pc& pc);

  bool with_sound_;
  AudioSource* audio_source_ = nullptr;
  std::vector<std::uint8_t> typed_;  // set-1 bytes not yet handed to the show
  ScreenState newest_;
  std::uint64_t newest_serial_ = 0;
  std::uint32_t refresh_ = 0;
  std::uint64_t missed_refreshes_ = 0;
  // More than any stop's fade (5 ms).
  static constexpr std::size_t kStopTailFrames = kAudioRate / 100;
  std::vector<std::int16_t> stop_tail_;
  std::size_t stop_tail_played_ = 0;
};

}  // namespace retrace
