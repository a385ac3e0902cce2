#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modbuild {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A small fixed generator, so that every build makes the same noise.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
  // Uniform in [-1, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

std::uint32_t SeedFrom(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h;
}

// One-pole filters, enough for drum colour.
class LowPass {
 public:
  LowPass(double cutoff, double rate) : a_(1.0 - std::exp(-kTwoPi * cutoff / rate)) {}
  double operator()(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_;
  double y_ = 0.0;
};

class HighPass {
 public:
  HighPass(double cutoff, double rate) : low_(cutoff, rate) {}
  double operator()(double x) { return x - low_(x); }

 private:
  LowPass low_;
};

// The gain of a smooth second-order low pass at `frequency`.
double LowPassGain(double frequency, double cutoff) {
  const double r = frequency / cutoff;
  return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

double Required(const Instrument& instrument, const std::string& key, double low, double high) {
  const double value = NumberParam(instrument, key, std::nan(""));
  if (std::isnan(value)) throw SongError(instrument.line, "'" + instrument.name + "' needs " + key + "=");
  if (value < low || value > high) {
    throw SongError(instrument.line, key + " of '" + instrument.name + "' must lie from " + std::to_string(low) +
                                         " to " + std::to_string(high));
  }
  return value;
}

double Optional(const Instrument& instrument, const std::string& key, double fallback, double low, double high) {
  return instrument.params.count(key) != 0 ? Required(instrument, key, low, high) : fallback;
}

int RootNote(const Instrument& instrument) {
  const auto root = ParseNoteName(TextParam(instrument, "root", ""));
  if (!root) throw SongError(instrument.line, "'" + instrument.name + "' needs root= with a note name");
  return *root;
}

// Scales to the full 8-bit range (the instrument's volume sets its loudness in the song) and ends
// an unlooped sample on a short fade, so that it stops without a click.
Sample Quantize(std::vector<double> wave, bool fade_end) {
  if (fade_end) {
    const std::size_t fade = std::min<std::size_t>(wave.size(), 96);
    for (std::size_t i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
  double peak = 1e-9;
  for (const double v : wave) peak = std::max(peak, std::fabs(v));
  Sample sample;
  sample.pcm.reserve(wave.size());
  for (const double v : wave) {
    const long q = std::lround(v / peak * 121.0);
    sample.pcm.push_back(static_cast<std::int8_t>(std::clamp<long>(q, -127, 127)));
  }
  return sample;
}

// A bass drum: a sine whose pitch falls fast, with a little click and saturation.
Sample Kick(const Instrument& in) {
  const double rate = Required(in, "rate", 4000, 48000);
  const double length = Required(in, "length", 0.02, 2.0);
  const double start = Required(in, "start", 20, 2000);
  const double end = Required(in, "end", 20, 2000);
  const double sweep = Required(in, "sweep", 0.001, 1.0);
  const double decay = Required(in, "decay", 0.005, 2.0);
  const double drive = Optional(in, "drive", 1.0, 0.1, 10.0);
  const double click = Optional(in, "click", 0.0, 0.0, 2.0);
  Noise noise(SeedFrom(in.name));
  LowPass click_tone(3000.0, rate);
  const auto count = static_cast<std::size_t>(length * rate);
  std::vector<double> wave(count);
  double phase = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    phase += kTwoPi * (end + (start - end) * std::exp(-t / sweep)) / rate;
    double v = std::sin(phase) * std::exp(-t / decay);
    v += click * click_tone(noise.Next()) * std::exp(-t / 0.004);
    wave[n] = std::tanh(drive * v) / std::tanh(drive);
  }
  Sample sample = Quantize(std::move(wave), true);
  sample.rate_at_c4 = rate;
  return sample;
}

// A snare: two falling tones for the drum head and band-limited noise for the wires.
Sample Snare(const Instrument& in) {
  const double rate = Required(in, "rate", 4000, 48000);
  const double length = Required(in, "length", 0.02, 2.0);
  const double tone = Required(in, "tone", 50, 2000);
  const double tone_decay = Required(in, "tone_decay", 0.002, 1.0);
  const double noise_level = Required(in, "noise", 0.0, 4.0);
  const double noise_decay = Required(in, "noise_decay", 0.002, 1.0);
  const double low = Optional(in, "low", 800.0, 20.0, 20000.0);
  const double high = Optional(in, "high", 8000.0, 20.0, 20000.0);
  Noise noise(SeedFrom(in.name));
  HighPass wires_low(low, rate);
  LowPass wires_high(high, rate);
  const auto count = static_cast<std::size_t>(length * rate);
  std::vector<double> wave(count);
  double phase1 = 0.0;
  double phase2 = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double bend = 1.0 + 0.25 * std::exp(-t / 0.01);
    phase1 += kTwoPi * tone * bend / rate;
    phase2 += kTwoPi * tone * 1.62 * bend / rate;
    const double head = (std::sin(phase1) + 0.55 * std::sin(phase2)) * std::exp(-t / tone_decay);
    const double wires = wires_high(wires_low(noise.Next())) * std::exp(-t / noise_decay);
    wave[n] = std::tanh(1.4 * (head + noise_level * wires));
  }
  Sample sample = Quantize(std::move(wave), true);
  sample.rate_at_c4 = rate;
  return sample;
}

// A closed hi-hat: high-passed noise with a few inharmonic high partials for the metal.
Sample Hat(const Instrument& in) {
  const double rate = Required(in, "rate", 8000, 48000);
  const double length = Required(in, "length", 0.01, 1.0);
  const double decay = Required(in, "decay", 0.002, 1.0);
  const double metal = Optional(in, "metal", 0.3, 0.0, 1.0);
  static constexpr double kPartials[] = {0.197, 0.247, 0.289, 0.356, 0.401};  // of the sample rate
  Noise noise(SeedFrom(in.name));
  HighPass first(rate * 0.2, rate);
  HighPass second(rate * 0.2, rate);
  const auto count = static_cast<std::size_t>(length * rate);
  std::vector<double> wave(count);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    double ring = 0.0;
    for (const double p : kPartials) ring += std::sin(kTwoPi * p * static_cast<double>(n) + p * 40.0);
    const double hiss = second(first(noise.Next()));
    const double attack = std::min(1.0, static_cast<double>(n) / 8.0);
    wave[n] = attack * ((1.0 - metal) * 2.2 * hiss + metal * ring / 5.0) * std::exp(-t / decay);
  }
  Sample sample = Quantize(std::move(wave), true);
  sample.rate_at_c4 = rate;
  return sample;
}

// The harmonic amplitudes of the named wave shape at pulse width `width`.
double WaveHarmonic(const std::string& wave, int h, double width) {
  if (wave == "saw") return 1.0 / h;
  if (wave == "square") return (h % 2 == 1) ? 1.0 / h : 0.0;
  return std::sin(std::numbers::pi * h * width) / h;  // pulse
}

// A pitched tone built from its harmonics: an attack whose brightness falls from `bright` to `dark`
// (Hz) and a looped part of whole cycles, optionally with its pulse width swept around the loop.
// The attack ends on exactly the spectrum the loop holds, so the joins are seamless.
Sample Tone(const Instrument& in) {
  const std::string wave = TextParam(in, "wave", "saw");
  if (wave != "saw" && wave != "square" && wave != "pulse") {
    throw SongError(in.line, "wave of '" + in.name + "' must be saw, square or pulse");
  }
  const int root = RootNote(in);
  const int period = static_cast<int>(Required(in, "period", 8, 4096));
  const double attack = Optional(in, "attack", 0.0, 0.0, 4.0);
  const double bright = Required(in, "bright", 50, 40000);
  const double dark = Optional(in, "dark", bright, 50, 40000);
  const double fall = Optional(in, "fall", 0.1, 0.001, 10.0);
  const double width = Optional(in, "width", 0.5, 0.01, 0.99);
  const double pwm = Optional(in, "pwm", 0.0, 0.0, 0.49);
  const int loop_cycles = static_cast<int>(Optional(in, "loop_cycles", 1, 1, 256));
  const double f0 = NoteFrequency(root);
  const double rate = f0 * period;
  const std::size_t cycle = static_cast<std::size_t>(period);
  const std::size_t attack_samples = cycle * static_cast<std::size_t>(std::lround(attack * f0));
  const std::size_t loop_samples = cycle * static_cast<std::size_t>(loop_cycles);
  const double settle = std::exp(-attack / fall);
  std::vector<double> out(attack_samples + loop_samples);
  const int top = std::min(period / 2 - 1, static_cast<int>(0.45 * rate / f0));
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double rest = attack > 0 ? std::max(0.0, (std::exp(-t / fall) - settle) / (1.0 - settle)) : 0.0;
    const double cutoff = dark + (bright - dark) * rest;
    const double sweep = kTwoPi * (static_cast<double>(n) - static_cast<double>(attack_samples)) /
                         static_cast<double>(loop_samples);
    const double w = width + pwm * std::sin(sweep);
    double v = 0.0;
    for (int h = 1; h <= top; ++h) {
      const double a = WaveHarmonic(wave, h, w);
      if (a == 0.0) continue;
      v += a * LowPassGain(h * f0, cutoff) * std::sin(kTwoPi * h * static_cast<double>(n % cycle) / period);
    }
    out[n] = v;
  }
  Sample sample = Quantize(std::move(out), false);
  sample.looped = true;
  sample.loop_start = static_cast<std::uint32_t>(attack_samples);
  sample.loop_end = static_cast<std::uint32_t>(attack_samples + loop_samples);
  sample.rate_at_c4 = rate * std::pow(2.0, (kDefaultNote - root) / 12.0);
  return sample;
}

// A sustained triad in just intonation, each note doubled by a slightly detuned copy for a slow
// chorus. Every partial makes a whole number of cycles in the loop, so it repeats without a seam.
Sample Chord(const Instrument& in) {
  const std::string quality = TextParam(in, "quality", "");
  // The triad's frequency ratios as whole numbers over the root's.
  int steps[3] = {0, 0, 0};
  int base = 0;
  if (quality == "minor") {
    steps[0] = 10, steps[1] = 12, steps[2] = 15, base = 10;
  } else if (quality == "major") {
    steps[0] = 4, steps[1] = 5, steps[2] = 6, base = 4;
  } else {
    throw SongError(in.line, "quality of '" + in.name + "' must be minor or major");
  }
  const int root = RootNote(in);
  const int period = static_cast<int>(Required(in, "period", 8, 4096));
  const int cycles = static_cast<int>(Required(in, "cycles", 1, 4096));
  if (cycles % base != 0) {
    throw SongError(in.line, "cycles of '" + in.name + "' must be a multiple of " + std::to_string(base));
  }
  const int detune = static_cast<int>(Optional(in, "detune", 0, 0, 64));
  const double detune_level = Optional(in, "detune_level", 0.6, 0.0, 1.0);
  const double sub = Optional(in, "sub", 0.0, 0.0, 2.0);
  const double bright = Required(in, "bright", 50, 40000);
  const double f0 = NoteFrequency(root);
  const double rate = f0 * period;
  const std::size_t loop = static_cast<std::size_t>(cycles) * static_cast<std::size_t>(period);
  const std::size_t lead_in = static_cast<std::size_t>(period) * 4;

  struct Voice {
    int cycles;  // in the loop
    double level;
  };
  std::vector<Voice> voices;
  for (const int step : steps) {
    const int c = cycles * step / base;
    voices.push_back({c, 1.0});
    if (detune > 0) voices.push_back({c + detune, detune_level});
  }
  if (sub > 0.0) voices.push_back({cycles / 2, sub});

  std::vector<double> out(lead_in + loop, 0.0);
  Noise phases(SeedFrom(in.name));
  for (const Voice& voice : voices) {
    for (int h = 1;; ++h) {
      const double frequency = h * rate * voice.cycles / static_cast<double>(loop);
      if (frequency > 0.45 * rate || frequency > 4.0 * bright) break;
      const double amplitude = voice.level * LowPassGain(frequency, bright) / h;
      const double phase = kTwoPi * phases.Next();
      const double step = kTwoPi * h * voice.cycles / static_cast<double>(loop);
      for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] += amplitude * std::sin(step * static_cast<double>((n + loop - lead_in) % loop) + phase);
      }
    }
  }
  // The lead-in is the loop's last stretch faded in, so a struck chord starts from silence.
  for (std::size_t n = 0; n < lead_in; ++n) out[n] *= static_cast<double>(n) / static_cast<double>(lead_in);
  Sample sample = Quantize(std::move(out), false);
  sample.looped = true;
  sample.loop_start = static_cast<std::uint32_t>(lead_in);
  sample.loop_end = static_cast<std::uint32_t>(lead_in + loop);
  sample.rate_at_c4 = rate * std::pow(2.0, (kDefaultNote - root) / 12.0);
  return sample;
}

}  // namespace

double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 57) / 12.0); }

Sample Synthesize(const Instrument& instrument) {
  if (instrument.voice == "kick") return Kick(instrument);
  if (instrument.voice == "snare") return Snare(instrument);
  if (instrument.voice == "hat") return Hat(instrument);
  if (instrument.voice == "tone") return Tone(instrument);
  if (instrument.voice == "chord") return Chord(instrument);
  throw SongError(instrument.line, "unknown voice '" + instrument.voice + "' for '" + instrument.name + "'");
}

}  // namespace modbuild
