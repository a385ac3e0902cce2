// SPDX-License-Identifier: GPL-2.0-or-later
// Small file helpers for tests that run the programs or look at what they leave behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace retrace::testing {

// A fresh private directory under /tmp, removed with everything in it when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "retrace-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);

// The names in `directory`, sorted.
std::vector<std::string> SortedNames(const std::filesystem::path& directory);
bool IsEmptyDirectory(const std::filesystem::path& directory);

// The number of lines `text` ends ('\n' characters): what a program said in how many lines.
std::size_t LineCount(const std::string& text);

// The rows of a tab-separated file (the recorder's log), header included.
std::vector<std::vector<std::string>> ReadTabSeparated(const std::filesystem::path& path);

// Words split at spaces, with '...' quoting a word that holds spaces or is empty (no other shell
// syntax).
std::vector<std::string> SplitWords(const std::string& text);

// retrace-record followed by `arguments`: the words to start it with.
std::vector<std::string> RecorderArgv(const std::vector<std::string>& arguments);
// The same with `arguments` split by SplitWords.
std::vector<std::string> RecorderArgv(const std::string& arguments);

// Runs retrace-record with `arguments` (split by SplitWords; no shell) and returns its exit code;
// its standard error goes to `error_text` when given, its standard output to `output` (/dev/null
// when empty). In the Windows test programs it records in this process, with no standard output.
int RunRecorder(const std::string& arguments, std::string* error_text = nullptr,
                const std::filesystem::path& output = {});

}  // namespace retrace::testing
