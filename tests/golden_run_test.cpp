// The golden runs: the show played with the scripts of tests/golden gives, refresh by refresh, the
// logs recorded there. A pixel or palette entry changed anywhere, or a frame shown a refresh early or
// late, changes a line. scripts/regenerate-golden records the logs again when a change is meant.
//
// All runs play one after another in this one process, so a piece of show state that a fresh show
// fails to reset shows up here as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/golden_runs.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

std::string PlayAndLog(const testing::GoldenRun& run) {
  testing::RunOptions options;
  options.date = run.date;
  if (run.keys != "-") options.keys = testing::ReadKeysFile(testing::GoldenDir() / run.keys);
  options.max_refreshes = run.max_refreshes;
  const testing::ScratchDir scratch("retrace-golden");
  options.log_path = (scratch.path() / "refresh.log").string();
  testing::RunShowHeadless(options);
  return testing::ReadWholeFile(options.log_path);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(GoldenRun, EveryScriptGivesItsRecordedRefreshLog) {
  const std::vector<testing::GoldenRun> runs = testing::ReadGoldenRuns();
  ASSERT_FALSE(runs.empty());
  for (const testing::GoldenRun& run : runs) {
    const std::string golden = testing::ReadWholeFile(testing::GoldenDir() / (run.name + ".log"));
    ASSERT_FALSE(golden.empty()) << run.name;
    const std::string log = PlayAndLog(run);
    if (log == golden) continue;
    // Only the first difference: the rest usually follows from it.
    const auto got = Lines(log), want = Lines(golden);
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    ADD_FAILURE() << run.name << ".log differs first at line " << i + 1 << ":\n  golden: "
                  << (i < want.size() ? want[i] : "(end)") << "\n  now:    " << (i < got.size() ? got[i] : "(end)")
                  << "\nIf the change is meant, scripts/regenerate-golden records the logs again.";
  }
}

}  // namespace
}  // namespace retrace
