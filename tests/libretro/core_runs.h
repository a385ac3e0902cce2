// SPDX-License-Identifier: GPL-2.0-or-later
// Scripted shows played through the core, refresh by refresh, as the golden runs script them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libretro/core_frontend.h"
#include "support/golden_runs.h"
#include "support/headless_run.h"

namespace retrace::testing {

// What the core showed in each refresh played.
struct CoreRun {
  std::vector<std::string> modes;
  std::vector<std::uint32_t> crcs;
  // The pictures of the refreshes asked for, as 8-bit RGB, with their sizes.
  struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
  };
  std::map<std::uint32_t, Picture> pictures;
};

// Starts a show as a frontend does: the date option set to `date` (YYYY-MM-DD), then the game
// loaded. False when the core does not load it.
bool LoadShow(CoreFrontend& frontend, const std::string& date);

// Types the set-1 bytes `codes` as the key events a frontend reports (each event's RETROK_ key,
// pressed or released), so that the core hands exactly these bytes to the show.
void TypeCodes(CoreFrontend& frontend, const std::vector<std::uint8_t>& codes);

// Plays refreshes `from` .. `to` - 1 (the core's next refresh is `from`), typing the script's keys
// of each refresh before it, and stops early once the core has asked to shut down (the show's end,
// which is played). Appends to `run`, and keeps the pictures of the refreshes in `pictures`.
void PlayRefreshes(CoreFrontend& frontend, std::uint32_t from, std::uint32_t to, const ScriptedKeys& keys, CoreRun& run,
                   const std::set<std::uint32_t>& pictures = {});

// A golden run's keys (none for "-").
ScriptedKeys GoldenKeys(const GoldenRun& run);

// The golden log's rows, header left out: refresh, mode, scene, present, crc32.
std::vector<std::vector<std::string>> GoldenRows(const GoldenRun& run);

// Checks `run`'s refreshes `from` .. from + count - 1 against the golden rows: the refresh numbers,
// modes and CRCs; the first difference is reported.
void ExpectGoldenRefreshes(const std::vector<std::vector<std::string>>& golden, const CoreRun& run, std::size_t from,
                           std::size_t count, const std::string& what);

}  // namespace retrace::testing
