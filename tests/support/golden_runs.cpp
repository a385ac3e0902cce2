// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/golden_runs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace retrace::testing {

// Reads the list of golden runs from the source tree; each call reads the file afresh, and a
// lookup by name takes the first match.
std::filesystem::path GoldenDir() { return std::filesystem::path(RETRACE_SOURCE_DIR) / "tests" / "golden"; }

std::vector<GoldenRun> ReadGoldenRuns() {
  std::vector<GoldenRun> runs;
  std::ifstream in(GoldenDir() / "runs.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    GoldenRun run;
    char dash1 = 0, dash2 = 0;
    fields >> run.name >> run.date_text >> run.keys >> run.max_refreshes;
    // "1999-06-01" is taken apart as 1999, a dash, 6, a dash and 1; a date cut short leaves a dash
    // variable at 0, which the check below refuses.
    std::istringstream(run.date_text) >> run.date.year >> dash1 >> run.date.month >> dash2 >> run.date.day;
    if (!fields || dash1 != '-' || dash2 != '-') throw std::runtime_error("runs.txt: cannot read " + line);
    runs.push_back(run);
  }
  return runs;
}

GoldenRun GoldenRunNamed(const std::string& name) {
  for (const GoldenRun& run : ReadGoldenRuns()) {
    if (run.name == name) return run;
  }
  throw std::runtime_error("no golden run " + name);
}

}  // namespace retrace::testing
