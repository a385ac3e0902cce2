// SPDX-License-Identifier: GPL-2.0-or-later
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

// A second-order low pass (Butterworth when q is 1/sqrt(2)); two of them, q 0.54 and 1.31, make
// a steep fourth-order one.
class Biquad {
 public:
  Biquad(double cutoff, double q, double rate) {
    const double w = kTwoPi * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0_ = b2_ = (1.0 - std::cos(w)) / 2.0 / a0;
    b1_ = (1.0 - std::cos(w)) / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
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

// The gain of a steep (fourth-order) low pass at `frequency`: what shapes the pitched voices.
double SteepLowPassGain(double frequency, double cutoff) {
  const double r = frequency / cutoff;
  const double r4 = r * r * r * r;
  return 1.0 / std::sqrt(1.0 + r4 * r4);
}


// Below what frequency of the sample (played at `rate` for its root) the partials must stay: the
// share above, and 20 kHz at the instrument's highest note (`highest=`), so that no raised note
// puts a partial above half the output rate, where it would fold back off its pitch.
double PitchedLimit(const Instrument& in, int root, double rate) {
  const double limit = kPitchedTop * rate;
  const auto highest = HighestNote(in);
  if (!highest) return limit;
  if (*highest < root) {
    throw SongError(in.line, "highest of '" + in.name + "' must name a note at or above its root");
  }
  return std::min(limit, 20000.0 / std::pow(2.0, (*highest - root) / 12.0));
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

// A bass drum: a sine whose pitch falls fast, saturated, with a beater's click on top. Raised a few
// notes it would play faster than the output's rate allows to mirror cleanly: the mixer mirrors
// whatever the sample holds near its own top back into the highest band. So the click is noise
// under `click_tone` Hz through a steep low pass, and the whole drum, the saturation's overtones
// with it, passes a steeper low pass at `top` Hz: raised by a sixth it still holds nothing near the
// top of the rate it plays at, and the mirrors of what it holds lie far under its sound.
Sample Kick(const Instrument& in) {
  const double rate = Required(in, "rate", 4000, 48000);
  const double length = Required(in, "length", 0.02, 2.0);
  const double start = Required(in, "start", 20, 2000);
  const double end = Required(in, "end", 20, 2000);
  const double sweep = Required(in, "sweep", 0.001, 1.0);
  const double decay = Required(in, "decay", 0.005, 2.0);
  const double drive = Optional(in, "drive", 1.0, 0.1, 10.0);
  const double click = Optional(in, "click", 0.0, 0.0, 4.0);
  // The beater's click dies away with `click_decay` (seconds), over the first millisecond or two,
  // while the body's sine is still rising from zero.
  const double click_tone_hz = Optional(in, "click_tone", 3000.0, 500.0, 0.45 * rate);
  const double click_decay = Optional(in, "click_decay", 0.004, 0.0005, 0.05);
  const double top_hz = Optional(in, "top", 0.45 * rate, 500.0, 0.45 * rate);
  Noise noise(SeedFrom(in.name));
  Biquad click_tone[2] = {{click_tone_hz, 0.54, rate}, {click_tone_hz, 1.31, rate}};
  // Eighth order (Butterworth): a tom at A-4 plays the sample 1.68 times faster, and what it holds
  // from 1.4 times the cutoff up would mirror into the highest band.
  Biquad top[4] = {{top_hz, 0.51, rate}, {top_hz, 0.60, rate}, {top_hz, 0.90, rate}, {top_hz, 2.56, rate}};
  const auto count = static_cast<std::size_t>(length * rate);
  std::vector<double> wave(count);
  double phase = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    phase += kTwoPi * (end + (start - end) * std::exp(-t / sweep)) / rate;
    const double body = std::sin(phase) * std::exp(-t / decay);
    // The click goes on after the saturation, so that it stays noise of its own band rather than
    // the saturation's hash, and is held within the body's own range, so that the sample keeps its
    // level.
    double beater = noise.Next();
    for (Biquad& stage : click_tone) beater = stage(beater);
    beater *= click * std::exp(-t / click_decay);
    double v = std::clamp(std::tanh(drive * body) / std::tanh(drive) + beater, -1.0, 1.0);
    for (Biquad& stage : top) v = stage(v);
    wave[n] = v;
  }
  Sample sample = Quantize(std::move(wave), true);
  sample.rate_at_c4 = rate;
  return sample;
}

// A tom: a sine body tuned to `root` that starts `bend` above its pitch and settles onto it over
// `bend_time` seconds, a second mode of the head a fifth up (`ring`) that dies away with
// `ring_decay`, a little saturation, and the stick: noise under `stick_tone` Hz over its first
// milliseconds. After `length` seconds only the body sounds, at `floor` of its first level, and the
// sample loops `cycles` whole cycles of it, so that it rings on in few bytes while the instrument's
// envelope lets it die away; the attack settles exactly onto the loop's pitch, level and phase, so
// the join is seamless. Played at its root or lower, its rate only falls: the mirrors of its body lie
// far under it, and the stick holds nothing near the top of its rate.
Sample Tom(const Instrument& in) {
  const double rate = Required(in, "rate", 4000, 48000);
  const double length = Required(in, "length", 0.01, 1.0);
  const int root = RootNote(in);
  const int cycles = static_cast<int>(Required(in, "cycles", 1, 64));
  const double bend = Optional(in, "bend", 0.3, 0.0, 2.0);
  const double bend_time = Optional(in, "bend_time", 0.03, 0.001, 1.0);
  const double decay = Required(in, "decay", 0.005, 2.0);
  const double floor = Optional(in, "floor", 0.3, 0.01, 1.0);
  const double ring = Optional(in, "ring", 0.3, 0.0, 2.0);
  const double ring_decay = Optional(in, "ring_decay", 0.03, 0.001, 1.0);
  const double drive = Optional(in, "drive", 1.0, 0.1, 10.0);
  const double stick = Optional(in, "stick", 0.0, 0.0, 4.0);
  const double stick_tone_hz = Optional(in, "stick_tone", 3000.0, 500.0, 0.45 * rate);
  const double stick_decay = Optional(in, "stick_decay", 0.003, 0.0005, 0.05);
  const double pitch = NoteFrequency(root);
  const auto attack = static_cast<std::size_t>(length * rate);
  const auto loop = static_cast<std::size_t>(std::lround(cycles * rate / pitch));
  // The loop's own pitch, a hair off the root's so that it makes whole cycles; the rate makes up for it.
  const double body_hz = cycles * rate / static_cast<double>(loop);
  // Falls from 1 to 0 over the attack, like an exponential of time constant `tau`.
  const double span = static_cast<double>(attack) / rate;
  auto settle = [&](double t, double tau) {
    const double end = std::exp(-span / tau);
    return t >= span ? 0.0 : (std::exp(-t / tau) - end) / (1.0 - end);
  };
  Noise noise(SeedFrom(in.name));
  Biquad stick_tone[2] = {{stick_tone_hz, 0.54, rate}, {stick_tone_hz, 1.31, rate}};
  HighPass stick_low(600.0, rate);
  std::vector<double> wave(attack + loop);
  double phase = 0.0, ring_phase = 0.0;
  for (std::size_t n = 0; n < wave.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double glide = 1.0 + bend * settle(t, bend_time);
    phase += kTwoPi * body_hz * glide / rate;
    ring_phase += kTwoPi * 1.5 * body_hz * glide / rate;
    const double level = floor + (1.0 - floor) * settle(t, decay);
    const double head = level * std::sin(phase) + ring * settle(t, ring_decay) * std::sin(ring_phase);
    double tick = noise.Next();
    for (Biquad& stage : stick_tone) tick = stage(tick);
    tick = stick_low(tick) * stick * settle(t, stick_decay);
    wave[n] = std::tanh(drive * head) / std::tanh(drive) + tick;
  }
  Sample sample = Quantize(std::move(wave), false);
  sample.looped = true;
  sample.loop_start = static_cast<std::uint32_t>(attack);
  sample.loop_end = static_cast<std::uint32_t>(attack + loop);
  sample.rate_at_c4 = rate * pitch / body_hz * std::pow(2.0, (kDefaultNote - root) / 12.0);
  return sample;
}

// A snare: two falling tones for the drum head, band-limited noise for the wires and a short burst
// of its top for the stick's crack.
Sample Snare(const Instrument& in) {
  const double rate = Required(in, "rate", 4000, 48000);
  const double length = Required(in, "length", 0.02, 2.0);
  const double tone = Required(in, "tone", 50, 2000);
  const double tone_decay = Required(in, "tone_decay", 0.002, 1.0);
  const double noise_level = Required(in, "noise", 0.0, 4.0);
  const double noise_decay = Required(in, "noise_decay", 0.002, 1.0);
  const double low = Optional(in, "low", 800.0, 20.0, 20000.0);
  const double high = Optional(in, "high", 8000.0, 20.0, 20000.0);
  // The stick's crack: the wires' noise once more, above 2 kHz, gone within `snap_decay` seconds.
  const double snap = Optional(in, "snap", 0.0, 0.0, 4.0);
  const double snap_decay = Optional(in, "snap_decay", 0.006, 0.001, 0.1);
  // How hard the sum is saturated: harder packs more loudness under the sample's peak.
  const double drive = Optional(in, "drive", 1.4, 0.1, 10.0);
  Noise noise(SeedFrom(in.name));
  HighPass wires_low(low, rate);
  LowPass wires_high(high, rate);
  HighPass crack_low(2000.0, rate);
  // A steep low pass after the saturation, which makes overtones of its own: a snare played at
  // the output's own rate has nothing up there to mirror, so what it puts in the highest octave is
  // its own, and little.
  Biquad top[2] = {{1.3 * high, 0.54, rate}, {1.3 * high, 1.31, rate}};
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
    const double hiss = wires_high(wires_low(noise.Next()));
    const double wires = hiss * std::exp(-t / noise_decay);
    const double crack = crack_low(hiss) * std::exp(-t / snap_decay);
    double v = std::tanh(drive * (head + noise_level * wires + snap * crack));
    for (Biquad& stage : top) v = stage(v);
    wave[n] = v;
  }
  Sample sample = Quantize(std::move(wave), true);
  sample.rate_at_c4 = rate;
  return sample;
}

// The smooth band a cymbal's sound lies in: second-order high pass at `low`, low pass at `high`.
double BandGain(double frequency, double low, double high) {
  const double l = low / frequency;
  return LowPassGain(frequency, high) / std::sqrt(1.0 + l * l * l * l);
}

// Hi-hats and cymbals: noise and the clang of six detuned square waves (inharmonic, as in the
// drum machines), both confined to a band. The sound is made periodic over `loop` seconds (every
// partial makes whole cycles in it) so that a looped cymbal rings on seamlessly while the
// instrument's envelope lets it die away; before the loop lies the strike, falling from full
// level to `floor`. Without a loop the sound simply decays.
Sample Cymbal(const Instrument& in) {
  const double rate = Required(in, "rate", 8000, 48000);
  const double length = Required(in, "length", 0.005, 2.0);
  const double decay = Required(in, "decay", 0.002, 2.0);
  const double metal = Optional(in, "metal", 0.3, 0.0, 1.0);
  const double pitch = Optional(in, "pitch", 1.0, 0.25, 4.0);
  const double low = Optional(in, "low", 6000.0, 100.0, 20000.0);
  const double high = Optional(in, "high", 14000.0, 100.0, 20000.0);
  // Nothing at or above `top`; the partials fade out over the last twentieth below it.
  const double top = Optional(in, "top", 0.45 * rate, 100.0, 0.5 * rate);
  // Nothing at or below `bottom`; the partials fade in over a twentieth above it. A cymbal made at
  // half the output's rate is mirrored around that rate, so what it holds low is heard high: its
  // bottom keeps those mirrors out of the highest band.
  const double bottom = Optional(in, "bottom", 0.0, 0.0, top);
  const double loop_seconds = Optional(in, "loop", 0.0, 0.0, 1.0);
  const double floor = loop_seconds > 0.0 ? Optional(in, "floor", 0.3, 0.01, 1.0) : 0.0;
  const auto strike = static_cast<std::size_t>(length * rate);
  const auto loop = static_cast<std::size_t>(loop_seconds * rate);
  // The period every partial repeats in: the loop, or (unlooped) the whole sound.
  const std::size_t period = loop > 0 ? loop : strike;
  const double step = rate / static_cast<double>(period);
  std::vector<double> hiss(strike + loop, 0.0), clang(strike + loop, 0.0);
  // Which of the generator's draws: the sample is scaled to its highest peak, and some draws of
  // the same band peak lower than others, so they play louder at the same volume (the take kept).
  const auto take = static_cast<std::uint32_t>(Optional(in, "take", 0, 0, 1000));
  Noise noise(SeedFrom(in.name) + take);
  auto add_partial = [&](std::vector<double>& to, double frequency, double amplitude) {
    if (frequency >= top || frequency <= bottom) return;
    amplitude *= std::clamp(20.0 * (1.0 - frequency / top), 0.0, 1.0);
    if (bottom > 0.0) amplitude *= std::clamp(20.0 * (frequency / bottom - 1.0), 0.0, 1.0);
    // Rounded to whole cycles of the period.
    const double cycles = std::max(1.0, std::round(frequency / step));
    const double phase = kTwoPi * noise.Next();
    const double advance = kTwoPi * cycles / static_cast<double>(period);
    for (std::size_t n = 0; n < to.size(); ++n) to[n] += amplitude * std::sin(advance * static_cast<double>(n) + phase);
  };
  for (std::size_t k = 1; k * 2 < period && static_cast<double>(k) * step < top; ++k) {
    const double f = static_cast<double>(k) * step;
    add_partial(hiss, f, BandGain(f, low, high) * (0.6 + 0.4 * noise.Next()));
  }
  static constexpr double kSquares[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  for (const double base : kSquares) {
    for (int h = 1; h * base * pitch < top; h += 2) {
      const double f = h * base * pitch;
      add_partial(clang, f, BandGain(f, low, high) / h);
    }
  }
  auto rms = [](const std::vector<double>& v) {
    double sum = 1e-12;
    for (const double x : v) sum += x * x;
    return std::sqrt(sum / static_cast<double>(v.size()));
  };
  const double hiss_rms = rms(hiss), clang_rms = rms(clang);
  std::vector<double> wave(strike + loop);
  for (std::size_t n = 0; n < wave.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    double level = floor;
    if (n < strike) level = floor + (1.0 - floor) * std::exp(-t / decay);
    const double attack = std::min(1.0, static_cast<double>(n) / 6.0);
    wave[n] = attack * level * ((1.0 - metal) * hiss[n] / hiss_rms + metal * clang[n] / clang_rms);
  }
  Sample sample = Quantize(std::move(wave), loop == 0);
  if (loop > 0) {
    sample.looped = true;
    sample.loop_start = static_cast<std::uint32_t>(strike);
    sample.loop_end = static_cast<std::uint32_t>(strike + loop);
  }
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
// (Hz), then a loop of `cycles` whole cycles that keeps moving: its pulse width (`pwm`) and its
// brightness (`wobble`, a fraction of `dark`) swing `lfo` times around the loop, a pair of layers
// `detune` cycles a loop above and below the tone beats against it like a chorus, and `sub` adds
// a sine an octave down. Every layer and every swing makes whole cycles in the loop, and the attack
// ends on exactly the sound the loop starts with, so the joins are seamless.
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
  const double wobble = Optional(in, "wobble", 0.0, 0.0, 0.95);
  const int lfo = static_cast<int>(Optional(in, "lfo", 1, 1, 64));
  const int cycles = static_cast<int>(Optional(in, "cycles", 1, 1, 1024));
  const int detune = static_cast<int>(Optional(in, "detune", 0, 0, 64));
  const double detune_level = Optional(in, "detune_level", 0.5, 0.0, 1.0);
  const double sub = Optional(in, "sub", 0.0, 0.0, 2.0);
  if (detune >= cycles) throw SongError(in.line, "detune of '" + in.name + "' must be less than its cycles");
  if (sub > 0.0 && cycles % 2 != 0) throw SongError(in.line, "a sub needs an even number of cycles in '" + in.name + "'");
  const double f0 = NoteFrequency(root);
  const double rate = f0 * period;
  const std::size_t cycle = static_cast<std::size_t>(period);
  const std::size_t attack_samples = cycle * static_cast<std::size_t>(std::lround(attack * f0));
  const std::size_t loop_samples = cycle * static_cast<std::size_t>(cycles);
  const double loop = static_cast<double>(loop_samples);
  const double settle = std::exp(-attack / fall);
  const double limit = PitchedLimit(in, root, rate);

  struct Layer {
    int cycles;  // in the loop
    double level;
  };
  std::vector<Layer> layers{{cycles, 1.0}};
  if (detune > 0) {
    layers.push_back({cycles + detune, detune_level});
    layers.push_back({cycles - detune, detune_level});
  }
  std::vector<double> out(attack_samples + loop_samples);
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    // Where in the loop this sample falls, as an angle (the attack runs up to it).
    const double around = kTwoPi * (static_cast<double>(n) - static_cast<double>(attack_samples)) / loop;
    const double rest = attack > 0 ? std::max(0.0, (std::exp(-t / fall) - settle) / (1.0 - settle)) : 0.0;
    const double cutoff = dark * (1.0 + wobble * std::sin(lfo * around)) + (bright - dark) * rest;
    const double w = width + pwm * std::sin(lfo * around + 1.0);
    double v = 0.0;
    for (const Layer& layer : layers) {
      const double frequency = f0 * layer.cycles / cycles;
      for (int h = 1; h * frequency < limit; ++h) {
        const double a = WaveHarmonic(wave, h, w);
        if (a == 0.0) continue;
        v += layer.level * a * SteepLowPassGain(h * frequency, cutoff) * std::sin(h * layer.cycles * around);
      }
    }
    if (sub > 0.0) v += sub * std::sin(cycles / 2 * around);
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
  const double wobble = Optional(in, "wobble", 0.0, 0.0, 0.95);
  const int lfo = static_cast<int>(Optional(in, "lfo", 1, 1, 64));
  // The fade-in, in cycles of the root: a pad's slow swell is its envelope's, a stab's must be short.
  const int fade = static_cast<int>(Optional(in, "fade", 4, 1, 64));
  const double f0 = NoteFrequency(root);
  const double rate = f0 * period;
  const std::size_t loop = static_cast<std::size_t>(cycles) * static_cast<std::size_t>(period);
  const std::size_t lead_in = static_cast<std::size_t>(period) * static_cast<std::size_t>(fade);
  // The brightness swings `lfo` times around the loop, by `wobble` of itself.
  std::vector<double> cutoff(lead_in + loop);
  for (std::size_t n = 0; n < cutoff.size(); ++n) {
    const double around = kTwoPi * static_cast<double>((n + loop - lead_in) % loop) / static_cast<double>(loop);
    cutoff[n] = bright * (1.0 + wobble * std::sin(lfo * around));
  }
  const double brightest = bright * (1.0 + wobble);
  const double limit = PitchedLimit(in, root, rate);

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
      if (frequency > limit || frequency > 3.0 * brightest) break;
      const double phase = kTwoPi * phases.Next();
      const double step = kTwoPi * h * voice.cycles / static_cast<double>(loop);
      for (std::size_t n = 0; n < out.size(); ++n) {
        const double amplitude = voice.level * SteepLowPassGain(frequency, cutoff[n]) / h;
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
  if (instrument.voice == "tom") return Tom(instrument);
  if (instrument.voice == "snare") return Snare(instrument);
  if (instrument.voice == "cymbal") return Cymbal(instrument);
  if (instrument.voice == "tone") return Tone(instrument);
  if (instrument.voice == "chord") return Chord(instrument);
  throw SongError(instrument.line, "unknown voice '" + instrument.voice + "' for '" + instrument.name + "'");
}

}  // namespace modbuild
