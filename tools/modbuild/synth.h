// SPDX-License-Identifier: GPL-2.0-or-later
// The instruments' samples, made from their recipes. Nothing is recorded: every sample is computed.
#pragma once

#include <cstdint>
#include <vector>

#include "song.h"

namespace modbuild {

struct Sample {
  std::vector<std::int8_t> pcm;  // signed 8-bit
  bool looped = false;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;  // exclusive
  // The playback rate, in samples per second, at which note C-4 must play the sample for the
  // instrument to sound at its written pitches (or, for a drum, at its natural rate).
  double rate_at_c4 = 8363.0;
};

// The mixer plays samples without interpolation, holding each sample point until the next. That
// mirrors every partial at frequency f of a sample played at rate R to R - f, with f / (R - f) of
// its amplitude: faint for low partials, nearly as loud as the partial itself near R / 2. So the
// pitched samples hold no partial above this share of the rate they are played at, and their
// filters fall steeply well below it.
inline constexpr double kPitchedTop = 0.3;

// Standard pitch: A-4 (note 57) is 440 Hz.
double NoteFrequency(int note);

// Makes the sample of `instrument`; throws SongError for an unknown voice or a bad setting.
//   kick   rate length start end sweep decay drive click click_tone click_decay top
//   tom    rate length root cycles bend bend_time decay floor ring ring_decay drive stick stick_tone
//          stick_decay
//   snare  rate length tone low high tone_decay noise noise_decay snap snap_decay drive
//   cymbal rate length decay metal pitch low high top bottom loop floor take
//   tone   wave(saw|square|pulse) width root period attack bright dark fall cycles pwm wobble lfo
//          detune detune_level sub highest
//   chord  quality(minor|major) root period cycles detune detune_level sub bright wobble lfo highest fade
Sample Synthesize(const Instrument& instrument);

}  // namespace modbuild
