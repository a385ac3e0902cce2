// SPDX-License-Identifier: GPL-2.0-or-later
#include "libretro/core_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/libretro/retro_keys.h"
#include "platform/set_one_codes.h"
#include "support/files.h"

namespace retrace::testing {

namespace {

// A key event's one or two bytes (E0 and a code) as one number.
std::uint16_t EventNumber(const std::vector<std::uint8_t>& bytes) {
  // The first byte goes in the high half, so E0 48 becomes 0xE048 and can't be mistaken for a
  // plain 48 (0x0048). `bytes` must not be empty.
  return bytes.size() == 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : bytes[0];
}

// The key event of each event's bytes, found by asking the core's own key table about every key a
// frontend can name.
const std::map<std::uint16_t, std::pair<unsigned, bool>>& EventsByBytes() {
  // Built on the first call and shared by every later lookup.
  static const auto events = [] {
    std::map<std::uint16_t, std::pair<unsigned, bool>> table;
    for (unsigned key = 1; key < RETROK_LAST; ++key) {
      for (const bool down : {true, false}) {
        std::vector<std::uint8_t> bytes;
        AppendSetOneBytes(UsbUsageOfRetroKey(key), down, bytes);
        // Keys that give no bytes, or more than two, stay out of the table. Where two keys give
        // the same bytes, emplace keeps the first, the lower key number.
        if (bytes.size() == 1 || bytes.size() == 2) table.emplace(EventNumber(bytes), std::pair{key, down});
      }
    }
    return table;
  }();
  return events;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  // Padded to eight lower-case digits, because the result is compared with the log as text: 0x1A2B
  // gives "00001a2b".
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace

bool LoadShow(CoreFrontend& frontend, const std::string& date) {
  frontend.SetOption("retrace_date", date);
  return frontend.LoadGame();
}

void TypeCodes(CoreFrontend& frontend, const std::vector<std::uint8_t>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::vector<std::uint8_t> event{codes[i]};
    // E0 takes the next byte with it and `i` steps past both: E0 48 E0 C8 is two events. An E0 at
    // the very end is looked up alone.
    if (codes[i] == 0xE0 && i + 1 < codes.size()) event.push_back(codes[++i]);
    const auto it = EventsByBytes().find(EventNumber(event));
    // Events earlier in `codes` have already reached the frontend by the time this throws.
    if (it == EventsByBytes().end()) throw std::runtime_error("no key a frontend names sends these bytes");
    frontend.Key(it->second.second, it->second.first);
  }
}

void PlayRefreshes(CoreFrontend& frontend, std::uint32_t from, std::uint32_t to, const ScriptedKeys& keys, CoreRun& run,
                   const std::set<std::uint32_t>& pictures) {
  // Compared with the count on entry, not with zero, so a frontend whose show has ended before can
  // play again after a reset.
  const int shutdowns = frontend.shutdowns();
  for (std::uint32_t refresh = from; refresh < to; ++refresh) {
    if (const auto it = keys.find(refresh); it != keys.end()) TypeCodes(frontend, it->second);
    frontend.Run();
    run.modes.push_back(frontend.ScreenMode());
    run.crcs.push_back(frontend.ScreenCrc());
    if (pictures.count(refresh) != 0)
      run.pictures[refresh] = {frontend.width(), frontend.height(), frontend.PixelsAsRgb()};
    // Tested after the refresh is recorded, so the one that asks for shutdown is still in `run`.
    if (frontend.shutdowns() != shutdowns) return;
  }
}

ScriptedKeys GoldenKeys(const GoldenRun& run) {
  return run.keys == "-" ? ScriptedKeys{} : ReadKeysFile(GoldenDir() / run.keys);
}

std::vector<std::vector<std::string>> GoldenRows(const GoldenRun& run) {
  auto rows = ReadTabSeparated(GoldenDir() / (run.name + ".log"));
  // Erasing from an empty vector is undefined, hence the test.
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

void ExpectGoldenRefreshes(const std::vector<std::vector<std::string>>& golden, const CoreRun& run, std::size_t from,
                           std::size_t count, const std::string& what) {
  ASSERT_LE(from + count, golden.size()) << what;
  // `run` may hold these refreshes only: its index 0 is matched with golden row `from`, so with
  // `from` 700, crcs[0] is checked against row 700.
  ASSERT_EQ(run.crcs.size(), count) << what << ": refreshes played";
  for (std::size_t i = 0; i < count; ++i) {
    const auto& row = golden[from + i];
    ASSERT_EQ(row.size(), 5u) << what;
    const std::string got = std::to_string(from + i) + " " + run.modes[i] + " " + Hex(run.crcs[i]);
    const std::string want = row[0] + " " + row[1] + " " + row[4];
    ASSERT_EQ(got, want) << what << ": the first refresh that differs from the golden log";
  }
}

}  // namespace retrace::testing
