// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/sound.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "platform/headless/wav_file.h"

namespace retrace::testing {

// Turns raw bytes into 16-bit samples and measures them: level, peak, pitch, spectrum and quietest
// stretch. Ranges count stereo frames, so frame i is samples 2i and 2i + 1, and no range is
// checked against the vector's size. Pitch, spectrum and quietest window work on the mean of both
// channels, while level and peak take every sample by itself. Band energy is summed from the power
// spectrum.
std::vector<std::int16_t> S16Samples(const std::string& bytes, std::size_t skip) {
  // Input no longer than the skip gives no samples, and an odd last byte is dropped: 7 bytes with
  // 2 skipped make 2 samples.
  std::vector<std::int16_t> out(bytes.size() > skip ? (bytes.size() - skip) / 2 : 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Each byte goes through uint8_t first, or a low byte of 0x80 and up would sign-extend over
    // the high one. Bytes 00 80 give -32768.
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[skip + 2 * i]) |
                                       (static_cast<std::uint8_t>(bytes[skip + 2 * i + 1]) << 8));
  }
  return out;
}

std::vector<std::int16_t> WavSamples(const std::string& wav) { return S16Samples(wav, kWavHeaderBytes); }

double RmsOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from * 2; i < to * 2; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  // The divisor is at least 1, so an empty range has level 0 instead of 0/0.
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, (to - from) * 2)));
}

double RmsOf(const std::vector<std::int16_t>& stereo) { return RmsOf(stereo, 0, stereo.size() / 2); }

int PeakOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
  int peak = 0;
  // Widened to int before abs, so -32768 counts as 32768.
  for (std::size_t i = from * 2; i < to * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
  return peak;
}

double FundamentalOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to, double low,
                     double high) {
  std::vector<double> mono;
  for (std::size_t i = from; i < to; ++i) mono.push_back((stereo[2 * i] + stereo[2 * i + 1]) / 2.0);
  // A pitch is searched as a lag in frames, so the highest frequency gives the shortest lag: 441
  // Hz is lag 100. `high` must stay at or below the frame rate, or this lag is 0 and the loop's
  // start wraps round.
  const auto shortest = static_cast<std::size_t>(kFramesPerSecond / high);
  const auto longest = static_cast<std::size_t>(kFramesPerSecond / low) + 1;
  auto correlation = [&](std::size_t lag) {
    double sum = 0.0, a = 0.0, b = 0.0;
    for (std::size_t i = 0; i + lag < mono.size(); ++i) {
      sum += mono[i] * mono[i + lag];
      a += mono[i] * mono[i];
      b += mono[i + lag] * mono[i + lag];
    }
    // Normalized by the energy of both stretches, so longer lags, which overlap less, compare
    // fairly; the small term keeps silence from dividing by zero.
    return sum / std::sqrt(a * b + 1e-9);
  };
  std::size_t best = shortest;
  double best_value = -2.0;
  std::vector<double> values(longest + 2, 0.0);
  // One lag more on each side than the search uses, so that the best lag has both neighbours for
  // the parabola.
  for (std::size_t lag = shortest - 1; lag <= longest + 1; ++lag) values[lag] = correlation(lag);
  for (std::size_t lag = shortest; lag <= longest; ++lag) {
    if (values[lag] > best_value) best_value = values[lag], best = lag;
  }
  // The peak between whole lags, from the parabola through its neighbours.
  const double l = values[best - 1], c = values[best], r = values[best + 1];
  // With 0.8, 1.0 and 0.9 around lag 100 the shift is -0.1 / -0.6, about 0.17, towards the higher
  // neighbour. Three equal values give 0/0, which the check below turns into no shift.
  const double shift = (l - r) / (2.0 * (l - 2.0 * c + r));
  return kFramesPerSecond / (static_cast<double>(best) + (std::isfinite(shift) ? shift : 0.0));
}

std::vector<double> PowerSpectrumOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t frames) {
  std::vector<std::complex<double>> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frames));
    x[i] = hann * (stereo[2 * (from + i)] + stereo[2 * (from + i) + 1]) / 2.0;
  }
  // In-place radix-2 transform.
  for (std::size_t i = 1, j = 0; i < frames; ++i) {
    std::size_t bit = frames >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Merges transforms of half the length into ones of `length`, doubling up to the whole.
  for (std::size_t length = 2; length <= frames; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < frames; start += length) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> a = x[start + k], b = w * x[start + k + length / 2];
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
      }
    }
  }
  // The input is real, so the upper half would only mirror this one.
  std::vector<double> power(frames / 2);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
  return power;
}

double BandEnergyOf(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to, double low,
                    double high) {
  constexpr std::size_t kFrames = 4096;
  double energy = 0.0;
  // Frames left over after the last whole block are not measured: 10,000 frames give two blocks
  // and leave out 1,808.
  for (std::size_t at = from; at + kFrames <= to; at += kFrames) {
    const std::vector<double> power = PowerSpectrumOf(stereo, at, kFrames);
    // Bin 0, the constant offset, is left out even when `low` is 0.
    for (std::size_t k = 1; k < power.size(); ++k) {
      const double frequency = static_cast<double>(k) * kFramesPerSecond / static_cast<double>(kFrames);
      if (frequency >= low && frequency < high) energy += power[k];
    }
  }
  return energy;
}

QuietestWindow QuietestMonoWindow(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to,
                                  std::size_t window, std::size_t step) {
  // Stays as the result, infinite level at `from`, when no window fits the range.
  QuietestWindow quietest{std::numeric_limits<double>::infinity(), from};
  for (std::size_t at = from; at + window <= to; at += step) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + window; ++i) {
      const double mono = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
      sum += mono * mono;
    }
    // Full scale is 0 dB; the tiny term makes pure silence -300 dB instead of the logarithm of
    // zero.
    const double level = 10.0 * std::log10(sum / static_cast<double>(window) / (32768.0 * 32768.0) + 1e-30);
    // Of equally quiet windows the earliest is kept.
    if (level < quietest.level_db) quietest = {level, at};
  }
  return quietest;
}

}  // namespace retrace::testing
