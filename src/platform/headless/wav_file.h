// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's audio track: 16-bit stereo PCM at kAudioRate (44,100 Hz) in a WAV file, one refresh of sound
// (1/70 s) at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/headless/output_file.h"
#include "platform/pc.h"
#include "platform/refresh_clock.h"

namespace retrace {

inline constexpr std::uint32_t kWavBytesPerRefresh = kAudioFramesPerRefresh * 2 * 2;     // 2,520
inline constexpr std::uint32_t kWavHeaderBytes = 44;
// The format's sizes are 32-bit: the RIFF chunk counts the sound and 36 bytes of header, so the
// sound may not pass 4 GiB less 36 bytes. That is 1,704,352 refreshes, 6 h 45 min 48 s.
inline constexpr std::uint32_t kWavMaxRefreshes = (UINT32_MAX - (kWavHeaderBytes - 8)) / kWavBytesPerRefresh;

class WavFile {
 public:
  explicit WavFile(std::uint32_t max_refreshes = kWavMaxRefreshes) : max_refreshes_(max_refreshes) {}

  bool Create(const OutputDirectory& directory, const std::string& name, const std::string& shown);
  bool is_open() const { return file_.is_open(); }
  // Adds one refresh of sound (kAudioFramesPerRefresh interleaved stereo frames). Once the file
  // holds `max_refreshes` it takes no more and fails.
  void AddRefresh(const std::int16_t* interleaved_stereo);
  bool Flush() { return file_.Flush(); }
  // Puts the file in place, its header true to the sound it holds.
  bool Commit();

  bool failed() const { return file_.failed() || !failure_.empty(); }
  const std::string& failure() const { return file_.failed() ? file_.failure() : failure_; }

 private:
  OutputFile file_;
  std::string shown_;
  std::uint32_t max_refreshes_;
  std::uint32_t refreshes_ = 0;
  std::string failure_;
};

}  // namespace retrace
