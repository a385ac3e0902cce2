// retrace-record as a user runs it: its options, its log and its frames.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using retrace::testing::ReadTabSeparated;
using retrace::testing::RunRecorder;
using retrace::testing::ScratchDir;

TEST(Recorder, LogsEveryRefreshWithThirtyTwoPresentedOpeningFrames) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path log = scratch.path() / "log.tsv";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + log.string()), 0);
  const auto rows = ReadTabSeparated(log);
  ASSERT_GT(rows.size(), 33u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"refresh", "mode", "scene", "present", "crc32"}));
  int presented = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], std::to_string(i - 1));
    EXPECT_TRUE(rows[i][1] == "text" || rows[i][1] == "13h");
    EXPECT_EQ(rows[i][4].size(), 8u);
    EXPECT_EQ(rows[i][4].find_first_not_of("0123456789abcdef"), std::string::npos);
    if (rows[i][2] == "DotWipeScene" && rows[i][3] == "1") ++presented;
  }
  EXPECT_EQ(presented, 32);
  EXPECT_EQ(rows.back()[1], "text");
}

TEST(Recorder, TwoRunsGiveTheSameLog) {
  const ScratchDir scratch("retrace-record-test");
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + (scratch.path() / "a").string()), 0);
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --log " + (scratch.path() / "b").string()), 0);
  EXPECT_EQ(ReadTabSeparated(scratch.path() / "a"), ReadTabSeparated(scratch.path() / "b"));
}

TEST(Recorder, WritesIndexedFramesWithTheDacAsPalette) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path frames = scratch.path() / "frames";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --frames " + frames.string() + " --from 30 --to 31"), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(frames)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"000030.png", "000031.png"}));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (frames / "000031.png").c_str()), 0);
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  png_image_free(&image);
}

TEST(Recorder, ScriptedKeysAndLimitEndTheRecording) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path keys = scratch.path() / "keys.txt";
  std::ofstream(keys) << "# ESC during the opening\n5 01 81\n";
  const fs::path log = scratch.path() / "log.tsv";
  ASSERT_EQ(RunRecorder("--date 1999-06-01 --keys " + keys.string() + " --max-refreshes 12 --log " + log.string()),
            0);
  EXPECT_EQ(ReadTabSeparated(log).size(), 13u);  // header and refreshes 0..11
}

TEST(Recorder, RejectsBadInputWithAClearMessage) {
  const ScratchDir scratch("retrace-record-test");
  const fs::path keys = scratch.path() / "keys.txt";
  std::ofstream(keys) << "12 zz\n";
  struct Case {
    std::string arguments;
    std::string message;
  };
  for (const Case& c : {Case{"--date 2001-02-30", "bad argument"}, Case{"--bogus", "bad argument"},
                        Case{"--keys " + keys.string(), "scan code byte"},
                        Case{"--keys " + (scratch.path() / "missing").string(), "cannot read keys file"},
                        Case{"--log /nonexistent-dir/log", "cannot write log"}}) {
    std::string errors;
    EXPECT_EQ(RunRecorder(c.arguments, &errors), 2) << c.arguments;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << ": " << errors;
  }
}

}  // namespace
