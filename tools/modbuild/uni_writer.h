// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a song in libmikmod's UNI module format, revision "UN04".
//
// Layout (all numbers little-endian): the signature, the channel count, the counts of positions,
// patterns, tracks and instruments, initial speed and tempo, 256 position bytes, 32 channel
// pannings, a flags byte, then three length-prefixed texts (title, origin, comment); per instrument
// its sample map, volume and panning envelopes, and its one sample's header; the rows of every
// pattern and the track of every pattern channel; the tracks; and last the sample data, signed
// 8-bit, in sample order.
//
// A track is a run of rows. A row starts with a byte whose low five bits give the row's length in
// bytes (itself included) and whose top three bits repeat it (0 once .. 7 eight times); opcodes with
// their operands follow. A zero byte ends the track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song.h"
#include "synth.h"

namespace modbuild {

// The module must fit the frame buffer that holds it until it is written out.
inline constexpr std::size_t kModuleLimit = 64000;

// Revision 4 opcodes (the loader maps them onto its current numbering).
enum UniOpcode : std::uint8_t {
  kUniNote = 1,
  kUniInstrument = 2,
  kUniArpeggio = 3,
  kUniPortamento = 6,
  kUniVibrato = 7,
  kUniPanning = 11,
  kUniVolumeSlide = 13,
  kUniPositionJump = 14,
  kUniSetVolume = 15,
  kUniExtended = 17,
  kUniSpeed = 19,
  kUniTempo = 25,
};

// Where a sample's pitch lands in the player's linear period scheme: note n of the song plays the
// sample at 8363 Hz * 2^((n + transpose - 48) / 12 + (finetune / 2 - 64) / 768).
struct Tuning {
  int transpose = 0;
  int finetune = 128;
};
Tuning TuningFor(double rate_at_c4);
double PlaybackRate(int note, const Tuning& tuning);

// One track's bytes as the player reads them; `volumes` holds each instrument's own volume.
std::vector<std::uint8_t> EncodeTrack(const Track& track, const std::vector<int>& volumes);

struct BuiltModule {
  std::vector<std::uint8_t> bytes;
  std::size_t track_count = 0;
  std::size_t sample_bytes = 0;
};

// `samples` holds one sample per instrument, in the song's order.
BuiltModule WriteUni(const Song& song, const std::vector<Sample>& samples);

}  // namespace modbuild
