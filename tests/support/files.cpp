// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/process.h"

namespace retrace::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
#if defined(_WIN32)
  // The test programs cross-built for Windows (tests/windows/): in the user's temporary folder.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    if (fs::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch directory");
#else
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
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
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char c : text) {
    if (c == '\'') {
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
  if (error_text != nullptr) *error_text = ReadWholeFile(errors);
  return code;
}
#endif

}  // namespace retrace::testing
