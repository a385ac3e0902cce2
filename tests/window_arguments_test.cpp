// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's command line: --help and --version answer as every desktop program does,
// without starting the show.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/process.h"

namespace retrace {
namespace {

struct Answer {
  int exit_code = -1;
  std::string printed;
};

// No display: had the show started, it would say so and exit with 1.
Answer Ask(const std::vector<std::string>& arguments) {
  const testing::ScratchDir scratch("retrace-window-arguments");
  std::vector<std::string> argv{RETRACE_WINDOW_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Answer answer;
  answer.exit_code = testing::RunProcess(argv, {.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"},
                                                .output = scratch.path() / "printed.txt"});
  answer.printed = testing::ReadWholeFile(scratch.path() / "printed.txt");
  return answer;
}

TEST(WindowArguments, HelpNamesTheKeysAndExitsWithZero) {
  // Other words around it are ignored, as they are without it.
  for (const auto& arguments : {std::vector<std::string>{"--help"}, std::vector<std::string>{"extra", "--help"}}) {
    const Answer answer = Ask(arguments);
    EXPECT_EQ(answer.exit_code, 0);
    EXPECT_EQ(answer.printed.rfind("usage: retrace", 0), 0u) << answer.printed;
    EXPECT_NE(answer.printed.find("ESC"), std::string::npos) << answer.printed;
    EXPECT_NE(answer.printed.find("F12"), std::string::npos) << answer.printed;
  }
}

TEST(WindowArguments, VersionIsOneLineWithTheProgramsName) {
  const Answer answer = Ask({"--version"});
  EXPECT_EQ(answer.exit_code, 0);
  EXPECT_EQ(answer.printed.rfind("retrace ", 0), 0u) << answer.printed;
  EXPECT_EQ(answer.printed.find('\n'), answer.printed.size() - 1) << answer.printed;
}

TEST(WindowArguments, AnyOtherArgumentIsIgnoredAndTheShowStarts) {
  // Without a display the show cannot open its window: the one-line message and exit code 1 show
  // that it tried, argument or not.
  const Answer plain = Ask({});
  const Answer other = Ask({"--bogus"});
  EXPECT_EQ(plain.exit_code, 1) << plain.printed;
  EXPECT_EQ(other.exit_code, plain.exit_code);
  EXPECT_EQ(other.printed, plain.printed);
}

// An answer that cannot be written is a failure, said on standard error.
TEST(WindowArguments, AnAnswerThatCannotBeWrittenFails) {
  for (const char* argument : {"--help", "--version"}) {
    const testing::ScratchDir scratch("retrace-window-arguments");
    const int code = testing::RunProcess({RETRACE_WINDOW_BINARY, argument},
                                         {.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"},
                                          .output = "/dev/full",
                                          .errors = scratch.path() / "errors.txt"});
    EXPECT_EQ(code, 1) << argument;
    EXPECT_EQ(testing::ReadWholeFile(scratch.path() / "errors.txt"),
              "retrace: cannot write standard output: No space left on device\n")
        << argument;
  }
}

}  // namespace
}  // namespace retrace
