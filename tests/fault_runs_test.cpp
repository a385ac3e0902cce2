// SPDX-License-Identifier: GPL-2.0-or-later
// Fault runs: keyboard streams no keyboard sends, an hour of the hidden part, and a whole show with
// every kind of key (in the sanitizer build these run under AddressSanitizer and
// UndefinedBehaviorSanitizer, which end the program at the first fault they see).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "control/program.h"
#include "platform/pc.h"
#include "scenes/hidden_part_scene.h"
#include "support/files.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using hidden_part::HiddenPart;

constexpr std::uint8_t kEscape = 0x01;
constexpr std::uint8_t kExtendedPrefix = 0xE0;

// Writes a keys file with, for each refresh, the bytes `stream` gives it.
void WriteKeys(const fs::path& path, std::uint32_t refreshes,
               const std::function<std::vector<std::uint8_t>(std::uint32_t)>& stream) {
  std::ofstream out(path);
  char hex[4];
  for (std::uint32_t refresh = 1; refresh <= refreshes; ++refresh) {
    const auto bytes = stream(refresh);
    if (bytes.empty()) continue;
    out << refresh;
    for (const std::uint8_t b : bytes) {
      std::snprintf(hex, sizeof hex, " %02x", b);
      out << hex;
    }
    out << '\n';
  }
}

struct HostileStream {
  const char* name;
  // Bytes for one refresh, from a generator seeded the same way for every run.
  std::function<std::vector<std::uint8_t>(std::uint32_t, std::mt19937&)> bytes;
};

void PrintTo(const HostileStream& stream, std::ostream* out) { *out << stream.name; }

std::uint8_t AnyByteBut(std::mt19937& random, std::uint8_t excluded) {
  std::uint8_t b = 0;
  do {
    b = static_cast<std::uint8_t>(random());
  } while (b == excluded);
  return b;
}

const HostileStream kHostileStreams[] = {
    // Anything at all, a few bytes a refresh: ESC comes soon and ends the show.
    {"RandomBytes",
     [](std::uint32_t, std::mt19937& random) {
       std::vector<std::uint8_t> out(random() % 4);
       for (auto& b : out) b = static_cast<std::uint8_t>(random());
       return out;
     }},
    // Without ESC the show runs on, skipped by stray F12 codes, the hidden part perhaps unlocked.
    {"RandomBytesWithoutEscape",
     [](std::uint32_t, std::mt19937& random) {
       std::vector<std::uint8_t> out(random() % 4);
       for (auto& b : out) b = AnyByteBut(random, kEscape);
       return out;
     }},
    // Extended-key prefixes before everything, and runs of prefixes alone.
    {"ExtendedPrefixes",
     [](std::uint32_t, std::mt19937& random) {
       std::vector<std::uint8_t> out;
       for (auto n = random() % 3; n > 0; --n) {
         out.push_back(kExtendedPrefix);
         out.push_back(random() % 5 == 0 ? kExtendedPrefix : AnyByteBut(random, kEscape));
       }
       return out;
     }},
    // Hundreds of codes in one refresh, for a second at a time.
    {"Floods",
     [](std::uint32_t refresh, std::mt19937& random) {
       std::vector<std::uint8_t> out;
       if (refresh % 500 < 70) {
         out.resize(300 + random() % 500);
         for (auto& b : out) b = AnyByteBut(random, kEscape);
       }
       return out;
     }},
};

class HostileKeyboard : public ::testing::TestWithParam<HostileStream> {};

TEST_P(HostileKeyboard, NeverCrashesTheRecorderAndRecordsTheSameTwice) {
  const ScratchDir scratch("retrace-fault-keys");
  std::mt19937 random(20240601);
  WriteKeys(scratch.path() / "keys.txt", 6000, [&](std::uint32_t refresh) { return GetParam().bytes(refresh, random); });
  std::vector<std::vector<std::string>> logs[2];
  for (int run = 0; run < 2; ++run) {
    const fs::path log = scratch.path() / ("log" + std::to_string(run) + ".tsv");
    std::string errors;
    ASSERT_EQ(testing::RunRecorder("--date 1999-06-01 --max-refreshes 12000 --keys " +
                                       (scratch.path() / "keys.txt").string() + " --log " + log.string(),
                                   &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    logs[run] = testing::ReadTabSeparated(log);
  }
  EXPECT_EQ(logs[0], logs[1]);
  // However it ended, it went through the way out, back to the text screen.
  ASSERT_GT(logs[0].size(), 2u);
  EXPECT_EQ(logs[0].back().at(1), "text");
}

INSTANTIATE_TEST_SUITE_P(FaultRuns, HostileKeyboard, ::testing::ValuesIn(kHostileStreams),
                         [](const auto& test) { return std::string(test.param.name); });

// The hidden part for an hour of virtual time: pages change every 500 frames from frame 410, in their
// cycle, and the program's memory stays as it was after ten minutes.
class HiddenHour final : public Backend {
 public:
  static constexpr std::uint64_t kTenMinutes = 70 * 600;
  static constexpr std::uint64_t kHour = 70 * 3600;

  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override {
    if (next == 10) {
      // Typed during the opening: the sequence, each key pressed and released.
      const std::vector<std::uint8_t> typed = testing::HiddenSequenceKeys(next, 0).at(next);
      keys.insert(keys.end(), typed.begin(), typed.end());
    }
    // The refresh that ends, if it began in the hidden part.
    if (std::string_view(pc.scene_at_refresh_begin()) != "HiddenPartScene") return next;
    if (pc.presented()) ++frames_;
    if (HiddenPart.HiddenTextOffset != offset_) {
      offset_ = HiddenPart.HiddenTextOffset;
      if (changes_ < kMaxChanges) change_[changes_++] = {frames_, offset_};
    }
    if (frames_ == kTenMinutes && resident_at_ten_minutes_ == 0) resident_at_ten_minutes_ = ResidentPages();
    if (frames_ == kHour) {
      resident_at_hour_ = ResidentPages();
      throw QuitRequested{};
    }
    return next;
  }
  void Finish(const Pc&) override {}
  CalendarDate Today() override { return {1999, 6, 1}; }
  AudioRoute audio_route() const override { return AudioRoute::None; }

  struct Change {
    std::uint64_t frame;
    std::uint16_t offset;
  };
  static constexpr std::size_t kMaxChanges = 1024;
  std::uint64_t frames_ = 0;
  std::uint16_t offset_ = 462;
  Change change_[kMaxChanges]{};
  std::size_t changes_ = 0;
  long resident_at_ten_minutes_ = 0;
  long resident_at_hour_ = 0;

 private:
  static long ResidentPages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
  }
};

TEST(FaultRuns, HiddenPartForAnHourKeepsItsPageCycleAndItsMemory) {
  static HiddenHour backend;  // large, and the same wherever the test runs
  EXPECT_EQ(RunProgram(backend).exit_code, 0);
  ASSERT_EQ(backend.frames_, HiddenHour::kHour);
  // Pages after frames 410, 910, ...: (252,000 - 410) / 500 + 1 of them.
  ASSERT_EQ(backend.changes_, (HiddenHour::kHour - 410) / 500 + 1);
  for (std::size_t i = 0; i < backend.changes_; ++i) {
    EXPECT_EQ(backend.change_[i].frame, 410 + 500 * i) << "page " << i;
    // Twelve pages from 616 on; once the last (2310) is laid out the offset goes back to 462, so
    // that the next page is 616 again.
    const std::size_t page = 616 + 154 * (i % 12);
    EXPECT_EQ(backend.change_[i].offset, page == 2310 ? 462 : page) << "page " << i;
  }
  EXPECT_GT(backend.resident_at_ten_minutes_, 0);
  // Nothing grows: a few pages of slack for the C library's own bookkeeping.
  EXPECT_LE(backend.resident_at_hour_ - backend.resident_at_ten_minutes_, 8);
}

// The whole show with every kind of key a viewer uses: the counter keys that switch the raster-time
// display on and off, F12 held through a scene, the hidden sequence, two pages of the hidden part,
// and ESC to end it.
TEST(FaultRuns, ScriptedShowWithEveryKindOfKeyRunsCleanly) {
  const ScratchDir scratch("retrace-fault-script");
  std::ostringstream keys;
  for (int i = 0; i < 7; ++i) keys << 20 + 2 * i << " 02 82\n";  // "1" seven times: raster display on
  keys << "400 58\n";                                            // F12 held ...
  for (int r = 405; r < 430; r += 5) keys << r << " 58\n";       // ... repeating ...
  keys << "430 d8\n";                                            // ... and let go
  keys << "800 03 83\n";                                         // "2": raster display off
  keys << testing::KeysFileText(testing::HiddenSequenceKeys(1500, 0));
  keys << "4000 01 81\n";
  std::ofstream(scratch.path() / "keys.txt") << keys.str();
  const fs::path log = scratch.path() / "log.tsv";
  std::string errors;
  ASSERT_EQ(testing::RunRecorder("--date 1999-06-01 --max-refreshes 20000 --keys " +
                                     (scratch.path() / "keys.txt").string() + " --log " + log.string(),
                                 &errors),
            0)
      << errors;
  EXPECT_EQ(errors, "");
  const auto rows = testing::ReadTabSeparated(log);
  std::size_t hidden = 0;
  for (const auto& row : rows) hidden += row.at(2) == "HiddenPartScene" ? 1 : 0;
  EXPECT_GT(hidden, 1000u);
  // ESC ended it, not the recording limit.
  EXPECT_LT(rows.size(), 4100u);
  EXPECT_EQ(rows.back().at(1), "text");
}

}  // namespace
}  // namespace retrace
