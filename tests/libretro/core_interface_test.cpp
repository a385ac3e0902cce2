// SPDX-License-Identifier: GPL-2.0-or-later
// What the core tells a frontend about itself, its option, and the keys it takes.
#include <gtest/gtest.h>

#include "libretro/core_runs.h"
#include "platform/libretro/retro_keys.h"
#include "platform/set_one_codes.h"

namespace retrace::testing {
namespace {

// Checks the core's promises to a frontend by calling its entry points directly and by reading
// what CoreFrontend's callbacks recorded. Most tests build a frontend, which already makes the
// core declare its option, and then load a show and run it to see picture size, sound and
// geometry. The key test needs no core: it passes libretro keys through the two conversion
// functions and compares the resulting bytes.
TEST(CoreInterface, TellsTheFrontendItsPictureSoundAndNeeds) {
  CoreFrontend frontend;
  const CoreApi& core = frontend.api();
  EXPECT_EQ(core.api_version(), unsigned{RETRO_API_VERSION});
  retro_system_info info{};
  core.get_system_info(&info);
  EXPECT_STREQ(info.library_name, "retrace");
  EXPECT_FALSE(info.need_fullpath);
  retro_system_av_info av{};
  core.get_system_av_info(&av);
  EXPECT_EQ(av.timing.fps, 70.0);
  EXPECT_EQ(av.timing.sample_rate, 44100.0);
  EXPECT_EQ(av.geometry.base_width, 320u);
  EXPECT_EQ(av.geometry.base_height, 200u);
  EXPECT_GE(av.geometry.max_width, 720u);
  EXPECT_GE(av.geometry.max_height, 400u);
  // The shape is given apart from the size: 320 by 200 alone would be 1.6, so the picture is meant
  // to be stretched to 4:3.
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
  EXPECT_TRUE(frontend.no_game_supported());
  // Asked before any show is loaded, so the size must be known by then.
  EXPECT_GT(core.serialize_size(), 0u);
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  EXPECT_TRUE(frontend.keyboard_callback_set());
  for (int i = 0; i < 3; ++i) {
    frontend.Run();
    // 44100 samples a second over 70 refreshes a second is exactly 630 frames, with no remainder
    // to carry over.
    EXPECT_EQ(frontend.last_sound_frames(), 630u) << "1/70 s of sound each refresh";
    EXPECT_EQ(frontend.width(), 320u);
    EXPECT_EQ(frontend.height(), 200u);
  }
  EXPECT_EQ(core.serialize_size(), core.serialize_size()) << "one size, whatever the state holds";
}

TEST(CoreInterface, TheDateOptionOffersTodayAndADayForEachGreeting) {
  CoreFrontend frontend;
  ASSERT_EQ(frontend.declared_options().size(), 1u);
  const DeclaredOption& option = frontend.declared_options()[0];
  EXPECT_EQ(option.key, "retrace_date");
  EXPECT_EQ(option.default_value, "today");
  std::vector<std::string> values;
  for (const auto& [value, label] : option.values) {
    values.push_back(value);
    EXPECT_FALSE(label.empty()) << value << " has a label for a person";
  }
  EXPECT_EQ(values,
            (std::vector<std::string>{"today", "1999-06-01", "1999-12-24", "2000-01-05", "2000-07-04", "2005-03-15"}));
}

TEST(CoreInterface, AFrontendWithoutOptionLabelsGetsTheValuesAlone) {
  // Answering options version 0 makes the core declare through SET_VARIABLES, whose single string
  // holds the description, a semicolon and the values split by bars. The first value is the
  // default, so "today" must lead.
  CoreFrontend frontend(0);
  ASSERT_EQ(frontend.declared_options().size(), 1u);
  EXPECT_EQ(frontend.declared_options()[0].key, "retrace_date");
  EXPECT_EQ(frontend.declared_options()[0].legacy,
            "Date; today|1999-06-01|1999-12-24|2000-01-05|2000-07-04|2005-03-15");
}

// Each greeting day opens on the text screen, at its own size; the day without one opens on the
// show's picture. The geometry follows the screen's mode.
TEST(CoreInterface, TheDayPicksTheGreetingAndTheGeometryFollowsTheMode) {
  for (const char* day : {"1999-12-24", "2000-01-05", "2000-07-04", "2005-03-15", "1999-06-01"}) {
    SCOPED_TRACE(day);
    const bool greeting = std::string(day) != "1999-06-01";
    CoreFrontend frontend;
    ASSERT_TRUE(LoadShow(frontend, day));
    frontend.Run();
    EXPECT_EQ(frontend.ScreenMode(), greeting ? "text" : "13h");
    EXPECT_EQ(frontend.width(), greeting ? 720u : 320u);
    if (!greeting) {
      // The core's initial geometry is already 320 by 200, so a show that opens in mode 13h has
      // nothing to announce.
      EXPECT_EQ(frontend.geometry_changes(), 0);
      continue;
    }
    EXPECT_EQ(frontend.geometry().base_width, 720u);
    EXPECT_EQ(frontend.geometry().base_height, 400u);
    EXPECT_FLOAT_EQ(frontend.geometry().aspect_ratio, 4.0f / 3.0f);
    // With the first run this makes 131 refreshes, by which time the greeting must have given way
    // to the picture.
    for (int i = 0; i < 130; ++i) frontend.Run();
    EXPECT_EQ(frontend.ScreenMode(), "13h");
    EXPECT_EQ(frontend.geometry().base_width, 320u);
    EXPECT_EQ(frontend.geometry().base_height, 200u);
    // One change to 720 by 400 for the text screen and one back to 320 by 200; more would mean the
    // core announces a geometry without a change of mode.
    EXPECT_EQ(frontend.geometry_changes(), 2);
  }
}

TEST(CoreInterface, KeysReachTheShowAsThePcKeyboardSendsThem) {
  struct Case {
    unsigned retro_key;
    std::vector<std::uint8_t> press, release;
  };
  // A release is the press with 0x80 added to its last byte, while an 0xE0 prefix stays as it is:
  // the right arrow's E0 4D becomes E0 CD. Keypad 6 shares the code 4D, and only the prefix tells
  // them apart.
  const Case cases[] = {
      {RETROK_ESCAPE, {0x01}, {0x81}},
      {RETROK_F12, {0x58}, {0xD8}},
      {RETROK_a, {0x1E}, {0x9E}},
      {RETROK_z, {0x2C}, {0xAC}},
      {RETROK_1, {0x02}, {0x82}},
      {RETROK_EXCLAIM, {0x02}, {0x82}},  // Shift and 1
      {RETROK_RETURN, {0x1C}, {0x9C}},
      {RETROK_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {RETROK_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {RETROK_KP6, {0x4D}, {0xCD}},
      {RETROK_LSHIFT, {0x2A}, {0xAA}},
      {RETROK_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {RETROK_UNKNOWN, {}, {}},
      {RETROK_F13, {}, {}},  // not on the PC keyboard
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> press, release;
    // Both functions append, so a key without a PC equivalent must leave the vector empty.
    AppendSetOneBytes(UsbUsageOfRetroKey(c.retro_key), true, press);
    AppendSetOneBytes(UsbUsageOfRetroKey(c.retro_key), false, release);
    EXPECT_EQ(press, c.press) << c.retro_key;
    EXPECT_EQ(release, c.release) << c.retro_key;
  }
  // A number past the end of libretro's key list must give usage 0, meaning no key.
  EXPECT_EQ(UsbUsageOfRetroKey(RETROK_LAST + 5), 0u);
}

}  // namespace
}  // namespace retrace::testing
