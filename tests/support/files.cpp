// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/process.h"

#if defined(_WIN32)
#include "control/program.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/record_options.h"
#endif

namespace retrace::testing {

namespace fs = std::filesystem;

// Gives tests a scratch directory, whole-file and table reading, word splitting, and a way to run
// the recorder and get back its exit code and error text. The recorder helpers rest on the others:
// SplitWords cuts the command string, and outside Windows RunRecorder sends standard error to a
// file in a ScratchDir, which it reads back before the directory goes. On Windows the same call
// records inside the test's own process and composes the error text itself.
ScratchDir::ScratchDir(const std::string& prefix) {
#if defined(_WIN32)
  // The test programs cross-built for Windows (tests/windows/): in the user's temporary folder.
  std::random_device random;
  // create_directory returns false when the name is already taken, so a clash only costs another
  // random number; other failures throw at once.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    if (fs::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch directory");
#else
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test program.
  fs::remove_all(path_, ignored);
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened reads as an empty string, just as an empty file does.
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> SortedNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first test matters: is_empty would throw for a missing path and would accept an empty
// regular file.
bool IsEmptyDirectory(const fs::path& directory) { return fs::is_directory(directory) && fs::is_empty(directory); }

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::vector<std::string>> ReadTabSeparated(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    // A blank line gives a row without fields. "a\t\tb" gives three fields, the middle one empty,
    // but "a\t" gives only one.
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // in_word is kept apart from word.empty() so that '' still counts as a word: a 'b c' '' gives a,
  // then b c, then an empty word.
  bool in_word = false, quoted = false;
  for (const char c : text) {
    if (c == '\'') {
      // Quotes may open in the middle of a word: x'y z' is the single word xy z.
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

#if !defined(_WIN32)
// The Windows test programs start no processes: the recorder-facing tests run natively, against the
// Windows recorder under Wine (tests/windows/).
std::vector<std::string> RecorderArgv(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{RETRACE_RECORD_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> RecorderArgv(const std::string& arguments) { return RecorderArgv(SplitWords(arguments)); }

int RunRecorder(const std::string& arguments, std::string* error_text, const fs::path& output) {
  const ScratchDir scratch("retrace-recorder-stderr");
  const fs::path errors = scratch.path() / "stderr.txt";
  const int code = RunProcess(RecorderArgv(arguments), {.output = output, .errors = errors});
  // RunProcess has waited for the recorder to end, so the file is complete; it must be read while
  // scratch still exists.
  if (error_text != nullptr) *error_text = ReadWholeFile(errors);
  return code;
}
#else
// The Windows test programs start no processes (the recorder's own tests run natively, against the
// Windows recorder under Wine: tests/windows/). What another test compares with the recorder's
// outputs is recorded in this process, as retrace-record.exe records it: its parser, its backend, the
// show, and its exit codes.
int RunRecorder(const std::string& arguments, std::string* error_text, const fs::path& output) {
  if (!output.empty()) throw std::logic_error("the recorder in the test's process has no standard output of its own");
  std::vector<std::string> words = SplitWords(arguments);
  words.insert(words.begin(), "retrace-record");
  std::vector<const char*> argv;
  // These pointers lead into the strings of words, which must not change or move until parsing is
  // done.
  for (const std::string& word : words) argv.push_back(word.c_str());
  RecordSettings settings;
  settings.headless.date = LocalCalendarDate();
  const auto ended = [&](int code, const std::string& failure) {
    if (error_text != nullptr) *error_text = failure.empty() ? "" : "retrace-record: " + failure + "\n";
    return code;
  };
  if (const std::string refusal = ParseRecordArguments(static_cast<int>(argv.size()), argv.data(), settings);
      !refusal.empty()) {
    return ended(2, refusal);
  }
  HeadlessBackend backend(settings.headless);
  if (backend.failed()) return ended(2, backend.failure());
  // The argument runs the whole program first; only then does FinishRecording see how it ended.
  const RecordingEnd finished = FinishRecording(settings, backend, RunProgram(backend));
  return ended(finished.exit_code, finished.failure);
}
#endif

}  // namespace retrace::testing
