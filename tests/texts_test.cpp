// SPDX-License-Identifier: GPL-2.0-or-later
// The text block as built in, its unscrambling, and the date greetings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "control/show_state.h"
#include "control/texts.h"
#include "support/files.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

// The plain greeting as the text screen should show it: its lines, split at CR LF.
std::vector<std::string> GreetingLines(int greeting) {
  // Starts with one empty line, so back() here and front() in the callers are valid even if the
  // end mark comes first. A CR LF right before the end mark leaves an empty last line.
  std::vector<std::string> lines(1);
  // The block must already be unscrambled and the greeting closed by kGreetingEnd, since that mark
  // is what ends the loop.
  for (int at = kGreetingOffsets[greeting]; TextBlock[at] != kGreetingEnd; ++at) {
    const char c = static_cast<char>(TextBlock[at]);
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Text memory holds two bytes per cell with the character first: row 0, column 5 is read from byte
// 10. The attribute byte is skipped, so row checks built on this say nothing about colour.
std::string ScreenRow(const std::array<std::uint8_t, kTextBytes>& text, int row) {
  std::string out;
  for (int column = 0; column < kTextColumns; ++column) {
    out += static_cast<char>(text[static_cast<std::size_t>(row * kTextColumns + column) * 2]);
  }
  return out;
}

TEST(TextBlock, UnscramblesTheWholeBuiltInBlockAndLeavesTheEndMark) {
  ASSERT_EQ(assets::TextBlockStoredSize, static_cast<std::size_t>(kTextBlockBytes));
  ResetShowState();
  UnscrambleTexts();
  for (int i = 0; i < kTextBlockEndOffset; ++i) {
    // Scrambling the plain byte again must give the stored one, so the test needs no plain copy of
    // the texts. If a stored byte equal to the end mark stopped the pass early, the bytes after it
    // would be compared while still scrambled.
    ASSERT_EQ(ScrambleTextByte(TextBlock[i]), assets::TextBlockStored[i]) << "byte " << i;
  }
  EXPECT_EQ(TextBlock[kTextBlockEndOffset], kTextBlockEnd);
  EXPECT_EQ(assets::TextBlockStored[kTextBlockEndOffset], kTextBlockEnd);
}

TEST(TextBlock, HoldsEveryTextInsideItsRoom) {
  ResetShowState();
  UnscrambleTexts();
  for (int slot = 0; slot < kTextSlotCount; ++slot) {
    const auto begin = TextBlock.begin() + TextSlotOffset(slot);
    // The last slot has a size of its own. Searching inside this room alone keeps the end mark of
    // the next slot from hiding a missing one.
    const int room = slot + 1 < kTextSlotCount ? kTextSlotBytes : kLastTextSlotBytes;
    const auto end = std::find(begin, begin + room, kTextEnd);
    ASSERT_NE(end, begin + room) << "slot " << slot << " has no end inside its slot";
    // At least two bytes must stand before the end mark, so a text of a single character counts as
    // empty too.
    EXPECT_GT(end - begin, 1) << "slot " << slot << " is empty";
  }
  for (int greeting = 0; greeting < kGreetingCount; ++greeting) {
    const auto begin = TextBlock.begin() + kGreetingOffsets[greeting];
    const auto end = std::find(begin, begin + GreetingRoom(greeting), kGreetingEnd);
    ASSERT_NE(end, begin + GreetingRoom(greeting)) << "greeting " << greeting + 1;
    // 0x20 to 0x7E is printable ASCII. CR and LF are allowed as well because they break the
    // greeting into lines.
    EXPECT_TRUE(std::all_of(begin, end, [](std::uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n'; }))
        << "greeting " << greeting + 1;
  }
}

// A greeting is up for 1.7 s before the show: it must read at one glance.
TEST(TextBlock, EveryGreetingReadsAtAGlance) {
  // The limit is on non-space characters summed over all lines: two lines of 20 letters just pass,
  // and one more letter fails.
  constexpr int kMostCells = 40;
  ResetShowState();
  UnscrambleTexts();
  for (int greeting = 0; greeting < kGreetingCount; ++greeting) {
    int cells = 0;
    for (const std::string& line : GreetingLines(greeting)) {
      cells += static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return c != ' '; }));
    }
    EXPECT_GT(cells, 0) << "greeting " << greeting + 1;
    EXPECT_LE(cells, kMostCells) << "greeting " << greeting + 1;
  }
  ResetShowState();
}

TEST(UnscrambleTexts, ProcessesTheFirstByteAndStopsBeforeTheStoredEndMark) {
  struct Case {
    std::vector<std::uint8_t> stored;  // the start of the block; the rest is left as the build made it
    int transformed;                   // how many leading bytes change
  };
  const Case cases[] = {
      {{0x5E, 0x5E, 0x11}, 1},  // a first byte equal to the end mark is processed all the same
      {{0x40, 0x5E}, 1},
      {{0x40, 0x41, 0x42, 0x5E}, 3},
  };
  for (const Case& c : cases) {
    ResetShowState();
    std::copy(c.stored.begin(), c.stored.end(), TextBlock.begin());
    // Taken after the case's bytes are planted and before the pass, so both checks below compare
    // against exactly what UnscrambleTexts was given.
    const auto before = TextBlock;
    UnscrambleTexts();
    for (int i = 0; i < c.transformed; ++i) EXPECT_EQ(TextBlock[i], UnscrambleTextByte(before[i])) << i;
    // The comparison runs to the end of the block. In the first case it starts at index 1, where
    // the second 0x5E stops the pass and must itself stay unchanged.
    EXPECT_TRUE(std::equal(TextBlock.begin() + c.transformed, TextBlock.end(), before.begin() + c.transformed))
        << "bytes from the end mark on must stay as stored";
  }
  ResetShowState();
}

// The cases sit on the edges of the windows: 18 and 19 December, 10 and 11 January, 16 and 17
// July. From 2000 on, a date outside them gets greeting 3 where 1999 gets none. 2003-12-25 also
// lies after 2000 but must give 0, which shows that the seasonal window is tried first.
TEST(ShowDateGreeting, ShowsTheGreetingOfTheFirstWindowThatHolds) {
  struct Case {
    CalendarDate date;
    int greeting;  // 0..3, or -1 for none
  };
  const Case cases[] = {
      {{1999, 12, 18}, -1}, {{2000, 12, 18}, 3}, {{1999, 12, 19}, 0}, {{1999, 12, 31}, 0},
      {{2003, 12, 25}, 0},  {{1999, 1, 1}, 1},   {{2001, 1, 10}, 1},  {{1999, 1, 11}, -1},
      {{2010, 1, 11}, 3},   {{1999, 7, 1}, 2},   {{2004, 7, 16}, 2},  {{1999, 7, 17}, -1},
      {{2000, 7, 17}, 3},   {{1999, 6, 1}, -1},  {{2037, 3, 15}, 3},
  };
  for (const Case& c : cases) {
    testing::RunOptions options;
    options.date = c.date;
    // The first and the last whole refresh of the greeting, enough to show that the text is there
    // at once and still there at the end.
    options.capture = {0, 119};
    const auto run = testing::RunRoutineHeadless(ShowDateGreeting, options);
    const std::string when = std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                             std::to_string(c.date.day);
    if (c.greeting < 0) {
      // Returned at once, the screen as it was.
      ASSERT_EQ(run.records.size(), 1u) << when;
      EXPECT_EQ(run.records[0].mode, VideoMode::Mode13h) << when;
      continue;
    }
    // 120 whole refreshes of text mode: the greeting's refresh 0 to 119, then the one in progress.
    ASSERT_EQ(run.records.size(), 121u) << when;
    EXPECT_TRUE(std::all_of(run.records.begin(), run.records.end(),
                            [](const RefreshRecord& r) { return r.mode == VideoMode::Text3; }))
        << when;
    // Reads the shared TextBlock as the run left it, so this has to come after RunRoutineHeadless.
    const std::vector<std::string> lines = GreetingLines(c.greeting);
    for (std::uint32_t refresh : {0u, 119u}) {
      const auto& text = run.captures.at(refresh).text;
      for (int row = 0; row < kTextRows; ++row) {
        // Rows below the greeting's last line are expected as all spaces, so leftovers of an
        // earlier screen would fail too.
        std::string expected = row < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row)] : "";
        expected.resize(kTextColumns, ' ');
        EXPECT_EQ(ScreenRow(text, row), expected) << when << ", row " << row;
      }
    }
  }
}

TEST(ShowDateGreeting, ShowsSomeGreetingOnEveryDateFromTheYear2000) {
  // February has 29 days because the year tested is 2000, a leap year.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kDays[month - 1]; ++day) {
      testing::RunOptions options;
      options.date = {2000, month, day};
      const auto run = testing::RunRoutineHeadless(ShowDateGreeting, options);
      // A greeting gives 121 records and no greeting gives 1, so the count alone tells whether one
      // was shown. Which one it was is left to the test above.
      ASSERT_EQ(run.records.size(), 121u) << month << "/" << day;
    }
  }
}

TEST(ShowDateGreeting, StartUpShowsThePlainGreetingThenTheGraphicsMode) {
  testing::RunOptions options;
  options.date = {2002, 12, 24};
  // Cuts the show off ten refreshes after the greeting's 120, which is enough to see the change of
  // mode.
  options.max_refreshes = 130;
  options.capture = {50};
  const auto run = testing::RunShowHeadless(options);
  ASSERT_EQ(run.records.size(), 130u);
  EXPECT_EQ(run.records[119].mode, VideoMode::Text3);
  EXPECT_EQ(run.records[120].mode, VideoMode::Mode13h);
  std::string expected = GreetingLines(0).front();
  expected.resize(kTextColumns, ' ');
  EXPECT_EQ(ScreenRow(run.captures.at(50).text, 0), expected);
}

// retrace-record with a greeting date: the log shows the greeting for 120 refreshes before the
// graphics mode, and keys typed meanwhile go nowhere.
TEST(ShowDateGreeting, RecorderLogShowsTheGreetingForOneHundredTwentyRefreshes) {
  const testing::ScratchDir scratch("retrace-greeting-test");
  const fs::path keys = scratch.path() / "keys.txt";
  // The line gives refresh 30, then the scan codes 01 and 81, ESC pressed and released. The stream
  // is a temporary, so the file is flushed and closed at the end of this statement, before the
  // recorder opens it.
  std::ofstream(keys) << "# ESC while the greeting is up\n30 01 81\n";
  const fs::path log = scratch.path() / "log.tsv";
  EXPECT_EQ(testing::RunRecorder("--date 2002-12-24 --keys " + keys.string() + " --max-refreshes 300 --log " +
                                 log.string()),
            0);
  std::vector<std::vector<std::string>> rows = testing::ReadTabSeparated(log);
  ASSERT_FALSE(rows.empty());
  rows.erase(rows.begin());  // header
  ASSERT_EQ(rows.size(), 300u);
  // Counts text rows from the top and stops at the first other one, so a text row later in the log
  // would not add to it.
  int text_refreshes = 0;
  while (text_refreshes < 300 && rows[static_cast<std::size_t>(text_refreshes)][1] == "text") ++text_refreshes;
  EXPECT_EQ(text_refreshes, 120);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(rows[static_cast<std::size_t>(i)][2], "startup");
    // Column 4 must repeat its first value on each of the 120 rows, so a single changed refresh
    // fails.
    EXPECT_EQ(rows[static_cast<std::size_t>(i)][4], rows[0][4]) << "the greeting screen stays as it is";
  }
  // The ESC typed during the greeting did not reach the show: it plays past its opening scene.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) {
    return r[2] != "startup" && r[2] != "DotWipeScene" && r[2] != "shutdown";
  }));
}

}  // namespace
}  // namespace retrace
