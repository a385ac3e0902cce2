// The show's module as libmikmod loads and plays it, checked against its song source.
#include <gtest/gtest.h>
#include <mikmod.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "music/music.h"
#include "song.h"
#include "synth.h"
#include "uni_writer.h"
#include "support/headless_run.h"
#include "support/music_rig.h"

namespace retrace {
namespace {

using testing::kFramesPerSecond;
using testing::MusicRig;

modbuild::Song ShowSong() { return modbuild::ReadSongFile(std::string(RETRACE_SOURCE_DIR) + "/assets/music/theme.song"); }

TEST(MusicModule, IsUniRevisionFourAndFitsTheFrameBuffer) {
  ASSERT_GE(assets::EmbeddedModuleSize, 4u);
  EXPECT_EQ(std::memcmp(assets::EmbeddedModule, "UN04", 4), 0);
  EXPECT_LE(assets::EmbeddedModuleSize, 64000u);
}

TEST(MusicModule, LoadsWithTheSourcesChannelsPositionsTempoAndInstruments) {
  const modbuild::Song song = ShowSong();
  MusicRig rig;
  ASSERT_TRUE(rig.playing());
  const MODULE* m = rig.module();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->songname, song.title.c_str());
  EXPECT_EQ(m->numchn, song.channels.size());
  EXPECT_GE(m->numchn, 4);
  EXPECT_LE(m->numchn, 8);
  EXPECT_EQ(m->initspeed, song.speed);
  EXPECT_EQ(m->inittempo, song.tempo);
  ASSERT_EQ(m->numpos, song.order.size());
  for (std::size_t p = 0; p < song.order.size(); ++p) EXPECT_EQ(m->positions[p], song.order[p]) << "position " << p;
  ASSERT_EQ(m->numpat, song.patterns.size());
  for (std::size_t p = 0; p < song.patterns.size(); ++p) EXPECT_EQ(m->pattrows[p], song.patterns[p].rows);
  for (std::size_t c = 0; c < song.channels.size(); ++c) EXPECT_EQ(m->panning[c], song.panning[c]) << "channel " << c;
  ASSERT_EQ(m->numins, song.instruments.size());
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    EXPECT_STREQ(m->instruments[i].insname, song.instruments[i].name.c_str());
    EXPECT_EQ(m->samples[i].volume, song.instruments[i].volume) << song.instruments[i].name;
  }
}

// Each pitched instrument, played alone, sounds at the pitch its notes name (A-4 = 440 Hz).
TEST(MusicModule, PitchedInstrumentsSoundAtTheirWrittenNotes) {
  struct Case {
    const char* instrument;
    const char* note;
  };
  const Case cases[] = {{"bass", "A-1"}, {"bass", "E-2"}, {"lead", "A-4"}, {"lead", "E-5"}, {"arp", "C-5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.instrument) + " " + c.note);
    const std::string rows = std::string(c.note) + " . . . . . . . . . . . . . . .";
    MusicRig rig(testing::SoloModule(testing::ShowInstrumentRecipe(c.instrument), rows));
    ASSERT_TRUE(rig.playing());
    std::vector<std::int16_t> sound;
    rig.Render(static_cast<std::size_t>(0.5 * kFramesPerSecond), sound);
    const double expected = modbuild::NoteFrequency(*modbuild::ParseNoteName(c.note));
    // A stretch past the attack, while the note still sounds.
    const double measured = testing::FundamentalOf(sound, 4410, 4410 + 8192, expected * 0.85, expected * 1.15);
    EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 10.0) << "measured " << measured << " Hz";
  }
}

// The share of the energy of the mono mix of `frames` frames from `from` that lies from `low` to
// `high` Hz (Hann window, power spectrum); `frames` is a power of two.
double ShareBetween(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t frames, double low,
                    double high) {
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
  double above = 0.0, total = 1e-12;
  for (std::size_t k = 1; k < frames / 2; ++k) {
    const double power = std::norm(x[k]);
    total += power;
    const double frequency = static_cast<double>(k) * kFramesPerSecond / static_cast<double>(frames);
    if (frequency >= low && frequency < high) above += power;
  }
  return above / total;
}

// The mixer plays samples without interpolation: it holds each sample point until the next, which
// mirrors a sample's sound around the rate it is played at, and folds back whatever a raised note
// puts above half the output rate. The pitched samples hold nothing above kPitchedTop of the rate
// they are played at (nor above 20 kHz at their highest note), so whatever the mixer puts there is
// mirror. Played at the lowest and the highest note the song gives each of them, their rates and
// filters keep it faint: at least 30 dB below their sound, counted where it is heard (below 16 kHz).
TEST(MusicModule, PitchedInstrumentsPlayCleanlyWithoutInterpolation) {
  const modbuild::Song song = ShowSong();
  std::map<int, std::pair<int, int>> range;  // instrument -> lowest and highest note played
  for (const auto& pattern : song.patterns) {
    for (const int t : pattern.tracks) {
      for (const auto& cell : song.tracks[static_cast<std::size_t>(t)].rows) {
        if (!cell.note || !cell.instrument) continue;
        auto [it, added] = range.try_emplace(*cell.instrument, *cell.note, *cell.note);
        it->second = {std::min(it->second.first, *cell.note), std::max(it->second.second, *cell.note)};
      }
    }
  }
  int checked = 0;
  for (const auto& [index, notes] : range) {
    const modbuild::Instrument& instrument = song.instruments[static_cast<std::size_t>(index)];
    if (instrument.voice != "tone" && instrument.voice != "chord") continue;
    const std::string recipe = testing::ShowInstrumentRecipe(instrument.name);
    const modbuild::Tuning tuning = modbuild::TuningFor(modbuild::Synthesize(instrument).rate_at_c4);
    for (const int note : {notes.first, notes.second}) {
      SCOPED_TRACE(instrument.name + " " + modbuild::NoteName(note));
      MusicRig rig(testing::SoloModule(recipe, modbuild::NoteName(note) + " . . . . . . . . . . . . . . ."));
      ASSERT_TRUE(rig.playing());
      std::vector<std::int16_t> sound;
      rig.Render(static_cast<std::size_t>(1.0 * kFramesPerSecond), sound);
      const double rate = modbuild::PlaybackRate(note, tuning);
      const double top = std::min(20000.0, modbuild::kPitchedTop * rate);
      // While the note sounds after its attack (from 0.5 s on), or for a short note from its start.
      const bool lasts = testing::RmsOf(sound, 22050, 22050 + 16384) > 1.0;
      const double share = lasts ? ShareBetween(sound, 22050, 16384, top, 16000.0) : ShareBetween(sound, 441, 8192, top, 16000.0);
      EXPECT_LT(10.0 * std::log10(share), -30.0) << "played at " << rate << " Hz";
      ++checked;
    }
  }
  EXPECT_GE(checked, 8);  // the bass, the pads, the stabs, the lead and the arpeggios
}

// The whole song and a little of its second time round, mixed as the recorder mixes it.
class MusicPlayback : public ::testing::Test {
 protected:
  struct Tick {
    std::size_t frame;  // where the tick fell, to within one render block
    int tempo;          // the tempo the tick left set, which the next tick's length follows
    int position;
  };

  static void SetUpTestSuite() {
    song_ = new modbuild::Song(ShowSong());
    MusicRig rig;
    ASSERT_TRUE(rig.playing());
    rig_ = &rig;
    show_tick_ = MikMod_RegisterPlayer(CountTick);
    sound_ = new std::vector<std::int16_t>;
    ticks_ = new std::vector<Tick>;
    // Blocks of 16 frames place every tick to within 0.4 ms.
    rig.Render(static_cast<std::size_t>(kSeconds * kFramesPerSecond), *sound_, 16);
    rig_ = nullptr;
  }

  static void TearDownTestSuite() {
    delete sound_;
    delete ticks_;
    delete song_;
  }

  static void CountTick() {
    show_tick_();
    if (rig_ == nullptr) return;  // a tick of the stop's fade
    const MODULE* m = rig_->module();
    ticks_->push_back({sound_->size() / 2, m->bpm, m->sngpos});
  }

  static std::size_t Frame(double seconds) { return static_cast<std::size_t>(seconds * kFramesPerSecond); }

  static constexpr double kSeconds = 56.0;
  static inline modbuild::Song* song_ = nullptr;
  static inline MusicRig* rig_ = nullptr;
  static inline MikMod_player_t show_tick_ = nullptr;
  static inline std::vector<std::int16_t>* sound_ = nullptr;
  static inline std::vector<Tick>* ticks_ = nullptr;
};

TEST_F(MusicPlayback, IsNeverSilentAndNeverClips) {
  ASSERT_EQ(sound_->size(), Frame(kSeconds) * 2);
  for (int second = 0; second < static_cast<int>(kSeconds); ++second) {
    const double rms = testing::RmsOf(*sound_, Frame(second), Frame(second + 1));
    EXPECT_GT(20.0 * std::log10(rms / 32768.0), -40.0) << "second " << second;
  }
  const int peak = testing::PeakOf(*sound_, 0, sound_->size() / 2);
  EXPECT_LT(peak, 32767);
  EXPECT_GT(peak, 8192);  // and it is not faint either
}

TEST_F(MusicPlayback, TicksTwoTimesTheTempoOverFivePerSecondAtEveryTempoTheSongUses) {
  // The tempos the song sets: its initial one and those of its tempo commands.
  std::map<int, bool> used{{song_->tempo, false}};
  for (const auto& track : song_->tracks) {
    for (const auto& cell : track.rows) {
      for (const auto& effect : cell.effects) {
        if (effect.kind == modbuild::EffectKind::Tempo) used[effect.value] = false;
      }
    }
  }
  ASSERT_GE(used.size(), 2u);
  // Runs of ticks at one tempo: a tick's length follows the tempo the tick before it left.
  const auto& ticks = *ticks_;
  for (std::size_t start = 0; start < ticks.size();) {
    std::size_t end = start;
    while (end + 1 < ticks.size() && ticks[end + 1].tempo == ticks[start].tempo) ++end;
    // ticks[start .. end] all leave the same tempo, so ticks[start + 1 .. end + 1] are spaced by it.
    const std::size_t last = std::min(end + 1, ticks.size() - 1);
    if (last - start >= 4) {
      const double spacing =
          static_cast<double>(ticks[last].frame - ticks[start].frame) / static_cast<double>(last - start);
      const double per_second = kFramesPerSecond / spacing;
      EXPECT_NEAR(per_second, 2.0 * ticks[start].tempo / 5.0, 0.01 * per_second) << "tempo " << ticks[start].tempo;
      EXPECT_EQ(used.count(ticks[start].tempo), 1u) << "tempo " << ticks[start].tempo << " is not in the song";
      used[ticks[start].tempo] = true;
    }
    start = end + 1;
  }
  for (const auto& [tempo, seen] : used) EXPECT_TRUE(seen) << "tempo " << tempo << " never played";
}

// The song is cut to the show: the sections that go with a scene start when the scene does (the
// scene's first refresh, without keys), to within a row at the tempo then playing.
TEST_F(MusicPlayback, SectionsStartWithTheirScenes) {
  const std::map<std::string, std::string> scene_of = {
      {"groove", "TumblingBarScene"},   {"verse", "FlowerTextScene"}, {"theme", "FigureZoomScene"},
      {"column", "TwistedColumnScene"}, {"heart", "HeartDissolveScene"}, {"hill", "HillLandscapeScene"},
      {"finale", "ClosingBannerScene"},
  };
  const auto show = testing::RunShowHeadless();
  std::map<std::string, std::uint32_t> first_refresh;
  for (const auto& record : show.records) first_refresh.try_emplace(record.scene, record.refresh);
  std::size_t matched = 0;
  int position = -1;
  for (const Tick& tick : *ticks_) {
    if (tick.position == position) continue;
    position = tick.position;
    if (position == 0 && matched > 0) break;  // the second time round
    const std::string& section = song_->patterns[static_cast<std::size_t>(song_->order[static_cast<std::size_t>(position)])].name;
    const auto scene = scene_of.find(section);
    if (scene == scene_of.end()) continue;
    SCOPED_TRACE(section + " with " + scene->second);
    ASSERT_EQ(first_refresh.count(scene->second), 1u);
    // The tick that starts a section comes within one render block of 16 frames.
    const double heard = static_cast<double>(tick.frame) / kFramesPerSecond;
    const double seen = first_refresh[scene->second] / 70.0;
    EXPECT_NEAR(heard, seen, 15.0 / tick.tempo);
    ++matched;
  }
  EXPECT_EQ(matched, scene_of.size());
}

TEST_F(MusicPlayback, WrapsToPositionZeroAndPlaysOn) {
  const auto& ticks = *ticks_;
  const int last_position = static_cast<int>(song_->order.size()) - 1;
  std::size_t wrap = 0;
  for (std::size_t i = 1; i < ticks.size() && wrap == 0; ++i) {
    if (ticks[i - 1].position == last_position && ticks[i].position == 0) wrap = i;
  }
  ASSERT_NE(wrap, 0u) << "the song never wrapped";
  // Every position was played once, in order, before the wrap.
  int position = 0;
  for (std::size_t i = 0; i < wrap; ++i) {
    ASSERT_TRUE(ticks[i].position == position || ticks[i].position == position + 1) << "tick " << i;
    position = ticks[i].position;
  }
  EXPECT_EQ(ticks[wrap].tempo, song_->tempo);  // the second time round starts at the song's own tempo
  // No gap at the join: the ticks keep their spacing, and there is sound on both sides of it.
  const std::size_t join = ticks[wrap].frame;
  EXPECT_LT(join - ticks[wrap - 1].frame, static_cast<std::size_t>(kFramesPerSecond / 40));
  const std::size_t tenth = Frame(0.1);
  for (std::size_t at = join - 5 * tenth; at < join + 5 * tenth; at += tenth) {
    EXPECT_GT(testing::RmsOf(*sound_, at, at + tenth), 100.0) << "at frame " << at;
  }
  EXPECT_GT(ticks.back().frame, join + Frame(5.0));
  EXPECT_GT(ticks.back().position, 0);
}

}  // namespace
}  // namespace retrace
