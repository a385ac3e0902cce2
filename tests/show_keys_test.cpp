// Whole shows with scripted keys: ESC, F12 held, and the hidden sequence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/input.h"
#include "control/keyboard.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

struct Span {
  std::string scene;
  std::uint32_t first = 0;  // refreshes first .. last began while the scene ran
  std::uint32_t last = 0;
  std::uint32_t length() const { return last - first + 1; }
};

struct Recording {
  int exit_code = -1;
  std::vector<Span> spans;  // the routines in the order they ran
  std::string last_mode;
};

// Runs retrace-record with scripted keys ("REFRESH HEX ..." lines) and reads back its log.
Recording Record(const std::string& keys) {
  char pattern[] = "/tmp/retrace-keys-test-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "keys.txt") << keys;
  const std::string command = std::string(RETRACE_RECORD_BINARY) + " --date 1999-06-01 --max-refreshes 20000 --keys " +
                              (dir / "keys.txt").string() + " --log " + (dir / "log.tsv").string();
  const int status = std::system(command.c_str());
  Recording out;
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "log.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) f.push_back(field);
    const auto refresh = static_cast<std::uint32_t>(std::stoul(f.at(0)));
    if (out.spans.empty() || out.spans.back().scene != f.at(2)) out.spans.push_back({f.at(2), refresh, refresh});
    out.spans.back().last = refresh;
    out.last_mode = f.at(1);
  }
  fs::remove_all(dir);
  return out;
}

std::vector<std::string> Scenes(const std::vector<Span>& spans) {
  std::vector<std::string> out;
  for (const Span& s : spans) {
    if (s.scene != "startup" && s.scene != "shutdown") out.push_back(s.scene);
  }
  return out;
}

const Span& SpanOf(const std::vector<Span>& spans, const std::string& scene) {
  return *std::find_if(spans.begin(), spans.end(), [&](const Span& s) { return s.scene == scene; });
}

class ShowKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plain_ = new Recording(Record("")); }
  static void TearDownTestSuite() { delete plain_; }
  static const Recording& Plain() { return *plain_; }

 private:
  static Recording* plain_;
};
Recording* ShowKeys::plain_ = nullptr;

TEST_F(ShowKeys, EscapeInAnySceneEndsTheShowAfterIt) {
  const std::vector<std::string> order = Scenes(Plain().spans);
  ASSERT_GE(order.size(), 2u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Span& full = SpanOf(Plain().spans, order[i]);
    const std::uint32_t at = full.first + full.length() / 2;
    const Recording run = Record(std::to_string(at) + " 01\n" + std::to_string(at + 3) + " 81\n");
    EXPECT_EQ(run.exit_code, 0) << order[i];
    EXPECT_EQ(run.last_mode, "text") << order[i];
    EXPECT_EQ(Scenes(run.spans), std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(i) + 1))
        << "ESC in " << order[i];
    // The opening scene never looks at the keys; every other one cuts itself short.
    const std::uint32_t length = SpanOf(run.spans, order[i]).length();
    if (i == 0) {
      EXPECT_EQ(length, full.length()) << order[i];
    } else {
      EXPECT_LT(length, full.length()) << order[i];
    }
  }
}

TEST_F(ShowKeys, F12HeldFromTheStartCutsEverySceneShortAndEndsNormally) {
  // A press, then auto-repeat every few refreshes for longer than the show lasts; never released.
  std::string keys = "1 58\n";
  for (std::uint32_t r = 30; r < Plain().spans.back().last + 100; r += 3) keys += std::to_string(r) + " 58\n";
  const Recording run = Record(keys);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.last_mode, "text");
  const std::vector<std::string> order = Scenes(Plain().spans);
  ASSERT_EQ(Scenes(run.spans), order);
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(SpanOf(run.spans, order[i]).length(), SpanOf(Plain().spans, order[i]).length()) << order[i];
  }
  EXPECT_LT(run.spans.back().last, Plain().spans.back().last);
}

TEST_F(ShowKeys, TheHiddenSequenceTypedInASceneUnlocksAndQuitsAfterIt) {
  // The longest scene but the last, so that the sequence fits in it with room to spare.
  const std::vector<std::string> order = Scenes(Plain().spans);
  ASSERT_GE(order.size(), 2u);
  std::string scene = order[0];
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    if (SpanOf(Plain().spans, order[i]).length() > SpanOf(Plain().spans, scene).length()) scene = order[i];
  }
  const Span& full = SpanOf(Plain().spans, scene);
  ASSERT_GT(full.length(), 70u) << scene;
  testing::RunOptions options;
  std::uint32_t at = full.first + 5;
  for (int i = 0; i < kHiddenCodeLength; ++i) {
    options.keys[at] = {HiddenCode[i]};
    options.keys[at + 1] = {static_cast<std::uint8_t>(HiddenCode[i] | 0x80)};  // this last release unlocks
    at += 2;
  }
  // Whatever the unlocked part does, ESC ends it later.
  options.keys[at + 300] = {0x01, 0x81};
  options.max_refreshes = 20000;
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Input.HiddenPartFlag, 1);
  EXPECT_EQ(Input.HiddenCodeIndex, 0);
  EXPECT_LT(run.RefreshesIn(scene), static_cast<int>(full.length())) << scene << " is cut short by the unlock";
  // The unlock asked for a quit: after this scene only the exit path runs.
  const auto after = std::find_if(run.records.begin(), run.records.end(), [&](const RefreshRecord& r) {
    return r.scene == scene;
  });
  for (auto it = after; it != run.records.end(); ++it) {
    const std::string name = it->scene;
    EXPECT_TRUE(name == scene || name == "HiddenPartScene" || name == "shutdown") << name;
  }
  EXPECT_EQ(run.records.back().mode, VideoMode::Text3);
}

}  // namespace
}  // namespace retrace
