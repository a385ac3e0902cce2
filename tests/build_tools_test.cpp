// SPDX-License-Identifier: GPL-2.0-or-later
// The build tools' outputs as the build meets them: each is written whole under a name of its own
// and renamed over the output, so a link left under the output's name is replaced, never written
// through, and a tool that fails leaves nothing behind for the build to take as made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

const std::string kSource = RETRACE_SOURCE_DIR;

struct Tool {
  const char* name;
  std::vector<std::string> (*command)(const std::string& output);
};

// Each tool on the project's own sources, as the build runs it.
const Tool kTools[] = {
    {"embed", [](const std::string& output) -> std::vector<std::string> {
       return {RETRACE_EMBED_TOOL, "bin", kSource + "/assets/music/theme.song", output, "Song"};
     }},
    {"textblock", [](const std::string& output) -> std::vector<std::string> {
       return {RETRACE_TEXTBLOCK_TOOL, kSource + "/assets/texts.txt", kSource + "/assets/sprite_sheet.png", output};
     }},
    {"modbuild", [](const std::string& output) -> std::vector<std::string> {
       return {RETRACE_MODBUILD_TOOL, kSource + "/assets/music/theme.song", output};
     }},
};

TEST(BuildTools, ALinkUnderTheOutputsNameIsReplacedNotWrittenThrough) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const testing::ScratchDir dir("retrace-tool-output");
    testing::WriteWholeFile(dir / "elsewhere", "not the tool's");
    fs::create_symlink(dir / "elsewhere", dir / "made");
    ASSERT_EQ(testing::RunProcess(tool.command((dir / "made").string()), {.errors = dir / "errors"}), 0)
        << testing::ReadWholeFile(dir / "errors");
    EXPECT_TRUE(testing::ReadWholeFile(dir / "elsewhere") == "not the tool's") << "the link's target was written";
    EXPECT_FALSE(fs::is_symlink(dir / "made"));
    EXPECT_GT(fs::file_size(dir / "made"), 0u);
    EXPECT_EQ(testing::SortedNames(dir.path()), (std::vector<std::string>{"elsewhere", "errors", "made"}));
  }
}

TEST(BuildTools, AnOutputThatCannotBeMadeFailsWithOneLineAndLeavesNothing) {
  struct Case {
    const char* what;
    const char* output;  // in the scratch folder
    const char* says;
  };
  const Case cases[] = {
      {"a folder under the output's name", "made", "cannot move into place"},
      {"a folder that is not there", "missing/made", "cannot write"},
  };
  for (const Tool& tool : kTools) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool.name) + ", " + c.what);
      const testing::ScratchDir dir("retrace-tool-output");
      fs::create_directory(dir / "made");
      const fs::path output = dir / c.output;
      EXPECT_EQ(testing::RunProcess(tool.command(output.string()), {.errors = dir / "errors"}), 1);
      const std::string errors = testing::ReadWholeFile(dir / "errors");
      EXPECT_NE(errors.find(output.string() + ": " + c.says), std::string::npos) << errors;
      EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
      EXPECT_EQ(testing::SortedNames(dir.path()), (std::vector<std::string>{"errors", "made"}));
      EXPECT_TRUE(fs::is_empty(dir / "made"));
    }
  }
}

}  // namespace
}  // namespace retrace
