// SPDX-License-Identifier: GPL-2.0-or-later
// `cmake --install` puts the two programs, the menu entry and its icon where a desktop finds them,
// and the installed programs run from there.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/e2e_support.h"

namespace retrace::e2e {
namespace {

TEST(Install, PutsTheProgramsAndTheDesktopEntryInPlace) {
  ScratchDir prefix;
  ASSERT_EQ(RunCommand({CMAKE_COMMAND_PATH, "--install", RETRACE_BINARY_DIR, "--prefix", prefix.path().string()}).exit_code, 0);

  for (const char* program : {"bin/retrace", "bin/retrace-record"}) {
    const fs::path path = prefix / program;
    ASSERT_TRUE(fs::is_regular_file(path)) << program;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  const fs::path entry = prefix / "share/applications/retrace.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(RunCommand({"desktop-file-validate", entry.string()}).exit_code, 0);
  const std::string text = testing::ReadWholeFile(entry);
  EXPECT_NE(text.find("\nExec=retrace\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=retrace\n"), std::string::npos) << text;
  const Image icon = ReadPng(prefix / "share/icons/hicolor/64x64/apps/retrace.png");
  EXPECT_EQ(icon.width, 64);
  EXPECT_EQ(icon.height, 64);

  // The installed recorder needs nothing from the build tree.
  const CommandResult recorded =
      RunCommand({(prefix / "bin/retrace-record").string(), "--date", "1999-06-01", "--max-refreshes", "5", "--log", "-"});
  EXPECT_EQ(recorded.exit_code, 0);
  EXPECT_EQ(std::count(recorded.output.begin(), recorded.output.end(), '\n'), 6) << recorded.output;
}

}  // namespace
}  // namespace retrace::e2e
