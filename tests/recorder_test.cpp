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

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  Scratch() {
    char pattern[] = "/tmp/retrace-record-test-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Scratch() { fs::remove_all(dir); }
};

int Record(const std::string& arguments, std::string* error_text = nullptr, const fs::path& dir = "/tmp") {
  const std::string errors = (dir / "stderr.txt").string();
  const std::string command = std::string(RETRACE_RECORD_BINARY) + " " + arguments + " 2>" + errors;
  const int status = std::system(command.c_str());
  if (error_text != nullptr) {
    std::ifstream in(errors);
    std::stringstream s;
    s << in.rdbuf();
    *error_text = s.str();
  }
  fs::remove(errors);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::vector<std::string>> ReadLog(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(Recorder, LogsEveryRefreshWithThirtyTwoPresentedOpeningFrames) {
  Scratch scratch;
  const fs::path log = scratch.dir / "log.tsv";
  ASSERT_EQ(Record("--date 1999-06-01 --log " + log.string(), nullptr, scratch.dir), 0);
  const auto rows = ReadLog(log);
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
  Scratch scratch;
  ASSERT_EQ(Record("--date 1999-06-01 --log " + (scratch.dir / "a").string(), nullptr, scratch.dir), 0);
  ASSERT_EQ(Record("--date 1999-06-01 --log " + (scratch.dir / "b").string(), nullptr, scratch.dir), 0);
  EXPECT_EQ(ReadLog(scratch.dir / "a"), ReadLog(scratch.dir / "b"));
}

TEST(Recorder, WritesIndexedFramesWithTheDacAsPalette) {
  Scratch scratch;
  const fs::path frames = scratch.dir / "frames";
  ASSERT_EQ(Record("--date 1999-06-01 --frames " + frames.string() + " --from 30 --to 31", nullptr, scratch.dir), 0);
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
  Scratch scratch;
  const fs::path keys = scratch.dir / "keys.txt";
  std::ofstream(keys) << "# ESC during the opening\n5 01 81\n";
  const fs::path log = scratch.dir / "log.tsv";
  ASSERT_EQ(Record("--date 1999-06-01 --keys " + keys.string() + " --max-refreshes 12 --log " + log.string(), nullptr,
                scratch.dir),
            0);
  EXPECT_EQ(ReadLog(log).size(), 13u);  // header and refreshes 0..11
}

TEST(Recorder, RejectsBadInputWithAClearMessage) {
  Scratch scratch;
  const fs::path keys = scratch.dir / "keys.txt";
  std::ofstream(keys) << "12 zz\n";
  struct Case {
    std::string arguments;
    std::string message;
  };
  for (const Case& c : {Case{"--date 2001-02-30", "bad argument"}, Case{"--bogus", "bad argument"},
                        Case{"--keys " + keys.string(), "scan code byte"},
                        Case{"--keys " + (scratch.dir / "missing").string(), "cannot read keys file"},
                        Case{"--log /nonexistent-dir/log", "cannot write log"}}) {
    std::string errors;
    EXPECT_EQ(Record(c.arguments, &errors, scratch.dir), 2) << c.arguments;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << ": " << errors;
  }
}

}  // namespace
