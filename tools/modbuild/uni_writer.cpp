// SPDX-License-Identifier: GPL-2.0-or-later
#include "uni_writer.h"

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace modbuild {

namespace {

constexpr std::uint8_t kPeriodFlags = 0x01 | 0x02;  // XM periods, linear: even pitch steps everywhere
constexpr std::uint16_t kSampleSigned = 0x02;
constexpr std::uint16_t kSampleLooped = 0x10;
constexpr std::uint8_t kEnvelopeOn = 0x01;
constexpr int kEnvelopePoints = 12;
constexpr int kMapNotes = 96;

class Bytes {
 public:
  void U8(int v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  // Low byte first: 0x1234 goes out as 34 12. U32 builds on this by sending its low half first.
  void U16(std::uint32_t v) {
    U8(static_cast<int>(v & 0xFF));
    U8(static_cast<int>((v >> 8) & 0xFF));
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // The text is preceded by its 16-bit length and has no terminator.
  void Text(const std::string& text) {
    U16(static_cast<std::uint32_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void Append(const std::vector<std::uint8_t>& more) { out_.insert(out_.end(), more.begin(), more.end()); }
  std::vector<std::uint8_t>& data() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

void Encode(const Effect& effect, std::vector<std::uint8_t>& row) {
  auto put = [&](std::uint8_t opcode, int operand) {
    row.push_back(opcode);
    row.push_back(static_cast<std::uint8_t>(operand));
  };
  switch (effect.kind) {
    case EffectKind::SetVolume: put(kUniSetVolume, effect.value); break;
    case EffectKind::Tempo: put(kUniTempo, effect.value); break;
    case EffectKind::Speed: put(kUniSpeed, effect.value); break;
    case EffectKind::Vibrato: put(kUniVibrato, effect.value); break;
    case EffectKind::Arpeggio: put(kUniArpeggio, effect.value); break;
    case EffectKind::VolumeUp: put(kUniVolumeSlide, effect.value << 4); break;
    case EffectKind::VolumeDown: put(kUniVolumeSlide, effect.value); break;
    case EffectKind::NoteCut: put(kUniExtended, 0xC0 | effect.value); break;
    case EffectKind::NoteDelay: put(kUniExtended, 0xD0 | effect.value); break;
    case EffectKind::Portamento: put(kUniPortamento, effect.value); break;
    case EffectKind::Panning: put(kUniPanning, effect.value); break;
    case EffectKind::PositionJump: put(kUniPositionJump, effect.value); break;
  }
}

// An envelope takes the same 53 bytes however many points it has: five single bytes, then twelve
// pairs of 16-bit values, with zeros in the unused slots. It is switched on only from two points
// up.
void WriteEnvelope(Bytes& out, const Envelope& envelope) {
  const auto points = static_cast<int>(envelope.points.size());
  out.U8(points >= 2 ? kEnvelopeOn : 0);
  out.U8(points);
  out.U8(0);  // sustain point (unused: the format has no key-off)
  out.U8(0);  // loop start
  out.U8(0);  // loop end
  for (int i = 0; i < kEnvelopePoints; ++i) {
    const auto [tick, volume] = i < points ? envelope.points[static_cast<std::size_t>(i)] : std::pair<int, int>{0, 0};
    out.U16(static_cast<std::uint32_t>(tick));
    // The source writes volumes 0..64 as trackers show them; the player's envelopes run to 256.
    out.U16(static_cast<std::uint32_t>(volume * 4));
  }
}

}  // namespace

// Splits the rate into whole semitones from 8363 Hz and a remainder in 64ths of a semitone, stored
// doubled around 128. For 22050 Hz, 16.78 semitones give transpose 17 and a remainder of -14/64,
// so finetune is 2 * (64 - 14) = 100. Rounding to the nearest semitone keeps finetune within
// 64..192.
Tuning TuningFor(double rate_at_c4) {
  const double semitones = 12.0 * std::log2(rate_at_c4 / 8363.0);
  Tuning tuning;
  tuning.transpose = static_cast<int>(std::lround(semitones));
  tuning.finetune = 2 * (64 + static_cast<int>(std::lround((semitones - tuning.transpose) * 64.0)));
  return tuning;
}

// The inverse of TuningFor, up to its rounding; 768 is 12 semitones of 64 steps. Transpose 17 and
// finetune 100 give about 22046 Hz at C-4.
double PlaybackRate(int note, const Tuning& tuning) {
  return 8363.0 * std::pow(2.0, (note + tuning.transpose - kDefaultNote) / 12.0 + (tuning.finetune / 2 - 64) / 768.0);
}

std::vector<std::uint8_t> EncodeTrack(const Track& track, const std::vector<int>& volumes) {
  std::vector<std::uint8_t> out;
  std::size_t previous = SIZE_MAX;  // where the last row's length byte is
  // What the channel holds after the rows so far, where it is known: the instrument of the last
  // note and the volume it plays at. Nothing is known at the track's start, which may follow any
  // other track in its channel.
  int held_instrument = -1;
  int held_volume = -1;  // -1: not known
  for (const Cell& cell : track.rows) {
    std::optional<int> set_volume;
    bool volume_moves = false;  // a slide or a cut leaves the volume unknown
    for (const Effect& effect : cell.effects) {
      if (effect.kind == EffectKind::SetVolume) set_volume = effect.value;
      if (effect.kind == EffectKind::VolumeUp || effect.kind == EffectKind::VolumeDown ||
          effect.kind == EffectKind::NoteCut) {
        volume_moves = true;
      }
    }
    std::vector<std::uint8_t> row;
    if (cell.instrument && cell.note) {
      const int instrument = *cell.instrument;
      const int volume = set_volume.value_or(volumes.at(static_cast<std::size_t>(instrument)));
      // The player keeps a channel's instrument from note to note, and sets the volume to the
      // sample's own only when an instrument is named: a note of the instrument already held, at
      // the volume already held or one of its own, sounds the same without naming it again.
      if (instrument != held_instrument || (!set_volume && volume != held_volume)) {
        row.push_back(kUniInstrument);
        row.push_back(static_cast<std::uint8_t>(instrument));
      }
      held_instrument = instrument;
      held_volume = volume;
    } else if (set_volume) {
      held_volume = *set_volume;
    }
    if (volume_moves) held_volume = -1;
    if (cell.note) {
      row.push_back(kUniNote);
      row.push_back(static_cast<std::uint8_t>(*cell.note));
    }
    for (const Effect& effect : cell.effects) Encode(effect, row);
    if (row.size() + 1 > 0x1F) throw std::runtime_error("track '" + track.name + "': too much in one row");
    const auto length = static_cast<std::uint8_t>(row.size() + 1);
    // A row equal to the one before only raises that one's repeat count, up to eight.
    if (previous != SIZE_MAX && (out[previous] & 0x1F) == length && (out[previous] >> 5) < 7 &&
        std::vector<std::uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(previous) + 1, out.end()) == row) {
      out[previous] = static_cast<std::uint8_t>(out[previous] + 0x20);
      continue;
    }
    previous = out.size();
    out.push_back(length);
    out.insert(out.end(), row.begin(), row.end());
  }
  out.push_back(0);
  return out;
}

BuiltModule WriteUni(const Song& song, const std::vector<Sample>& samples) {
  if (samples.size() != song.instruments.size()) throw std::runtime_error("one sample per instrument expected");
  if (song.instruments.empty() || song.instruments.size() > 255) throw std::runtime_error("1 to 255 instruments");

  std::vector<int> volumes;
  for (const Instrument& instrument : song.instruments) volumes.push_back(instrument.volume);
  // Identical tracks are stored once.
  std::vector<std::vector<std::uint8_t>> tracks;
  std::map<std::string, std::uint16_t> track_number;  // by the track's bytes
  std::vector<std::uint16_t> pattern_tracks;
  for (const Pattern& pattern : song.patterns) {
    for (const int t : pattern.tracks) {
      std::vector<std::uint8_t> encoded = EncodeTrack(song.tracks[static_cast<std::size_t>(t)], volumes);
      auto [it, added] = track_number.try_emplace(std::string(encoded.begin(), encoded.end()),
                                                  static_cast<std::uint16_t>(tracks.size()));
      if (added) tracks.push_back(std::move(encoded));
      pattern_tracks.push_back(it->second);
    }
  }

  Bytes out;
  out.data().insert(out.data().end(), {'U', 'N', '0', '4'});
  out.U8(static_cast<int>(song.channels.size()));
  out.U16(static_cast<std::uint32_t>(song.order.size()));
  out.U16(static_cast<std::uint32_t>(song.patterns.size()));
  out.U16(static_cast<std::uint32_t>(tracks.size()));
  out.U16(static_cast<std::uint32_t>(song.instruments.size()));
  out.U8(song.speed);
  out.U8(song.tempo);
  for (int i = 0; i < 256; ++i) out.U8(i < static_cast<int>(song.order.size()) ? song.order[static_cast<std::size_t>(i)] : 0);
  for (int i = 0; i < 32; ++i) out.U8(i < static_cast<int>(song.panning.size()) ? song.panning[static_cast<std::size_t>(i)] : 128);
  out.U8(kPeriodFlags);
  out.Text(song.title);
  out.Text("retrace modbuild");
  out.Text(song.comment);

  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const Instrument& instrument = song.instruments[i];
    const Sample& sample = samples[i];
    out.U8(1);  // one sample, used for every note
    for (int n = 0; n < kMapNotes; ++n) out.U8(0);
    WriteEnvelope(out, instrument.envelope);
    WriteEnvelope(out, Envelope{});
    for (int v = 0; v < 4; ++v) out.U8(0);  // no automatic vibrato
    out.U16(0);                              // no fade-out
    out.Text(instrument.name);

    const Tuning tuning = TuningFor(sample.rate_at_c4);
    if (tuning.transpose < -48 || tuning.transpose > 48) {
      throw std::runtime_error("instrument '" + instrument.name + "': sample rate out of range");
    }
    out.U16(static_cast<std::uint32_t>(tuning.finetune));
    out.U8(tuning.transpose & 0xFF);
    out.U8(instrument.volume);
    out.U8(128);
    out.U32(static_cast<std::uint32_t>(sample.pcm.size()));
    out.U32(sample.looped ? sample.loop_start : 0);
    out.U32(sample.looped ? sample.loop_end : 0);
    out.U16(kSampleSigned | (sample.looped ? kSampleLooped : 0));
    out.Text(instrument.name);
  }

  for (const Pattern& pattern : song.patterns) out.U16(static_cast<std::uint32_t>(pattern.rows));
  for (const std::uint16_t t : pattern_tracks) out.U16(t);
  for (const auto& track : tracks) {
    out.U16(static_cast<std::uint32_t>(track.size()));
    out.Append(track);
  }
  BuiltModule built;
  for (const Sample& sample : samples) {
    for (const std::int8_t v : sample.pcm) out.U8(static_cast<std::uint8_t>(v));
    built.sample_bytes += sample.pcm.size();
  }
  built.track_count = tracks.size();
  built.bytes = std::move(out.data());
  return built;
}

}  // namespace modbuild
