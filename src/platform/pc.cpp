// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace retrace {

namespace {

// Models the PC's screen, palette and retrace timing for the show, with a Backend supplying
// refreshes, keys, the date and sound. Attach puts the machine into its starting state; from then
// on WaitRetraceStart moves time forward through BeginNextRefresh. Memory and palette writes steer
// the in_retrace_ flag, which decides whether the next wait begins a new refresh. ScreenState and
// ScreenCrc take their view of the screen from the same Pc.
constexpr std::uint8_t kBlankAttribute = 0x07;

// Fills the table in index order, three bytes to an entry, each level 0 to 63.
std::array<std::uint8_t, kDacBytes> BuildDefaultDac() {
  std::array<std::uint8_t, kDacBytes> dac{};
  auto set = [&dac](int entry, int r, int g, int b) {
    dac[3 * entry] = static_cast<std::uint8_t>(r);
    dac[3 * entry + 1] = static_cast<std::uint8_t>(g);
    dac[3 * entry + 2] = static_cast<std::uint8_t>(b);
  };
  // The sixteen text colours first, then a grey ramp, then nine rings of 24 hues (three intensities
  // at three saturations each), then eight black entries.
  static constexpr int kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) set(i, kText[i][0], kText[i][1], kText[i][2]);
  static constexpr int kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // One row per ring: the five levels that kRing's indices pick from, lowest to highest.
  static constexpr int kLevels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Positions of the ring as (red, green, blue) level indices, starting at blue.
  static constexpr int kRing[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                       {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                       {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                       {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  // Ring 1, hue 8 lands on entry 32 + 24 + 8 = 64; kRing gives (4, 0, 0) there, so the colour is
  // (63, 31, 31).
  for (int ring = 0; ring < 9; ++ring) {
    for (int hue = 0; hue < 24; ++hue) {
      const int* l = kLevels[ring];
      set(32 + 24 * ring + hue, l[kRing[hue][0]], l[kRing[hue][1]], l[kRing[hue][2]]);
    }
  }
  // The rings end at entry 32 + 24 * 9 - 1 = 247; 248 to 255 keep their initial zeros.
  return dac;
}

}  // namespace

const std::array<std::uint8_t, kDacBytes>& DefaultDac() {
  // Built on the first call and shared by later ones.
  static const std::array<std::uint8_t, kDacBytes> dac = BuildDefaultDac();
  return dac;
}

Pc& ThePc() {
  static Pc pc;
  return pc;
}

void Pc::Attach(Backend* backend) {
  backend_ = backend;
  refresh_ = 0;
  in_retrace_ = false;
  presented_ = false;
  handler_ = nullptr;
  scene_name_ = "startup";
  scene_at_refresh_begin_ = "startup";
  keys_.clear();
  keys_.reserve(256);
  // Cleared here because setting the text mode below touches neither the video memory nor the DAC.
  video_.fill(0);
  dac_.fill(0);
  SetMode(VideoMode::Text3);
  if (backend_ != nullptr) backend_->SetAudioSource(nullptr);
}

void Pc::Detach() {
  // Must come before backend_ is cleared, or the backend would keep its audio source.
  if (backend_ != nullptr) backend_->SetAudioSource(nullptr);
  backend_ = nullptr;
  handler_ = nullptr;
}

// Resets only what the new mode shows: text mode leaves the video memory and DAC alone, and
// graphics mode leaves the text alone.
void Pc::SetMode(VideoMode mode) {
  mode_ = mode;
  cursor_row_ = 0;
  cursor_column_ = 0;
  if (mode == VideoMode::Text3) {
    BlankTextScreen(text_);
  } else {
    video_.fill(0);
    dac_ = DefaultDac();
  }
}

std::uint8_t* Pc::VideoMemoryForWrite() {
  // A write counts as leaving the retrace, so the next WaitRetraceStart begins a new refresh.
  in_retrace_ = false;
  return video_.data();
}

std::uint8_t* Pc::VideoMemoryForPresent() {
  // Must be tested before the flag is cleared: only a present made during the retrace counts as
  // presented.
  if (in_retrace_) presented_ = true;
  in_retrace_ = false;
  return video_.data();
}

void Pc::WriteDac(std::uint8_t first, const std::uint8_t* rgb, std::size_t entries) {
  // Writing a single entry leaves the retrace flag as it is; a longer write ends it.
  if (entries > 1) in_retrace_ = false;
  std::size_t index = first;
  for (std::size_t e = 0; e < entries; ++e) {
    // The DAC's index wraps at 256, as the hardware's does.
    std::uint8_t* slot = &dac_[3 * (index & 0xFF)];
    // Keeps the low six bits, so 63 stays 63 and 64 becomes 0.
    slot[0] = rgb[3 * e] & 0x3F;
    slot[1] = rgb[3 * e + 1] & 0x3F;
    slot[2] = rgb[3 * e + 2] & 0x3F;
    ++index;
  }
}

void Pc::WaitRetraceStart() {
  // Two waits in a row advance one refresh only; WaitRetraceEnd or a write that clears the flag
  // must come between them for a second.
  if (!in_retrace_) BeginNextRefresh();
}

void Pc::WaitRetraceEnd() { in_retrace_ = false; }

void Pc::BeginNextRefresh() {
  keys_.clear();
  std::uint32_t next = refresh_ + 1;
  // The backend fills keys_ and has the last word on the refresh number, which need not be the one
  // proposed.
  if (backend_ != nullptr) next = backend_->BeginRefresh(next, *this, keys_);
  refresh_ = next;
  in_retrace_ = true;
  presented_ = false;
  scene_at_refresh_begin_ = scene_name_;
  // Runs last, so the handler sees the new refresh already in place. Without a handler the keys
  // are dropped.
  if (handler_ != nullptr) {
    for (std::uint8_t code : keys_) handler_(code);
  }
}

// Stops at '$' or at the terminating zero, whichever comes first.
void Pc::PrintDollarText(const char* text) {
  for (const char* p = text; *p != '$' && *p != '\0'; ++p) {
    const auto c = static_cast<std::uint8_t>(*p);
    if (c == '\r') {
      cursor_column_ = 0;
      continue;
    }
    if (c != '\n') {
      const std::size_t at = static_cast<std::size_t>(cursor_row_ * kTextColumns + cursor_column_) * 2;
      text_[at] = c;
      text_[at + 1] = kBlankAttribute;
      // Short of the right edge the row stays. At the edge the column returns to 0 and the code
      // falls through to the line feed's step down.
      if (++cursor_column_ < kTextColumns) continue;
      cursor_column_ = 0;
    }
    // A line feed, or the end of a line: move down, scrolling at the bottom.
    if (++cursor_row_ == kTextRows) {
      cursor_row_ = kTextRows - 1;
      // Moves each row up by one. Source and destination overlap, so memcpy would not do.
      std::memmove(text_.data(), text_.data() + kTextColumns * 2, (kTextRows - 1) * kTextColumns * 2);
      for (std::size_t i = (kTextRows - 1) * kTextColumns * 2; i < kTextBytes; i += 2) {
        text_[i] = ' ';
        text_[i + 1] = kBlankAttribute;
      }
    }
  }
}

CalendarDate Pc::Today() { return backend_ != nullptr ? backend_->Today() : CalendarDate{}; }

AudioRoute Pc::audio_route() const { return backend_ != nullptr ? backend_->audio_route() : AudioRoute::None; }

void Pc::SetAudioSource(AudioSource* source) {
  if (backend_ != nullptr) backend_->SetAudioSource(source);
}

void Pc::Finish() {
  if (backend_ != nullptr) backend_->Finish(*this);
}

void BlankTextScreen(std::array<std::uint8_t, kTextBytes>& text) {
  // Each cell is two bytes, the character and then its attribute.
  for (std::size_t i = 0; i < kTextBytes; i += 2) {
    text[i] = ' ';
    text[i + 1] = kBlankAttribute;
  }
}

void ScreenState::CopyFrom(const Pc& pc) {
  mode = pc.mode();
  std::memcpy(video.data(), pc.video(), kFrameBytes);
  dac = pc.dac();
  text = pc.text();
}

bool ScreenState::SameAs(const ScreenState& other) const {
  if (mode != other.mode) return false;
  // Only what the mode shows is compared, so a changed DAC does not make two text screens differ.
  if (mode == VideoMode::Text3) return text == other.text;
  return dac == other.dac && video == other.video;
}

bool ScreenNeedsDrawing(const ScreenState* shown, const ScreenState& screen) {
  return shown == nullptr || !screen.SameAs(*shown);
}

std::uint32_t ScreenCrc(const Pc& pc) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // Covers the same data that SameAs compares, except the mode itself. The order of video, then
  // DAC, is part of the result.
  if (pc.mode() == VideoMode::Text3) {
    crc = crc32(crc, pc.text().data(), static_cast<uInt>(kTextBytes));
  } else {
    crc = crc32(crc, pc.video(), static_cast<uInt>(kFrameBytes));
    crc = crc32(crc, pc.dac().data(), static_cast<uInt>(kDacBytes));
  }
  return static_cast<std::uint32_t>(crc);
}

const char* LogModeName(VideoMode mode) { return mode == VideoMode::Text3 ? "text" : "13h"; }

CalendarDate LocalCalendarDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 99, 11, 24 becomes 1999, 12, 24.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace retrace
