// SPDX-License-Identifier: GPL-2.0-or-later
// The golden runs of tests/golden: the scripted shows whose recorder logs every way of playing the
// show must give, refresh by refresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace retrace::testing {

// tests/golden, beside the sources.
std::filesystem::path GoldenDir();

struct GoldenRun {
  std::string name;  // its log is GoldenDir() / (name + ".log")
  CalendarDate date;
  std::string date_text;  // as written, YYYY-MM-DD
  std::string keys;       // a keys file in GoldenDir(), or "-"
  std::uint32_t max_refreshes = 0;
};

// tests/golden/runs.txt, which scripts/regenerate-golden reads too. Throws on a line it cannot read.
std::vector<GoldenRun> ReadGoldenRuns();

// The run of runs.txt named `name`. Throws when there is none.
GoldenRun GoldenRunNamed(const std::string& name);

}  // namespace retrace::testing
