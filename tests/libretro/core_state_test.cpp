// SPDX-License-Identifier: GPL-2.0-or-later
// Saved states: a state is the day, the keys handed over and the refreshes played, and loading it
// plays the show again, unseen, to that refresh. From there on a loaded state gives exactly the
// refreshes and the sound of the run it was saved from.
#include <gtest/gtest.h>

#include "libretro/core_runs.h"
#include "platform/libretro/show_record.h"

namespace retrace::testing {
namespace {

struct StateCase {
  const char* run;
  std::uint32_t saved_at;  // the refreshes played when the state is saved
  std::uint32_t played_on;
  bool fresh_session;  // loaded after unloading the core, or in the same session after a reset
  const char* where;
};

TEST(CoreState, ALoadedStateContinuesExactlyAsTheRunItWasSavedFrom) {
  const StateCase cases[] = {
      {"greeting", 60, 700, false, "the greeting's text screen"},
      {"hidden", 700, 600, true, "a scene, before the hidden sequence is typed"},
      {"hidden", 1130, 200, false, "halfway through the hidden sequence"},
      {"hidden", 2500, 660, true, "the hidden part"},
      {"plain", 0, 100, false, "before the first refresh"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.where);
    const GoldenRun run = GoldenRunNamed(c.run);
    const auto keys = GoldenKeys(run);
    std::vector<std::uint8_t> state;
    CoreRun uninterrupted;
    std::vector<std::int16_t> sound_on;
    {
      CoreFrontend frontend;
      ASSERT_TRUE(LoadShow(frontend, run.date_text));
      CoreRun before;
      PlayRefreshes(frontend, 0, c.saved_at, keys, before);
      state = frontend.Serialize();
      ASSERT_FALSE(state.empty());
      frontend.ClearSound();
      PlayRefreshes(frontend, c.saved_at, c.saved_at + c.played_on, keys, uninterrupted);
      sound_on = frontend.sound();
    }
    CoreFrontend frontend;
    // The state's day holds whatever the option says now.
    ASSERT_TRUE(LoadShow(frontend, "2000-07-04"));
    CoreRun elsewhere;
    PlayRefreshes(frontend, 0, 150, {}, elsewhere);
    if (!c.fresh_session) frontend.api().reset();
    ASSERT_TRUE(frontend.Unserialize(state));
    frontend.ClearSound();
    CoreRun loaded;
    PlayRefreshes(frontend, c.saved_at, c.saved_at + c.played_on, keys, loaded);
    EXPECT_EQ(loaded.crcs, uninterrupted.crcs);
    EXPECT_EQ(loaded.modes, uninterrupted.modes);
    EXPECT_TRUE(frontend.sound() == sound_on) << "the sound after the load";
    ExpectGoldenRefreshes(GoldenRows(run), loaded, c.saved_at, c.played_on, c.where);
  }
}

TEST(CoreState, AStateOfTheEndedShowLoadsAsTheEndedShow) {
  const GoldenRun plain = GoldenRunNamed("plain");
  const auto golden = GoldenRows(plain);
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, plain.date_text));
  CoreRun played;
  PlayRefreshes(frontend, 0, static_cast<std::uint32_t>(golden.size()), {}, played);
  ASSERT_EQ(frontend.shutdowns(), 1);
  const auto state = frontend.Serialize();
  ASSERT_FALSE(state.empty());
  frontend.api().reset();
  PlayRefreshes(frontend, 0, 50, {}, played);
  ASSERT_TRUE(frontend.Unserialize(state));
  frontend.ClearSound();
  frontend.Run();
  EXPECT_EQ(frontend.ScreenMode(), "text");
  EXPECT_EQ(frontend.ScreenCrc(), std::stoul(golden.back()[4], nullptr, 16));
  EXPECT_EQ(frontend.sound(), std::vector<std::int16_t>(630 * 2, 0));
  EXPECT_EQ(frontend.shutdowns(), 1) << "the frontend was told of that end when it came";
}

TEST(CoreState, BytesThatAreNoStateAreRefusedAndTheShowPlaysOn) {
  const GoldenRun plain = GoldenRunNamed("plain");
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, plain.date_text));
  CoreRun played;
  PlayRefreshes(frontend, 0, 400, {}, played);
  auto state = frontend.Serialize();
  ASSERT_EQ(state.size(), kStateBytes);
  std::vector<std::uint8_t> noise(state.size());
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
  EXPECT_FALSE(frontend.Unserialize(noise));
  EXPECT_FALSE(frontend.Unserialize(std::vector<std::uint8_t>(state.begin(), state.begin() + 10))) << "cut short";
  auto wrong_version = state;
  wrong_version[8] ^= 0xFF;
  EXPECT_FALSE(frontend.Unserialize(wrong_version));
  PlayRefreshes(frontend, 400, 800, {}, played);
  ExpectGoldenRefreshes(GoldenRows(plain), played, 0, 800, "the show after the refusals");
}

TEST(CoreState, ASaveWithMoreKeysThanAStateHoldsFailsAndSaysSo) {
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  CoreRun played;
  PlayRefreshes(frontend, 0, 10, {}, played);
  // Shift pressed and released: it neither quits nor skips.
  for (std::size_t i = 0; i < kStateBytes / 5 / 2 + 1; ++i) {
    frontend.Key(true, RETROK_LSHIFT);
    frontend.Key(false, RETROK_LSHIFT);
  }
  frontend.Run();
  EXPECT_TRUE(frontend.Serialize().empty());
  ASSERT_FALSE(frontend.log().empty());
  EXPECT_NE(frontend.log().back().find("too many keys"), std::string::npos) << frontend.log().back();
}

}  // namespace
}  // namespace retrace::testing
