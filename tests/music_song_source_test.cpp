// SPDX-License-Identifier: GPL-2.0-or-later
// The song source as the module builder reads it: patterns as long as their tracks, layered and
// echoed tracks, the panning change, and the faults it refuses.
#include <gtest/gtest.h>
#include <mikmod.h>

#include <algorithm>
#include <string>
#include <vector>

#include "song.h"
#include "support/music_rig.h"
#include "synth.h"
#include "uni_writer.h"

namespace retrace {
namespace {

using modbuild::EffectKind;
using modbuild::ParseSong;
using modbuild::SongError;

// (An instrument with an envelope: libmikmod loses a name when no instrument of a module has one.)
constexpr const char* kHead =
    "speed 6\ntempo 125\nbar 4\nchannels a b\n"
    "instrument beep tone wave=square root=A-4 period=32 bright=2000 highest=A-5 envelope=0:64,6:48\n";

TEST(SongSource, PatternsTakeTheLengthOfTheirTracks) {
  const auto song = ParseSong(std::string(kHead) +
                              "track short beep\n  A-4 . . . | C-5 .\n"
                              "track long beep\n  A-4 . . . | . . . . | . . . .\n"
                              "pattern one a=short b=short\npattern two a=long\norder one two\n");
  ASSERT_EQ(song.patterns.size(), 2u);
  EXPECT_EQ(song.patterns[0].rows, 6);
  EXPECT_EQ(song.patterns[1].rows, 12);
  // The channel left out of the second pattern is silent for as long.
  EXPECT_EQ(song.tracks[static_cast<std::size_t>(song.patterns[1].tracks[1])].rows.size(), 12u);
  // And the module says so.
  std::vector<modbuild::Sample> samples;
  for (const auto& instrument : song.instruments) samples.push_back(modbuild::Synthesize(instrument));
  testing::MusicRig rig(modbuild::WriteUni(song, samples).bytes);
  ASSERT_TRUE(rig.playing());
  EXPECT_EQ(rig.module()->pattrows[0], 6);
  EXPECT_EQ(rig.module()->pattrows[1], 12);
}

TEST(SongSource, LayersAndEchoesCombineTracksRowByRow) {
  const auto song = ParseSong(std::string(kHead) +
                              "track tune beep\n  A-4 . C-5 . | E-5 . . .\n"
                              "track hit beep\n  A-5:v50 . . . | . . . .\n"
                              "echo late tune delay=3 volume=32 from=1\n"
                              "layer both late hit\n"
                              "pattern p a=tune b=both\norder p\n");
  const auto& both = *std::find_if(song.tracks.begin(), song.tracks.end(), [](const auto& t) { return t.name == "both"; });
  ASSERT_EQ(both.rows.size(), 8u);
  // Row 0 is the layer's top track; the echo leaves out the tune's first note and plays the
  // others three rows late at half their volume.
  EXPECT_EQ(both.rows[0].note, modbuild::ParseNoteName("A-5"));
  EXPECT_FALSE(both.rows[3].note.has_value());
  ASSERT_EQ(both.rows[5].note, modbuild::ParseNoteName("C-5"));
  EXPECT_EQ(both.rows[5].effects.front().kind, EffectKind::SetVolume);
  EXPECT_EQ(both.rows[5].effects.front().value, 32);  // half the instrument's full volume
  EXPECT_EQ(both.rows[7].note, modbuild::ParseNoteName("E-5"));
}

// A panning change moves the channel's sound across, and it stays there.
TEST(SongSource, PanningChangeMovesTheChannel) {
  testing::MusicRig rig(testing::SoloModule(testing::ShowInstrumentRecipe("lead"), "A-4:pan0 . . . . . . ."));
  ASSERT_TRUE(rig.playing());
  std::vector<std::int16_t> sound;
  rig.Render(static_cast<std::size_t>(0.4 * testing::kFramesPerSecond), sound);
  double left = 0.0, right = 0.0;
  for (std::size_t i = 0; i < sound.size(); i += 2) {
    left += static_cast<double>(sound[i]) * sound[i];
    right += static_cast<double>(sound[i + 1]) * sound[i + 1];
  }
  EXPECT_GT(left, 0.0);
  EXPECT_LT(right, left * 1e-4);
}

TEST(SongSource, RefusesWhatCannotBePlayedAsWritten) {
  struct Case {
    const char* fault;
    const char* body;
    int line;
  };
  const Case cases[] = {
      {"tracks of one pattern differ in length",
       "track x beep\n  A-4 . . .\ntrack y beep\n  A-4 . . . | .\npattern p a=x b=y\norder p\n", 10},
      {"a layer of tracks of different lengths", "track x beep\n  A-4 . . .\ntrack y beep\n  A-4 .\nlayer z x y\n", 10},
      {"a note above the instrument's highest", "track x beep\n  A-4 . B-5 .\n", 7},
      {"a panning beyond the right", "track x beep\n  A-4:pan256 . . .\n", 7},
      {"an echo that starts after its source ends", "track x beep\n  A-4 . . .\necho y x delay=1 volume=9 from=4\n", 8},
      {"a jump past the song's last position", "track x beep\n  A-4 . . .:jump1\npattern p a=x\norder p\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    try {
      ParseSong(std::string(kHead) + c.body);
      ADD_FAILURE() << "accepted";
    } catch (const SongError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
    }
  }
}

}  // namespace
}  // namespace retrace
