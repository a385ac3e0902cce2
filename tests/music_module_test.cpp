// SPDX-License-Identifier: GPL-2.0-or-later
// The show's module as libmikmod loads and plays it, checked against its song source.
#include <gtest/gtest.h>
#include <mikmod.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// Each pitched instrument, played alone, sounds at the pitch its notes name (A-4 = 440 Hz); the
// toms too, once their body has settled onto its note.
TEST(MusicModule, PitchedInstrumentsSoundAtTheirWrittenNotes) {
  struct Case {
    const char* instrument;
    const char* note;
  };
  const Case cases[] = {{"bass", "A-1"}, {"bass", "E-2"}, {"lead", "A-4"}, {"lead", "E-5"},
                        {"arp", "C-5"},   {"tom", "E-3"},  {"tom", "A-2"}};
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
// `high` Hz; `frames` is a power of two.
double ShareBetween(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t frames, double low,
                    double high) {
  const std::vector<double> power = testing::PowerSpectrumOf(stereo, from, frames);
  double above = 0.0, total = 1e-12;
  for (std::size_t k = 1; k < power.size(); ++k) {
    total += power[k];
    const double frequency = static_cast<double>(k) * kFramesPerSecond / static_cast<double>(frames);
    if (frequency >= low && frequency < high) above += power[k];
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

// The toms are made at half the output's rate for their highest note and played at it or lower;
// the stick's tick and the body's attack, where the mirrors are loudest, must keep whatever the
// mixer mirrors around the rate out of the highest band. At every note the song gives a tom (or a
// kick off its own pitch), its first 6 ms put no more than 1/1250 of their energy (-31 dB) from
// 17.5 to 22 kHz.
TEST(MusicModule, TomsMirrorNothingIntoTheHighestBand) {
  const modbuild::Song song = ShowSong();
  std::vector<std::pair<int, int>> played;  // instrument and note
  for (const auto& track : song.tracks) {
    for (const auto& cell : track.rows) {
      if (!cell.note || !cell.instrument) continue;
      const std::string& voice = song.instruments[static_cast<std::size_t>(*cell.instrument)].voice;
      const bool tom = voice == "tom" || (voice == "kick" && *cell.note != modbuild::kDefaultNote);
      const std::pair<int, int> hit{*cell.instrument, *cell.note};
      if (tom && std::find(played.begin(), played.end(), hit) == played.end()) played.push_back(hit);
    }
  }
  EXPECT_GE(played.size(), 2u);  // the fills' toms
  for (const auto& [index, note] : played) {
    const modbuild::Instrument& instrument = song.instruments[static_cast<std::size_t>(index)];
    SCOPED_TRACE(instrument.name + " " + modbuild::NoteName(note));
    MusicRig rig(testing::SoloModule(testing::ShowInstrumentRecipe(instrument.name),
                                     modbuild::NoteName(note) + " . . . . . . . . . . . . . . ."));
    ASSERT_TRUE(rig.playing());
    std::vector<std::int16_t> sound;
    rig.Render(static_cast<std::size_t>(0.5 * kFramesPerSecond), sound);
    std::size_t onset = 0;
    while (onset < sound.size() / 2 && sound[2 * onset] == 0 && sound[2 * onset + 1] == 0) ++onset;
    ASSERT_LT(onset + 256, sound.size() / 2);
    EXPECT_LT(10.0 * std::log10(ShareBetween(sound, onset, 256, 17500.0, 22000.0)), -31.0);
  }
}

// A cymbal made at less than the output's rate (the crash, at half of it, to ring long in few
// bytes) is mirrored by the mixer around its rate: what it holds low is heard high. Its body stops
// at 4.3 kHz, so that its mirrors lie under 17.7 kHz, over its top, and not in the highest band
// (17.5 to 22 kHz): played alone, it puts at least 10 dB less there than in the band under it, and
// the hats, made at the output's own rate, bring the show's whole mix to its 6 dB.
TEST(MusicModule, SlowCymbalsKeepTheirMirrorsOutOfTheHighestBand) {
  int checked = 0;
  for (const modbuild::Instrument& instrument : ShowSong().instruments) {
    if (instrument.voice != "cymbal" || modbuild::NumberParam(instrument, "rate", 0) >= kFramesPerSecond) continue;
    SCOPED_TRACE(instrument.name);
    MusicRig rig(testing::SoloModule(testing::ShowInstrumentRecipe(instrument.name), "C-4 . . . . . . . . . . . . . . ."));
    ASSERT_TRUE(rig.playing());
    std::vector<std::int16_t> sound;
    rig.Render(static_cast<std::size_t>(0.5 * kFramesPerSecond), sound);
    const std::size_t end = sound.size() / 2;
    const double fizz = testing::BandEnergyOf(sound, 0, end, 17500.0, 22000.0);
    const double under = testing::BandEnergyOf(sound, 0, end, 14500.0, 17500.0);
    EXPECT_LE(10.0 * std::log10(fizz / under), -10.0);
    ++checked;
  }
  EXPECT_GE(checked, 1);  // the crash
}

// The writer names a note's instrument only where the channel does not already hold it at the
// note's volume: a second note after a quieter one names it again, so that the player puts it
// back to its own volume, and a third at that volume does not.
TEST(MusicModule, NotesNameTheirInstrumentWhereTheVolumeWouldOtherwiseStay) {
  const modbuild::Song song = modbuild::ParseSong(testing::ShowInstrumentRecipe("lead") +
                                                  "\nspeed 6\ntempo 125\nbar 12\nchannels a\n"
                                                  "track t lead\n  A-4:v16 . . . A-4 . . . A-4 . . .\n"
                                                  "pattern p a=t\norder p\n");
  std::vector<int> volumes;
  for (const auto& instrument : song.instruments) volumes.push_back(instrument.volume);
  const std::vector<std::uint8_t> track = modbuild::EncodeTrack(song.tracks.front(), volumes);
  EXPECT_EQ(std::count(track.begin(), track.end(), modbuild::kUniInstrument), 2);

  MusicRig rig(testing::SoloModule(testing::ShowInstrumentRecipe("lead"), "A-4:v16 . . . A-4 . . . A-4 . . ."));
  ASSERT_TRUE(rig.playing());
  std::vector<std::int16_t> sound;
  rig.Render(static_cast<std::size_t>(1.44 * kFramesPerSecond), sound);
  const std::size_t note = static_cast<std::size_t>(0.48 * kFramesPerSecond);  // four rows at 125 BPM
  const double quiet = testing::RmsOf(sound, note / 2, note);
  const double own = testing::RmsOf(sound, note + note / 2, 2 * note);
  const double again = testing::RmsOf(sound, 2 * note + note / 2, 3 * note);
  const double expected = 20.0 * std::log10(static_cast<double>(volumes.front()) / 16.0);
  EXPECT_NEAR(20.0 * std::log10(own / quiet), expected, 1.5);
  EXPECT_NEAR(20.0 * std::log10(again / own), 0.0, 1.5);
}

// Each section starts on a kick or a crash, so that the cut to its scene is heard: one struck at
// a quarter of full volume or more (a swell that starts from nothing is not heard at the cut).
TEST(MusicModule, EverySectionStartsOnAKickOrACrash) {
  constexpr int kHeardVolume = 16;
  const modbuild::Song song = ShowSong();
  for (const int index : song.order) {
    const modbuild::Pattern& pattern = song.patterns[static_cast<std::size_t>(index)];
    bool struck = false;
    for (const int t : pattern.tracks) {
      const modbuild::Cell& first = song.tracks[static_cast<std::size_t>(t)].rows.front();
      if (!first.note || !first.instrument) continue;
      const std::string& name = song.instruments[static_cast<std::size_t>(*first.instrument)].name;
      int volume = 64;
      for (const modbuild::Effect& effect : first.effects) {
        if (effect.kind == modbuild::EffectKind::SetVolume) volume = effect.value;
      }
      struck = struck || ((name == "kick" || name == "crash") && volume >= kHeardVolume);
    }
    EXPECT_TRUE(struck) << pattern.name;
  }
}

struct Tick {
  std::size_t frame;  // where the tick fell, to within one render block
  int tempo;          // the tempo the tick left set, which the next tick's length follows
  int position;
};

// Notes every tick of the music a rig plays: each call of the show's tick routine is counted on its
// way to it.
class TickLog {
 public:
  // Mixes `seconds` of the rig's music onto `sound` in blocks of 16 frames, which place every tick
  // to within 0.4 ms, and notes its ticks in `ticks`.
  static void Play(MusicRig& rig, double seconds, std::vector<std::int16_t>& sound, std::vector<Tick>& ticks) {
    rig_ = &rig;
    sound_ = &sound;
    ticks_ = &ticks;
    show_tick_ = MikMod_RegisterPlayer(CountTick);
    rig.Render(static_cast<std::size_t>(seconds * kFramesPerSecond), sound, 16);
    rig_ = nullptr;
  }

 private:
  static void CountTick() {
    show_tick_();
    if (rig_ == nullptr) return;  // a tick of the stop's fade
    const MODULE* m = rig_->module();
    ticks_->push_back({sound_->size() / 2, m->bpm, m->sngpos});
  }

  static inline MusicRig* rig_ = nullptr;
  static inline MikMod_player_t show_tick_ = nullptr;
  static inline std::vector<std::int16_t>* sound_ = nullptr;
  static inline std::vector<Tick>* ticks_ = nullptr;
};

// The ticks at which play enters a song position, in order.
std::vector<Tick> PositionStarts(const std::vector<Tick>& ticks) {
  std::vector<Tick> starts;
  for (const Tick& tick : ticks) {
    if (starts.empty() || tick.position != starts.back().position) starts.push_back(tick);
  }
  return starts;
}

// Plays, for `seconds`, a small module of three positions (patterns p1, p2 and p3 in that order),
// each one track of the show's lead, `bar` rows long, with the rows given.
void PlayThreePositions(int bar, const std::array<std::string, 3>& rows, double seconds, std::vector<std::int16_t>& sound,
                        std::vector<Tick>& ticks) {
  static constexpr const char* kTracks[] = {"one", "two", "three"};
  std::string source =
      "speed 6\ntempo 150\nbar " + std::to_string(bar) + "\nchannels a\n" + testing::ShowInstrumentRecipe("lead");
  for (std::size_t i = 0; i < rows.size(); ++i) source += "track " + std::string(kTracks[i]) + " lead\n  " + rows[i] + "\n";
  source += "pattern p1 a=one\npattern p2 a=two\npattern p3 a=three\norder p1 p2 p3\n";
  MusicRig rig(testing::ModuleFromSource(source));
  ASSERT_TRUE(rig.playing());
  TickLog::Play(rig, seconds, sound, ticks);
}

// The whole show's song, the hidden part's loop after it and the loop's first way back, mixed as
// the recorder mixes it.
class MusicPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    song_ = new modbuild::Song(ShowSong());
    sound_ = new std::vector<std::int16_t>;
    ticks_ = new std::vector<Tick>;
    MusicRig rig;
    ASSERT_TRUE(rig.playing());
    TickLog::Play(rig, kSeconds, *sound_, *ticks_);
    // Where the plain show's scenes begin, and the refresh in which it stops the music.
    const auto show = testing::RunShowHeadless();
    scene_starts_ = new std::map<std::string, std::uint32_t>;
    for (const auto& record : show.records) scene_starts_->try_emplace(record.scene, record.refresh);
    show_end_ = show.records.back().refresh;
  }

  static void TearDownTestSuite() {
    delete sound_;
    delete ticks_;
    delete song_;
    delete scene_starts_;
  }

  static std::size_t Frame(double seconds) { return static_cast<std::size_t>(seconds * kFramesPerSecond); }
  static std::size_t RefreshFrame(std::uint32_t refresh) { return static_cast<std::size_t>(refresh) * 630; }
  static double Db(double ratio) { return 20.0 * std::log10(ratio); }

  // The first refresh of `scene` in the plain show.
  static std::uint32_t SceneStart(const std::string& scene) {
    const auto found = scene_starts_->find(scene);
    EXPECT_NE(found, scene_starts_->end()) << scene;
    return found == scene_starts_->end() ? 0 : found->second;
  }

  static const std::string& SectionAt(int position) {
    return song_->patterns[static_cast<std::size_t>(song_->order[static_cast<std::size_t>(position)])].name;
  }

  static constexpr double kSeconds = 116.0;  // the loop, two passes of 32 s, goes round once after 110 s
  static inline modbuild::Song* song_ = nullptr;
  static inline std::vector<std::int16_t>* sound_ = nullptr;
  static inline std::vector<Tick>* ticks_ = nullptr;
  static inline std::map<std::string, std::uint32_t>* scene_starts_ = nullptr;
  static inline std::uint32_t show_end_ = 0;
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
// scene's first refresh, without keys), to within a refresh.
TEST_F(MusicPlayback, SectionsStartWithTheirScenes) {
  const std::map<std::string, std::string> scene_of = {
      {"intro", "TitleWaveScene"},      {"groove", "TumblingBarScene"},  {"verse", "FlowerTextScene"},
      {"theme", "FigureZoomScene"},     {"column", "TwistedColumnScene"}, {"heart", "HeartDissolveScene"},
      {"hill", "HillLandscapeScene"},   {"finale", "ClosingBannerScene"},
  };
  std::map<std::string, int> matched;
  for (const Tick& start : PositionStarts(*ticks_)) {
    const std::string& section = SectionAt(start.position);
    const auto scene = scene_of.find(section);
    if (scene == scene_of.end() || ++matched[section] > 1) continue;
    SCOPED_TRACE(section + " with " + scene->second);
    // The tick that starts a section comes within one render block of 16 frames.
    const double heard = static_cast<double>(start.frame) / kFramesPerSecond;
    const double seen = SceneStart(scene->second) / 70.0;
    EXPECT_NEAR(heard, seen, 1.0 / 70.0);
  }
  for (const auto& [section, scene] : scene_of) EXPECT_EQ(matched[section], 1) << section << " played once";
}

// Under the column's fade to white and the heart the music falls back (the heart dissolve's
// refreshes lie well under the show's median level): from the white to the heart's middle it is
// all but gone, then it rises into the hills, which bring it back in full.
TEST_F(MusicPlayback, BreakdownUnderTheHeartAndTheHillsInFull) {
  constexpr std::size_t kBlock = 4410;  // 100 ms
  std::vector<double> levels;
  for (std::size_t at = 0; at + kBlock <= RefreshFrame(show_end_); at += kBlock) {
    levels.push_back(testing::RmsOf(*sound_, at, at + kBlock));
  }
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  const double median = levels[levels.size() / 2];
  const std::uint32_t heart = SceneStart("HeartDissolveScene"), hill = SceneStart("HillLandscapeScene"),
                      banner = SceneStart("ClosingBannerScene");
  EXPECT_LE(Db(testing::RmsOf(*sound_, RefreshFrame(heart), RefreshFrame(hill)) / median), -4.0);
  std::size_t white = 0;
  for (const Tick& start : PositionStarts(*ticks_)) {
    if (white == 0 && SectionAt(start.position) == "whiteout") white = start.frame;
  }
  ASSERT_NE(white, 0u) << "no whiteout";
  const std::size_t middle = RefreshFrame((heart + hill) / 2), rise = RefreshFrame(hill - (hill - heart) / 4);
  const double hush = testing::RmsOf(*sound_, white, middle);
  EXPECT_LE(Db(hush / median), -14.0);
  EXPECT_GE(Db(testing::RmsOf(*sound_, rise, RefreshFrame(hill)) / hush), 8.0) << "no build into the hills";
  EXPECT_GE(Db(testing::RmsOf(*sound_, RefreshFrame(hill), RefreshFrame(banner)) / median), -1.0);
}

// The title's own line carries over its few hats: its band (650 to 1,100 Hz) holds more than the
// hats' (5 to 14.5 kHz) over the whole title scene.
TEST_F(MusicPlayback, TitleLineStandsOverItsHats) {
  const std::size_t title = RefreshFrame(SceneStart("TitleWaveScene")), bar = RefreshFrame(SceneStart("TumblingBarScene"));
  const double line = testing::BandEnergyOf(*sound_, title, bar, 650.0, 1100.0);
  const double hats = testing::BandEnergyOf(*sound_, title, bar, 5000.0, 14500.0);
  EXPECT_GE(10.0 * std::log10(line / hats), 4.0);
}

// Samples played without interpolation mirror their sound; what the mirrors put in the highest
// band (17.5 to 22 kHz), heard as fizz, stays well under what the band below it holds.
TEST_F(MusicPlayback, HighestBandHoldsNoFizz) {
  const std::size_t end = RefreshFrame(show_end_);
  const double fizz = testing::BandEnergyOf(*sound_, 0, end, 17500.0, 22000.0);
  const double under = testing::BandEnergyOf(*sound_, 0, end, 14500.0, 17500.0);
  EXPECT_LE(10.0 * std::log10(fizz / under), -6.0);
}

// The mix keeps a stereo image, the show and the hidden part's loop alike: its side (left minus
// right) within 10 dB of its mid, neither mono nor pulled apart.
TEST_F(MusicPlayback, SideStaysWithinTenDbOfMid) {
  const auto side_against_mid = [](std::size_t from, std::size_t to) {
    double mid = 0.0, side = 0.0;
    for (std::size_t frame = from; frame < to; ++frame) {
      const double left = (*sound_)[2 * frame], right = (*sound_)[2 * frame + 1];
      mid += (left + right) * (left + right);
      side += (left - right) * (left - right);
    }
    return 10.0 * std::log10(side / mid);
  };
  const double show = side_against_mid(0, RefreshFrame(show_end_));
  const double loop = side_against_mid(Frame(46.0), Frame(kSeconds));
  for (const double image : {show, loop}) {
    EXPECT_GE(image, -10.0);
    EXPECT_LE(image, 0.0);
  }
}

// After the show's last section the song goes into music of its own, for the hidden part: a pickup
// heard once, then a loop whose last position jumps back to its first, and the show's sections
// never come back.
TEST_F(MusicPlayback, HiddenPartHearsItsOwnLoop) {
  const std::vector<Tick> starts = PositionStarts(*ticks_);
  std::size_t finale = 0;
  while (finale < starts.size() && SectionAt(starts[finale].position) != "finale") ++finale;
  ASSERT_LT(finale + 1, starts.size()) << "nothing after the finale";
  const int entry = starts[finale + 1].position;
  const int last = static_cast<int>(song_->order.size()) - 1;
  EXPECT_GT(entry, starts[finale].position);
  std::size_t round = 0;  // where play first comes back from the last position
  for (std::size_t i = finale + 2; i < starts.size() && round == 0; ++i) {
    if (starts[i - 1].position == last) round = i;
  }
  ASSERT_NE(round, 0u) << "the loop never went round";
  const int loop_first = starts[round].position;
  EXPECT_GT(loop_first, entry) << "the pickup is played again as part of the loop";
  std::size_t jumps = 0;
  for (std::size_t i = finale + 2; i < starts.size(); ++i) {
    EXPECT_GE(starts[i].position, i >= round ? loop_first : entry) << "a show's section again, at frame " << starts[i].frame;
    if (starts[i - 1].position == last) {
      EXPECT_EQ(starts[i].position, loop_first) << "at frame " << starts[i].frame;
      ++jumps;
    }
  }
  EXPECT_GE(jumps, 1u);
  // The hidden part's music starts before the hidden part would hear a hole (46 s), and goes round
  // without one.
  EXPECT_LT(starts[finale + 1].frame, Frame(46.0));
  EXPECT_GT(testing::QuietestMonoWindow(*sound_, Frame(46.0), sound_->size() / 2, Frame(0.3), Frame(0.15)).level_db,
            -35.0);
}

// The player's own looping, on a small module of three positions whose middle one changes the
// tempo: after the last position play goes on at position 0, at the module's own tempo, without a
// gap.
TEST_F(MusicPlayback, WrapsToPositionZeroAndPlaysOn) {
  std::vector<std::int16_t> sound;
  std::vector<Tick> ticks;
  ASSERT_NO_FATAL_FAILURE(PlayThreePositions(
      8, {"A-4 . C-5 . E-5 . C-5 .", "G-4:t200 . B-4 . D-5 . B-4 .", "F-4 . A-4 . C-5 . A-4 ."}, 5.0, sound, ticks));
  std::size_t wrap = 0;
  for (std::size_t i = 1; i < ticks.size() && wrap == 0; ++i) {
    if (ticks[i - 1].position == 2 && ticks[i].position == 0) wrap = i;
  }
  ASSERT_NE(wrap, 0u) << "the song never wrapped";
  // Every position was played once, in order, before the wrap.
  int position = 0;
  for (std::size_t i = 0; i < wrap; ++i) {
    ASSERT_TRUE(ticks[i].position == position || ticks[i].position == position + 1) << "tick " << i;
    position = ticks[i].position;
  }
  EXPECT_EQ(ticks[wrap - 1].tempo, 200);
  EXPECT_EQ(ticks[wrap].tempo, 150);  // the second time round starts at the module's own tempo
  // No gap at the join: the ticks keep their spacing, and there is sound on both sides of it.
  const std::size_t join = ticks[wrap].frame;
  EXPECT_LT(join - ticks[wrap - 1].frame, Frame(1.0 / 40));
  const std::size_t tenth = Frame(0.1);
  for (std::size_t at = join - 5 * tenth; at < join + 5 * tenth; at += tenth) {
    EXPECT_GT(testing::RmsOf(sound, at, at + tenth), 100.0) << "at frame " << at;
  }
  EXPECT_GT(ticks.back().frame, join + Frame(2.0));
  EXPECT_GT(ticks.back().position, 0);
}

// A position jump, on a small module of its own: the last row of the third position goes back to
// the second, so play goes round the second and third from then on.
TEST_F(MusicPlayback, PositionJumpGoesOnAtItsPosition) {
  std::vector<std::int16_t> sound;
  std::vector<Tick> ticks;
  ASSERT_NO_FATAL_FAILURE(PlayThreePositions(4, {"A-4 . . .", "C-5 . . .", "E-5 . . .:jump1"}, 3.0, sound, ticks));
  std::vector<int> played;
  for (const Tick& start : PositionStarts(ticks)) played.push_back(start.position);
  ASSERT_GE(played.size(), 7u);
  played.resize(7);
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 1, 2, 1, 2}));
}

}  // namespace
}  // namespace retrace
