// SPDX-License-Identifier: GPL-2.0-or-later
// The sound the programs make, as the tests measure it: 16-bit little-endian samples, interleaved
// stereo at 44,100 Hz (a WAV file's data, SDL's file-writing audio driver, a sound server's
// monitor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace retrace::testing {

inline constexpr double kFramesPerSecond = 44100.0;

// The samples in `bytes` after the first `skip` bytes.
std::vector<std::int16_t> S16Samples(const std::string& bytes, std::size_t skip = 0);
// The samples of a WAV file as the recorder writes it (its header left out).
std::vector<std::int16_t> WavSamples(const std::string& wav);

// Root-mean-square level and peak of interleaved stereo samples in [from, to) frames; the level
// of them all.
double RmsOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to);
double RmsOf(const std::vector<std::int16_t>& stereo);
int PeakOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to);

// The fundamental frequency (Hz) of the mono mix in [from, to) frames, searched in [low, high] Hz.
double FundamentalOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to, double low,
                     double high);

// The power spectrum of the mono mix of `frames` frames from `from` (Hann window); `frames` is a
// power of two, and bin k lies at k x 44,100 / `frames` Hz, for k below `frames` / 2.
std::vector<double> PowerSpectrumOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t frames);

// The energy of the mono mix of [from, to) frames that lies from `low` to `high` Hz, summed over
// spectra of 4,096 frames laid end to end.
double BandEnergyOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to, double low,
                    double high);

// The level (dB of full scale) of the quietest window of `window` frames of the mono mix in
// [from, to), the windows `step` frames apart, and the frame where it starts.
struct QuietestWindow {
  double level_db;
  std::size_t frame;
};
QuietestWindow QuietestMonoWindow(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to,
                                  std::size_t window, std::size_t step);

}  // namespace retrace::testing
