// SPDX-License-Identifier: GPL-2.0-or-later
// tools/textblock as a text author meets it: what it makes of a source, and how it refuses one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "control/text_block_layout.h"
#include "scenes/text_writer.h"
#include "support/files.h"
#include "support/process.h"
#include "tools/textblock/sway_reach.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

struct Section {
  std::string header;
  std::vector<std::string> lines;
};

// A source the tool accepts: every slot and greeting, short.
std::vector<Section> ValidSource() {
  std::vector<Section> source;
  for (int k = 0; k < kTextSlotCount; ++k) {
    source.push_back({k == 0 ? "[slot 0, at most 80 letters]" : "[slot " + std::to_string(k) + "]",
                      {"|               |", "| page " + std::to_string(k) + "|"}});
  }
  for (int g = 1; g <= kGreetingCount; ++g) source.push_back({"[greeting " + std::to_string(g) + "]", {"Hello"}});
  return source;
}

Section& Find(std::vector<Section>& source, const std::string& header) {
  for (Section& s : source) {
    if (s.header == header) return s;
  }
  ADD_FAILURE() << "no section " << header;
  return source.front();
}

struct ToolRun {
  int exit_code = -1;
  std::string errors;
  bool wrote_output = false;
  std::vector<std::uint8_t> output;
};

const std::string kSpriteSheet = std::string(RETRACE_SOURCE_DIR) + "/assets/sprite_sheet.png";

ToolRun RunTool(const std::vector<Section>& source) {
  const testing::ScratchDir dir("retrace-textblock-test");
  {
    std::ofstream out(dir.path() / "texts.txt");
    out << "# made by the test\n";
    for (const Section& s : source) {
      out << s.header << "\n";
      for (const std::string& line : s.lines) out << line << "\n";
      out << "\n";
    }
  }
  const fs::path output = dir.path() / "block.bin";
  ToolRun run;
  run.exit_code = testing::RunProcess(
      {RETRACE_TEXTBLOCK_TOOL, (dir.path() / "texts.txt").string(), kSpriteSheet, output.string()},
      {.errors = dir.path() / "errors.txt"});
  run.errors = testing::ReadWholeFile(dir.path() / "errors.txt");
  run.wrote_output = fs::exists(output) || fs::exists(output.string() + ".partial");
  if (fs::exists(output)) {
    const std::string bytes = testing::ReadWholeFile(output);
    run.output.assign(bytes.begin(), bytes.end());
  }
  return run;
}

// Where the text writer puts each letter of a scene text: the pen as a byte offset of the screen.
std::vector<std::pair<char, int>> Letters(const std::vector<std::uint8_t>& plain, int offset) {
  std::vector<std::pair<char, int>> letters;
  int pen = 0;
  for (int at = offset; plain[static_cast<std::size_t>(at)] != kTextEnd; ++at) {
    const char c = static_cast<char>(plain[static_cast<std::size_t>(at)]);
    if (c == ',') {
      pen += 6400;
    } else {
      if (c != ' ') letters.emplace_back(c, pen);
      pen += 20;
    }
  }
  return letters;
}

TEST(TextBlockTool, LaysOutPagesAndGreetingsAtTheirOffsetsAndScramblesThem) {
  auto source = ValidSource();
  // A page that never sways may use the first cell of a row.
  Find(source, "[slot 3]").header = "[slot 3, not swayed]";
  Find(source, "[slot 3, not swayed]").lines = {"|               |", "|ab c           |", "|  de           |"};
  Find(source, "[greeting 2]").lines = {"Hi", "there", "", ""};
  const ToolRun run = RunTool(source);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  ASSERT_EQ(run.output.size(), static_cast<std::size_t>(kTextBlockBytes));
  EXPECT_EQ(run.output.back(), kTextBlockEnd);
  std::vector<std::uint8_t> plain(run.output.size());
  for (std::size_t i = 0; i + 1 < plain.size(); ++i) {
    plain[i] = UnscrambleTextByte(run.output[i]);
    if (i > 0) {
      ASSERT_NE(run.output[i], kTextBlockEnd) << "stored end mark at " << i;
    }
  }
  // Row 1 starts one line step down; going back left to row 2 passes the right edge, one pixel row lower.
  const std::vector<std::pair<char, int>> expected = {
      {'a', 6400}, {'b', 6420}, {'c', 6460}, {'d', 12800 + 320 + 40}, {'e', 12800 + 320 + 60}};
  EXPECT_EQ(Letters(plain, TextSlotOffset(3)), expected);
  EXPECT_EQ(Letters(plain, TextSlotOffset(15)),
            (std::vector<std::pair<char, int>>{{'p', 6420}, {'a', 6440}, {'g', 6460}, {'e', 6480}, {'1', 6520}, {'5', 6540}}));
  const std::string greeting(plain.begin() + kGreetingOffsets[1], plain.begin() + kGreetingOffsets[1] + 11);
  EXPECT_EQ(greeting, "Hi\r\nthere$ ");
}

TEST(TextBlockTool, RefusesWhatCannotBeShownAndSaysWhy) {
  struct Case {
    std::string what;
    void (*change)(std::vector<Section>&);
    std::string message;
  };
  const Case cases[] = {
      {"greeting longer than its room",
       [](auto& s) { Find(s, "[greeting 1]").lines = {"Happy winter holidays!"}; }, "needs 23 bytes"},
      {"greeting that would store the end mark", [](auto& s) { Find(s, "[greeting 4]").lines = {"a ~ b"}; },
       "cannot be stored"},
      {"dollar inside a greeting", [](auto& s) { Find(s, "[greeting 3]").lines = {"pay $5"}; }, "'$'"},
      {"greeting line of 80 columns", [](auto& s) { Find(s, "[greeting 4]").lines = {std::string(80, 'x')}; },
       "at most 79"},
      {"upper case on a page", [](auto& s) { Find(s, "[slot 2]").lines = {"|Hello|"}; }, "not in the big font"},
      {"comma on a page", [](auto& s) { Find(s, "[slot 2]").lines = {"|yes, no|"}; }, "not in the big font"},
      {"line of 16 cells", [](auto& s) { Find(s, "[slot 5]").lines = {"|abcdefghijklmnop|"}; }, "at most 15 cells"},
      {"line without its bars", [](auto& s) { Find(s, "[slot 5]").lines = {"hello"}; }, "between two bars"},
      {"page below the bottom",
       [](auto& s) { Find(s, "[slot 9]").lines = std::vector<std::string>(11, "| ab            |"); }, "bottom"},
      {"typed page with letters that never appear",
       [](auto& s) {
         Find(s, "[slot 0, at most 80 letters]").header = "[slot 0, at most 3 letters]";
         Find(s, "[slot 0, at most 3 letters]").lines = {"| abcd|"};
       },
       "only the first 3"},
      {"missing slot", [](auto& s) { Find(s, "[slot 7]").header = "# no slot 7"; }, "slot 7 is missing"},
      {"slot given twice", [](auto& s) { Find(s, "[slot 7]").header = "[slot 8]"; }, "slot 8 is given twice"},
      {"unknown section", [](auto& s) { Find(s, "[slot 7]").header = "[page 7]"; }, "expected [slot N]"},
  };
  for (const Case& c : cases) {
    auto source = ValidSource();
    c.change(source);
    const ToolRun run = RunTool(source);
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ": " << run.errors;
    EXPECT_NE(run.errors.find("texts.txt:"), std::string::npos) << c.what << ": the message names the source";
    EXPECT_FALSE(run.wrote_output) << c.what;
  }
}

// The tool's reach of the sway is where the text writer really takes a letter: laid out at any point
// of the lap and swayed on for any number of steps, a letter ends up at exactly the moves the tool
// checks, which drift up to 13 pixels and 2 rows either way.
TEST(TextBlockTool, SwayReachIsWhereTheTextWriterTakesALetter) {
  constexpr int kRow = 100, kColumn = 160;  // far from every edge, so no move wraps
  std::set<textblock::Move> moved;
  for (std::uint16_t start = 0; start < SwaySteps.size(); ++start) {
    ResetTextWriterState();
    TextWriter.SwayIndex = start;
    TextWriter.LetterCount = 1;
    TextWriter.LetterPositions[0] = kRow * 320 + kColumn;
    for (std::size_t step = 0; step <= SwaySteps.size(); ++step) {
      const int at = TextWriter.LetterPositions[0];
      moved.insert({at / 320 - kRow, at % 320 - kColumn});
      SwayText();
    }
  }
  ResetTextWriterState();
  const std::set<textblock::Move> reach = textblock::SwayReach();
  EXPECT_EQ(reach, moved);
  const auto [left, right] = std::minmax_element(reach.begin(), reach.end(), [](const auto& a, const auto& b) {
    return a.columns < b.columns;
  });
  const auto [up, down] = std::minmax_element(reach.begin(), reach.end(), [](const auto& a, const auto& b) {
    return a.rows < b.rows;
  });
  EXPECT_EQ(left->columns, -13);
  EXPECT_EQ(right->columns, 13);
  EXPECT_EQ(up->rows, -2);
  EXPECT_EQ(down->rows, 2);
}

TEST(TextBlockTool, AcceptsTheShowsOwnTexts) {
  const testing::ScratchDir dir("retrace-textblock-real");
  const fs::path output = dir.path() / "block.bin";
  EXPECT_EQ(testing::RunProcess({RETRACE_TEXTBLOCK_TOOL, std::string(RETRACE_SOURCE_DIR) + "/assets/texts.txt",
                                 kSpriteSheet, output.string()}),
            0);
  EXPECT_TRUE(fs::exists(output));
}

// A swaying page may put no letter where the sway could push one of its pixels off the screen: the
// message names the page, its row and the letter. The glyph's own pixels and its jitter count, not
// its cell: a full stop, drawn in the middle of its cell, can stand in the first cell when its
// jitter moves it right.
TEST(TextBlockTool, RefusesALetterTheSwayCouldPushAcrossAnEdge) {
  struct Case {
    std::string what;
    std::string header;
    std::vector<std::string> lines;
    std::string message;  // empty: accepted
  };
  std::vector<std::string> ten_rows = {"|               |"};
  for (int k = 1; k < 10; ++k) ten_rows.push_back(k % 2 ? "| ab            |" : "|   ab          |");
  const Case cases[] = {
      {"letter in the first cell", "[slot 5]", {"|               |", "| fine          |", "|too far left   |"},
       "slot 5, row 3, letter 't' in cell 1: swayed 13 columns left"},
      {"the same page, never swayed", "[slot 5, not swayed]",
       {"|               |", "| fine          |", "|too far left   |"}, ""},
      {"full stop in the first cell, its jitter one pixel right", "[slot 5]", {"|               |", "|.              |"},
       ""},
      {"full stop in the first cell without jitter", "[slot 5]", {"|               |", "| ab            |", "|.              |"},
       "slot 5, row 3, letter '.' in cell 1"},
      {"letter in the last cell", "[slot 5]", {"|               |", "|              z|"}, ""},
      {"tenth row, still", "[slot 5, not swayed]", ten_rows, ""},
      {"tenth row, swayed", "[slot 5]", ten_rows, "slot 5, row 10, letter 'a' in cell 2: swayed 2 rows down"},
  };
  for (const Case& c : cases) {
    auto source = ValidSource();
    Find(source, "[slot 5]") = {c.header, c.lines};
    const ToolRun run = RunTool(source);
    if (c.message.empty()) {
      EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.errors;
      continue;
    }
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ": " << run.errors;
    EXPECT_NE(run.errors.find("texts.txt:"), std::string::npos) << c.what << ": the message names the source line";
    EXPECT_FALSE(run.wrote_output) << c.what;
  }
}

}  // namespace
}  // namespace retrace
