// tools/textblock as a text author meets it: what it makes of a source, and how it refuses one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/text_block_layout.h"
#include "support/files.h"
#include "support/process.h"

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
                      {"|               |", "|page " + std::to_string(k) + "|"}});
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
  run.exit_code = testing::RunProcess({RETRACE_TEXTBLOCK_TOOL, (dir.path() / "texts.txt").string(), output.string()},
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
  Find(source, "[slot 3]").lines = {"|               |", "|ab c           |", "|  de           |"};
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
            (std::vector<std::pair<char, int>>{{'p', 6400}, {'a', 6420}, {'g', 6440}, {'e', 6460}, {'1', 6500}, {'5', 6520}}));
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
       [](auto& s) { Find(s, "[slot 9]").lines = std::vector<std::string>(11, "|ab             |"); }, "bottom"},
      {"typed page with letters that never appear",
       [](auto& s) {
         Find(s, "[slot 0, at most 80 letters]").header = "[slot 0, at most 3 letters]";
         Find(s, "[slot 0, at most 3 letters]").lines = {"|abcd|"};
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

}  // namespace
}  // namespace retrace
