// SPDX-License-Identifier: GPL-2.0-or-later
// The log's CRC kept up to date from what changed: always the CRC of the whole screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "control/program.h"
#include "platform/headless/crc32_register.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/screen_crc.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

struct Change {
  const char* what;
  std::function<void(Pc&)> apply;
};

void WriteVideo(Pc& pc, std::size_t at, std::size_t count, std::uint8_t value) {
  std::memset(pc.VideoMemoryForWrite() + at, value, count);
}

// The folded register against zlib's tables, at every length around the folding's steps and at
// every alignment, from any register.
TEST(Crc32Register, IsZlibsCrc32AtEveryLengthAndAlignment) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> bytes(70000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  std::vector<std::size_t> lengths = {kFrameBytes, kFrameBytes + kDacBytes, kTextBytes, 65536, 69999};
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    for (const std::size_t offset : {0, 1, 7, 15}) {
      const std::uint8_t* at = bytes.data() + offset;
      for (const std::uint32_t crc : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        const auto zlib = static_cast<std::uint32_t>(crc32_z(crc, at, n));
        ASSERT_EQ(~Crc32Register(~crc, at, n), zlib) << n << " bytes from " << offset << ", going on from " << crc;
      }
    }
  }
}

// Each change is made in turn to one machine, and after each the tracker must give the CRC of
// the whole screen: unchanged screens, changes at either end of video memory, of the DAC alone,
// of both at once, scattered noise, and switches between the modes.
TEST(ScreenCrcTracker, GivesTheWholeScreensCrcAfterEveryKindOfChange) {
  std::mt19937 rng(7);
  const std::uint8_t grey[3] = {20, 30, 40};
  const std::uint8_t blue[6] = {0, 0, 63, 1, 2, 3};
  const std::vector<Change> changes = {
      {"nothing, in text mode", [](Pc&) {}},
      {"text printed", [](Pc& pc) { pc.PrintDollarText("A$"); }},
      {"more text, scrolling", [](Pc& pc) { for (int i = 0; i < 30; ++i) pc.PrintDollarText("line\r\n$"); }},
      {"into 13h", [](Pc& pc) { pc.SetMode(VideoMode::Mode13h); }},
      {"nothing, in 13h", [](Pc&) {}},
      {"the first byte", [](Pc& pc) { WriteVideo(pc, 0, 1, 9); }},
      {"the last byte of video memory", [](Pc& pc) { WriteVideo(pc, kFrameBytes - 1, 1, 200); }},
      {"a band in the middle", [](Pc& pc) { WriteVideo(pc, 20000, 3333, 77); }},
      {"one DAC entry", [&](Pc& pc) { pc.WriteDac(5, grey, 1); }},
      {"the last DAC entries", [&](Pc& pc) { pc.WriteDac(254, blue, 2); }},
      {"video and DAC at once", [&](Pc& pc) { WriteVideo(pc, 12345, 2, 1); pc.WriteDac(0, grey, 1); }},
      {"the same bytes written again", [](Pc& pc) { WriteVideo(pc, 20000, 3333, 77); }},
      {"scattered noise",
       [&](Pc& pc) {
         std::uint8_t* video = pc.VideoMemoryForWrite();
         for (int i = 0; i < 500; ++i) video[rng() % kFrameBytes] = static_cast<std::uint8_t>(rng());
       }},
      {"everything",
       [&](Pc& pc) {
         std::uint8_t* video = pc.VideoMemoryForWrite();
         for (std::size_t i = 0; i < kFrameBytes; ++i) video[i] = static_cast<std::uint8_t>(rng());
       }},
      {"back to text", [](Pc& pc) { pc.SetMode(VideoMode::Text3); }},
      {"into 13h again, as it was set", [](Pc& pc) { pc.SetMode(VideoMode::Mode13h); }},
  };
  Pc pc;
  pc.Attach(nullptr);
  ScreenCrcTracker tracker;
  EXPECT_EQ(tracker.Crc(pc), ScreenCrc(pc)) << "the first screen";
  for (const Change& change : changes) {
    change.apply(pc);
    EXPECT_EQ(tracker.Crc(pc), ScreenCrc(pc)) << change.what;
  }
}

// The whole show, refresh by refresh, as the log sees it.
TEST(ScreenCrcTracker, AgreesWithTheWholeScreensCrcThroughTheShow) {
  class Checking final : public Backend {
   public:
    std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>&) override {
      Check(pc);
      return next;
    }
    void Finish(const Pc& pc) override { Check(pc); }
    CalendarDate Today() override { return testing::kQuietDate; }
    AudioRoute audio_route() const override { return AudioRoute::None; }
    int checked = 0;
    int wrong = 0;

   private:
    void Check(const Pc& pc) {
      ++checked;
      if (tracker_.Crc(pc) != ScreenCrc(pc)) ++wrong;
    }
    ScreenCrcTracker tracker_;
  };
  Checking backend;
  RunProgram(backend);
  EXPECT_GT(backend.checked, 3000);
  EXPECT_EQ(backend.wrong, 0);
}

}  // namespace
}  // namespace retrace
