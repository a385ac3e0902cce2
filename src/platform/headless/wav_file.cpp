// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/wav_file.h"

#include <cstring>

#include "platform/headless/quote.h"

namespace retrace {

namespace {

// Writes refreshes of 16-bit stereo sound to an output file as a WAV. Create puts down a header
// with zero sizes, AddRefresh appends one fixed-size block per call, and Commit rewrites the
// header from the bytes kept. The header and samples are stored byte by byte through the
// little-endian helpers, so the host's byte order doesn't matter.
void PutLe16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* at, std::uint32_t v) {
  PutLe16(at, v & 0xFFFF);
  PutLe16(at + 2, v >> 16);
}

void WavHeader(std::uint8_t (&header)[kWavHeaderBytes], std::uint32_t data_bytes) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk start: one refresh gives 44 - 8 + 2,520 = 2,556.
  PutLe32(header + 4, kWavHeaderBytes - 8 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + 22, 2);  // stereo
  PutLe32(header + 24, kAudioRate);
  PutLe32(header + 28, kAudioRate * 4);
  PutLe16(header + 32, 4);
  PutLe16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, data_bytes);
}

}  // namespace

bool WavFile::Create(const OutputDirectory& directory, const std::string& name, const std::string& shown) {
  shown_ = shown;
  if (!file_.Create(directory, name, shown)) return false;
  // Sizes of nothing for now; Commit states the true ones.
  std::uint8_t header[kWavHeaderBytes];
  WavHeader(header, 0);
  file_.Write(header, sizeof header);
  return !file_.failed();
}

void WavFile::AddRefresh(const std::int16_t* interleaved_stereo) {
  if (failed()) return;
  // Checked before writing, so the refused refresh leaves no partial block; the failure then makes
  // later calls return at once.
  if (refreshes_ >= max_refreshes_) {
    failure_ = "cannot write " + Quote(shown_) + ": a WAV file holds at most " + std::to_string(max_refreshes_) +
            " refreshes of sound (its sizes are 32-bit)";
    return;
  }
  // WAV samples are little-endian 16-bit.
  std::uint8_t bytes[kWavBytesPerRefresh];
  for (std::size_t i = 0; i < kAudioFramesPerRefresh * 2; ++i) {
    PutLe16(bytes + 2 * i, static_cast<std::uint16_t>(interleaved_stereo[i]));
  }
  file_.Write(bytes, sizeof bytes);
  ++refreshes_;
}

bool WavFile::Commit() {
  if (!file_.is_open()) return !failed();
  file_.Flush();
  // After a failure the file keeps whole refreshes only, and the header says how many.
  const std::uint64_t kept = file_.kept_bytes();
  // Below 44 bytes the subtraction would wrap. Two refreshes keep 5,084 bytes, so the data size is
  // 5,040.
  if (kept >= kWavHeaderBytes) {
    std::uint8_t header[kWavHeaderBytes];
    WavHeader(header, static_cast<std::uint32_t>(kept - kWavHeaderBytes));
    file_.Overwrite(0, header, sizeof header);
  }
  file_.Commit();
  // A refresh limit reached earlier still gives false here, though file_.Commit has run.
  return !failed();
}

}  // namespace retrace
