// The whole program through the headless backend: start-up, the scenes in order, the exit path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "control/input.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

TEST(Sequence, EndsOnAClearedTextScreenWithExitCodeZero) {
  testing::RunOptions options;
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.records.empty());
  const RefreshRecord& last = run.records.back();
  EXPECT_EQ(last.mode, VideoMode::Text3);
  EXPECT_EQ(run.records.front().scene, std::string("startup"));
  EXPECT_EQ(run.PresentedIn("DotWipeScene"), 32);
  // Refresh numbers run without a gap.
  for (std::size_t i = 0; i < run.records.size(); ++i) EXPECT_EQ(run.records[i].refresh, i);
}

TEST(Sequence, EscapeDuringTheOpeningEndsTheShowAfterIt) {
  testing::RunOptions options;
  options.keys = {{4, {0x01, 0x81}}};
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.PresentedIn("DotWipeScene"), 32);
  EXPECT_EQ(run.records.back().mode, VideoMode::Text3);
  EXPECT_EQ(Input.KeyState, kKeyNothing);  // cleared on the exit path
}

TEST(Sequence, EndsAtTheRecordingLimitThroughTheRestoreSteps) {
  testing::RunOptions options;
  options.max_refreshes = 10;
  const auto run = testing::RunShowHeadless(options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.records.size(), 10u);
}

}  // namespace
}  // namespace retrace
