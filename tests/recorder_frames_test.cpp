// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's frames, encoded several at a time: each file is what encoding its refresh alone
// makes, and the names appear in refresh order.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/frame_writer.h"
#include "platform/headless/png_file.h"
#include "platform/screen_image.h"
#include "support/file_events.h"
#include "support/files.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchDir;

std::vector<std::uint8_t> Expected(const ScreenState& screen) {
  std::vector<std::uint8_t> png;
  if (screen.mode == VideoMode::Mode13h) {
    std::uint8_t palette[kDacBytes];
    for (std::size_t i = 0; i < kDacBytes; ++i) palette[i] = ScaleDacComponent(screen.dac[i]);
    EXPECT_TRUE(EncodeIndexedPng(320, 200, screen.video.data(), palette, 256, png));
  } else {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(screen.text, pixels.data());
    EXPECT_TRUE(EncodeIndexedPng(kTextPixelWidth, kTextPixelHeight, pixels.data(), TextColours().data(), 16, png));
  }
  return png;
}

std::string Bytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names that came in the events, in order.
std::vector<std::string> NamesIn(const std::vector<testing::FileEvents::Event>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    if (!event.name.empty()) names.push_back(event.name);
  }
  return names;
}

// Screens one after another as a show makes them: a held picture, a fade (the DAC alone
// changes), new pictures, and text screens held and changed; several threads encode them.
TEST(FrameWriter, EveryFileIsItsRefreshEncodedAloneAndNamesAppearInOrder) {
  const ScratchDir scratch("retrace-frames");
  const fs::path frames = scratch.path() / "frames";
  Pc pc;
  pc.Attach(nullptr);
  const std::uint8_t dark[3] = {1, 2, 3};
  const std::vector<std::function<void()>> steps = {
      [&] { pc.PrintDollarText("first text$"); },
      [] {},
      [&] { pc.PrintDollarText(" and more$"); },
      [&] { pc.SetMode(VideoMode::Mode13h); },
      [&] { std::memset(pc.VideoMemoryForWrite() + 3200, 7, 9000); },
      [] {},
      [] {},
      [&] { pc.WriteDac(7, dark, 1); },
      [&] { pc.WriteDac(0, dark, 1); },
      [] {},
      [&] { pc.VideoMemoryForWrite()[63999] = 7; },
      [&] { for (std::size_t i = 0; i < kFrameBytes; i += 3) pc.VideoMemoryForWrite()[i] = static_cast<std::uint8_t>(i); },
      [&] { pc.SetMode(VideoMode::Text3); },
      [] {},
  };
  std::vector<ScreenState> shown;
  {
    FrameWriter writer(3);
    ASSERT_TRUE(writer.Open(frames.string())) << writer.failure();
    testing::FileEvents watch;
    ASSERT_GE(watch.Watch(frames, IN_MOVED_TO), 0);
    // Refreshes numbered from 40, as with --from 40.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i]();
      shown.emplace_back().CopyFrom(pc);
      writer.Add(static_cast<std::uint32_t>(40 + i), pc);
    }
    writer.Finish();
    EXPECT_FALSE(writer.failed()) << writer.failure();
    std::vector<std::string> expected_names;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%06zu.png", 40 + i);
      expected_names.push_back(name);
    }
    EXPECT_EQ(NamesIn(watch.Next()), expected_names);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(frames)) ++files;
  EXPECT_EQ(files, steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.png", 40 + i);
    EXPECT_EQ(ReadWholeFile(frames / name), Bytes(Expected(shown[i]))) << name;
  }
}

// A stretch of the show full of held pictures and fades (the flower's text), as retrace-record
// writes it with as many threads as it likes: every frame is what encoding it alone gives.
TEST(FrameWriter, TheShowsFramesAreByteForByteTheirOwnEncodings) {
  const ScratchDir scratch("retrace-frames");
  const fs::path frames = scratch.path() / "frames";
  ASSERT_EQ(testing::RunRecorder("--date 1999-06-01 --frames " + frames.string() + " --from 800 --to 999 --max-refreshes 1000"),
            0);
  std::set<std::uint32_t> refreshes;
  for (std::uint32_t r = 800; r <= 999; ++r) refreshes.insert(r);
  testing::RunOptions options;
  options.capture = refreshes;
  options.max_refreshes = 1000;
  const auto screens = testing::RunShowHeadless(options).captures;
  ASSERT_EQ(screens.size(), refreshes.size());
  int held = 0;
  for (const auto& [refresh, screen] : screens) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.png", refresh);
    EXPECT_EQ(ReadWholeFile(frames / name), Bytes(Expected(screen))) << name;
    held += refresh > 800 && screen.SameAs(screens.at(refresh - 1)) ? 1 : 0;
  }
  EXPECT_GT(held, 50);  // the stretch is what it is meant to be
}

TEST(ReplacePngPalette, GivesWhatEncodingWithThatPaletteGives) {
  for (const int colours : {256, 16}) {
    std::vector<std::uint8_t> pixels(64 * 48);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 64) % colours);
    std::vector<std::uint8_t> first(3 * colours), second(3 * colours);
    for (std::size_t i = 0; i < first.size(); ++i) {
      first[i] = static_cast<std::uint8_t>(i);
      second[i] = static_cast<std::uint8_t>(255 - i * 3);
    }
    std::vector<std::uint8_t> repainted, direct;
    ASSERT_TRUE(EncodeIndexedPng(64, 48, pixels.data(), first.data(), colours, repainted));
    ASSERT_TRUE(EncodeIndexedPng(64, 48, pixels.data(), second.data(), colours, direct));
    ASSERT_TRUE(ReplacePngPalette(repainted, second.data(), colours));
    EXPECT_EQ(repainted, direct) << colours << " colours";
    // A palette of another size is not this picture's: it is left as it is.
    const std::vector<std::uint8_t> kept = repainted;
    EXPECT_FALSE(ReplacePngPalette(repainted, second.data(), colours / 2));
    EXPECT_EQ(repainted, kept);
  }
}

}  // namespace
}  // namespace retrace
