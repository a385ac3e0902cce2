// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record's command line and keys file: what it accepts, and the one-line reason when it
// refuses.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/headless/headless_backend.h"

namespace retrace {

// A keys file's bounds: so much fits on one line (a refresh may take several lines), and so many
// scan codes in the whole file.
inline constexpr std::size_t kKeysLineBytes = 4096;
inline constexpr std::size_t kKeysFileCodes = 1000000;

struct RecordSettings {
  HeadlessOptions headless;  // its end_fd also ends the wait for the keys file
  std::string keys_path;
  bool help = false;
};

// The text --help prints.
const char* RecordUsage();

// Reads the command line into `settings` (the keys file included) and checks that no output
// would replace another or the keys file. Returns "" or the reason for refusing it.
std::string ParseRecordArguments(int argc, const char* const* argv, RecordSettings& settings);

// Reads a keys file: lines "REFRESH HEX [HEX ...]", '#' starting a comment. Returns "" or the
// reason for refusing it, with the line. A FIFO or a pipe is read as its writer writes, until it
// closes; the wait gives up (with a reason) once `end_fd`, when given, becomes readable.
std::string ReadKeysFile(const std::string& path, std::map<std::uint32_t, std::vector<std::uint8_t>>& keys,
                         int end_fd = -1);

// How a recording that ran ends: the show's own exit code, or 1 with the one-line reason when an
// output failed, or sound was asked for and the music could not be started (the show itself went on
// silently, but the recording has failed).
struct RecordingEnd {
  int exit_code = 0;
  std::string failure;  // "" unless the recording failed
};
RecordingEnd FinishRecording(const RecordSettings& settings, const HeadlessBackend& backend, const ProgramEnd& end);

// Reads "YYYY-MM-DD", a day of the calendar from 1980 on. Returns "" or what is wrong with it.
std::string ParseDate(const std::string& text, CalendarDate& date);

}  // namespace retrace
