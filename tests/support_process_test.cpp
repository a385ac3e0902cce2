// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' way of starting programs: what a test sets is what the child sees, whatever the test
// itself was started with (a DISPLAY left set would put a window on the desktop).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace retrace {
namespace {

std::vector<std::string> SettingsNamed(const std::string& printed, const std::string& name) {
  std::vector<std::string> found;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + "=", 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(TestProcesses, ASettingOfTheTestReplacesTheInheritedOneAndSdlSettingsAreLeftOut) {
  const testing::ScratchDir scratch("retrace-process");
  ASSERT_EQ(setenv("RETRACE_PROCESS_PROBE", "inherited", 1), 0);
  ASSERT_EQ(setenv("SDL_VIDEODRIVER", "inherited", 1), 0);
  const auto printed = scratch.path() / "env.txt";
  const int code = testing::RunProcess({"/usr/bin/env"}, {.env = {"RETRACE_PROCESS_PROBE="}, .output = printed});
  unsetenv("RETRACE_PROCESS_PROBE");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(code, 0);
  const std::string text = testing::ReadWholeFile(printed);
  EXPECT_EQ(SettingsNamed(text, "RETRACE_PROCESS_PROBE"), std::vector<std::string>{"RETRACE_PROCESS_PROBE="});
  EXPECT_TRUE(SettingsNamed(text, "SDL_VIDEODRIVER").empty()) << text;
  EXPECT_FALSE(SettingsNamed(text, "PATH").empty()) << "the rest is inherited";
}

}  // namespace
}  // namespace retrace
