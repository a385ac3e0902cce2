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

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

// The rows of a tab-separated file (the recorder's log), header included.
std::vector<std::vector<std::string>> ReadTabSeparated(const std::filesystem::path& path);

// Runs retrace-record with `arguments` (words separated by spaces, no quoting) and returns its exit
// code; its standard error goes to `error_text` when given.
int RunRecorder(const std::string& arguments, std::string* error_text = nullptr);

}  // namespace retrace::testing
