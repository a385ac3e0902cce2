// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/refresh_clock.h"
#include "platform/set_one_codes.h"

namespace retrace {

namespace {

// The page's show clock in milliseconds: performance.now() from the show's start, less the time
// the tab spent hidden.
EM_JS(double, PageShowClock, (), { return Module.retracePage.showClock(); });

// Gives the browser its turn, and returns once the show clock has reached `due` (milliseconds) and
// the tab is visible.
EM_ASYNC_JS(void, PageWaitForShowTime, (double due), { await Module.retracePage.waitForShowTime(due); });

EM_JS(void, PageSoundSourceChanged, (int playing), { Module.retracePage.soundSourceChanged(!!playing); });

// The browser's local date, as year * 10000 + month * 100 + day.
EM_JS(int, PageLocalDate, (), {
  const now = new Date();
  return now.getFullYear() * 10000 + (now.getMonth() + 1) * 100 + now.getDate();
});

std::int64_t ShowClockNanos() { return std::llround(PageShowClock() * 1e6); }

}  // namespace

WebBackend::WebBackend(bool with_sound) : with_sound_(with_sound) {
  // Enough for hundreds of codes per refresh, so that typing never allocates.
  typed_.reserve(4096);
  BlankTextScreen(newest_.text);
}

std::uint32_t WebBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  const std::uint32_t begun = RefreshToBegin(next, ShowClockNanos());
  missed_refreshes_ += begun - next;
  // Also when the show fell behind: the browser still gets its turn.
  PageWaitForShowTime(static_cast<double>(RefreshStartNanos(begun)) / 1e6);
  // The retrace has come: what the ending refresh left on the screen is what the page draws now.
  Publish(pc);
  keys.insert(keys.end(), typed_.begin(), typed_.end());
  typed_.clear();
  refresh_ = begun;
  return begun;
}

void WebBackend::Finish(const Pc& pc) {
  Publish(pc);
  // The show's end removes its sound source before the page's next pull, and a stop leaves its
  // fade in the source for that pull: it is taken now, for the page's last one.
  if (audio_source_ != nullptr) {
    stop_tail_.resize(kStopTailFrames * 2);
    audio_source_->Render(stop_tail_.data(), kStopTailFrames);
    stop_tail_played_ = 0;
  }
}

CalendarDate WebBackend::Today() { return BrowserDate(); }

CalendarDate WebBackend::BrowserDate() {
  const int date = PageLocalDate();
  return {date / 10000, date / 100 % 100, date % 100};
}

void WebBackend::SetAudioSource(AudioSource* source) {
  audio_source_ = with_sound_ ? source : nullptr;
  PageSoundSourceChanged(audio_source_ != nullptr ? 1 : 0);
}

void WebBackend::KeyEvent(const char* code, bool pressed) { AppendSetOneBytes(UsbUsageOfKeyName(code), pressed, typed_); }

bool WebBackend::MixSound(std::int16_t* interleaved_stereo, std::size_t frames) {
  if (audio_source_ == nullptr) {
    if (stop_tail_played_ * 2 >= stop_tail_.size()) return false;
    const std::size_t from_tail = std::min(frames * 2, stop_tail_.size() - stop_tail_played_ * 2);
    std::copy_n(stop_tail_.begin() + static_cast<std::ptrdiff_t>(stop_tail_played_ * 2), from_tail, interleaved_stereo);
    std::fill(interleaved_stereo + from_tail, interleaved_stereo + frames * 2, std::int16_t{0});
    stop_tail_played_ += from_tail / 2;
    return true;
  }
  audio_source_->Render(interleaved_stereo, frames);
  return true;
}

void WebBackend::Publish(const Pc& pc) {
  newest_.CopyFrom(pc);
  ++newest_serial_;
}

}  // namespace retrace
