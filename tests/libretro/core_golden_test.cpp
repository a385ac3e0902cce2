// SPDX-License-Identifier: GPL-2.0-or-later
// The core played by a frontend, refresh by refresh, gives what the recorder gives for every golden
// script: the golden logs' modes and CRCs, the recorder's sound byte for byte, and its pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "libretro/core_runs.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/sound.h"

namespace retrace::testing {
namespace {

// The refreshes whose pictures are compared: where each script shows something of its own (the
// greeting's text screen, the skip's end, the quit, the hidden part), and a scene for the others.
std::pair<std::uint32_t, std::uint32_t> ChosenPictures(const GoldenRun& run, std::uint32_t refreshes) {
  if (run.name == "greeting") return {58, 61};
  if (run.name == "esc") return {1498, 1501};
  if (run.name == "hidden") return {2998, 3001};
  if (run.name == "f12") return {refreshes - 4, refreshes - 1};
  return {1297, 1300};
}

struct RecorderOutput {
  std::vector<std::int16_t> sound;
  std::map<std::uint32_t, Image> pictures;
};

RecorderOutput Record(const GoldenRun& run, std::uint32_t from, std::uint32_t to) {
  const ScratchDir scratch("retrace-core-golden");
  std::string arguments = "--date " + run.date_text + " --wav " + (scratch / "show.wav").string() + " --frames " +
                          (scratch / "frames").string() + " --from " + std::to_string(from) + " --to " +
                          std::to_string(to);
  if (run.keys != "-") arguments += " --keys " + (GoldenDir() / run.keys).string();
  if (run.max_refreshes != 0) arguments += " --max-refreshes " + std::to_string(run.max_refreshes);
  std::string errors;
  EXPECT_EQ(RunRecorder(arguments, &errors), 0) << errors;
  RecorderOutput output;
  output.sound = WavSamples(ReadWholeFile(scratch / "show.wav"));
  for (std::uint32_t refresh = from; refresh <= to; ++refresh) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.png", refresh);
    output.pictures[refresh] = ReadPng(scratch / "frames" / name);
  }
  return output;
}

// Plays `run` through the core to its end (or its length), its keys typed on the keyboard.
CoreRun PlayThroughCore(const GoldenRun& run, std::uint32_t refreshes, const std::set<std::uint32_t>& pictures,
                        CoreFrontend& frontend) {
  EXPECT_TRUE(LoadShow(frontend, run.date_text));
  CoreRun played;
  PlayRefreshes(frontend, 0, refreshes, GoldenKeys(run), played, pictures);
  return played;
}

TEST(CoreGolden, EveryScriptGivesTheRecordersRefreshesSoundAndPictures) {
  const auto runs = ReadGoldenRuns();
  ASSERT_FALSE(runs.empty());
  for (const GoldenRun& run : runs) {
    SCOPED_TRACE(run.name);
    const auto golden = GoldenRows(run);
    ASSERT_FALSE(golden.empty());
    const auto refreshes = static_cast<std::uint32_t>(golden.size());
    const auto [from, to] = ChosenPictures(run, refreshes);
    std::set<std::uint32_t> chosen;
    for (std::uint32_t refresh = from; refresh <= to; ++refresh) chosen.insert(refresh);

    CoreFrontend frontend;
    const CoreRun played = PlayThroughCore(run, refreshes, chosen, frontend);
    ExpectGoldenRefreshes(golden, played, 0, refreshes, run.name);
    // A show that ends by itself asks the frontend to shut down, once, in its last refresh; one
    // cut short by the script's length does not.
    EXPECT_EQ(frontend.shutdowns(), run.max_refreshes == 0 ? 1 : 0);

    const RecorderOutput recorded = Record(run, from, to);
    ASSERT_EQ(frontend.sound().size(), recorded.sound.size()) << "samples";
    EXPECT_TRUE(frontend.sound() == recorded.sound) << "the sound differs from the recorder's";
    for (const auto& [refresh, picture] : played.pictures) {
      const Image& frame = recorded.pictures.at(refresh);
      ASSERT_EQ(static_cast<int>(picture.width), frame.width) << refresh;
      ASSERT_EQ(static_cast<int>(picture.height), frame.height) << refresh;
      EXPECT_TRUE(picture.rgb == frame.rgb)
          << "refresh " << refresh << ": the picture differs from the recorder's frame";
    }
  }
}

// The pad's Start and R stand for ESC and F12, so the scripts that only quit or skip play the same
// with the pad.
TEST(CoreGolden, PadButtonsPlayTheQuitAndSkipScripts) {
  for (const std::string name : {"f12", "esc"}) {
    SCOPED_TRACE(name);
    const GoldenRun run = GoldenRunNamed(name);
    const auto golden = GoldenRows(run);
    // The scripts press and release these keys only: 58/D8 (F12) and 01/81 (ESC).
    std::map<std::uint32_t, std::vector<std::pair<unsigned, bool>>> presses;
    for (const auto& [refresh, codes] : GoldenKeys(run)) {
      for (const std::uint8_t code : codes) {
        const unsigned button = (code & 0x7F) == 0x58 ? RETRO_DEVICE_ID_JOYPAD_R : RETRO_DEVICE_ID_JOYPAD_START;
        ASSERT_TRUE((code & 0x7F) == 0x58 || (code & 0x7F) == 0x01);
        presses[refresh].push_back({button, (code & 0x80) == 0});
      }
    }
    CoreFrontend frontend;
    ASSERT_TRUE(LoadShow(frontend, run.date_text));
    CoreRun played;
    for (std::uint32_t refresh = 0; refresh < golden.size() && frontend.shutdowns() == 0; ++refresh) {
      // A press and its release in one refresh take two polls: the release waits for the next.
      const auto it = presses.find(refresh);
      if (it != presses.end()) frontend.SetButton(it->second.front().first, it->second.front().second);
      PlayRefreshes(frontend, refresh, refresh + 1, {}, played);
      if (it != presses.end() && it->second.size() > 1) frontend.SetButton(it->second[1].first, it->second[1].second);
    }
    // ESC's release comes a refresh after the script's; the show has quit at the press by then.
    ExpectGoldenRefreshes(golden, played, 0, golden.size(), name);
  }
}

}  // namespace
}  // namespace retrace::testing
