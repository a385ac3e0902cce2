// retrace-record: plays the show on a virtual clock and records what it shows.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "control/program.h"
#include "platform/ending_signals.h"
#include "platform/headless/headless_backend.h"

namespace {

constexpr const char* kUsage =
    "usage: retrace-record [--keys FILE] [--date YYYY-MM-DD] [--log FILE] [--frames DIR [--from A] [--to B]]\n"
    "                      [--max-refreshes N] [--wav FILE]\n";

bool ParseNumber(const std::string& text, std::uint32_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  out = static_cast<std::uint32_t>(std::stoul(text));
  return true;
}

bool ParseDate(const std::string& text, retrace::CalendarDate& date) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || text.size() != 10) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1980 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  date = {y, m, d};
  return true;
}

// Lines "REFRESH HEX [HEX ...]"; '#' starts a comment.
bool ReadKeys(const std::string& path, std::map<std::uint32_t, std::vector<std::uint8_t>>& keys) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "retrace-record: cannot read keys file %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word)) continue;
    std::uint32_t refresh = 0;
    if (!ParseNumber(word, refresh)) {
      std::fprintf(stderr, "retrace-record: %s:%d: refresh number expected, found '%s'\n", path.c_str(), number,
                   word.c_str());
      return false;
    }
    bool any = false;
    while (fields >> word) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 16);
      if (word.size() > 2 || *end != '\0' || value > 0xFF) {
        std::fprintf(stderr, "retrace-record: %s:%d: scan code byte in hex expected, found '%s'\n", path.c_str(),
                     number, word.c_str());
        return false;
      }
      keys[refresh].push_back(static_cast<std::uint8_t>(value));
      any = true;
    }
    if (!any) {
      std::fprintf(stderr, "retrace-record: %s:%d: no scan codes after the refresh number\n", path.c_str(), number);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // An ending signal ends the recorder as it would any program, but never while the module's
  // temporary file exists.
  retrace::HoldEndingSignals();
  retrace::HeadlessOptions options;
  options.date = retrace::LocalCalendarDate();
  std::string log_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (arg == "--keys") {
      ok = value(v) && ReadKeys(v, options.keys);
      if (!ok && !v.empty()) return 2;
    } else if (arg == "--date") {
      ok = value(v) && ParseDate(v, options.date);
    } else if (arg == "--log") {
      ok = value(log_path);
    } else if (arg == "--frames") {
      ok = value(options.frames_dir);
    } else if (arg == "--from") {
      ok = value(v) && ParseNumber(v, options.frames_from);
    } else if (arg == "--to") {
      ok = value(v) && ParseNumber(v, options.frames_to);
    } else if (arg == "--max-refreshes") {
      ok = value(v) && ParseNumber(v, options.max_refreshes) && options.max_refreshes > 0;
    } else if (arg == "--wav") {
      ok = value(options.wav_path);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "retrace-record: bad argument '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (!options.frames_dir.empty() && ::mkdir(options.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "retrace-record: cannot create frames directory %s: %s\n", options.frames_dir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  FILE* log = nullptr;
  if (!log_path.empty()) {
    log = log_path == "-" ? stdout : std::fopen(log_path.c_str(), "w");
    if (log == nullptr) {
      std::fprintf(stderr, "retrace-record: cannot write log %s: %s\n", log_path.c_str(), std::strerror(errno));
      return 2;
    }
    options.log = log;
  }
  const bool wants_wav = !options.wav_path.empty();
  const std::string wav_path = options.wav_path;
  int code = 0;
  bool output_ok = true;
  {
    retrace::HeadlessBackend backend(std::move(options));
    if (wants_wav && !backend.output_ok()) {
      std::fprintf(stderr, "retrace-record: cannot write audio %s: %s\n", wav_path.c_str(), std::strerror(errno));
      return 2;
    }
    code = retrace::RunProgram(backend);
    output_ok = backend.output_ok();
  }
  if (log != nullptr && log != stdout && std::fclose(log) != 0) output_ok = false;
  if (!output_ok) {
    std::fprintf(stderr, "retrace-record: writing the recording failed (disk full or not writable?)\n");
    return 1;
  }
  return code;
}
