// SPDX-License-Identifier: GPL-2.0-or-later
#include "output/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace retrace::tools {

namespace {

// A stdio call can fail without setting errno, and a plain 0 would read as success in ReplaceFile,
// so EIO stands in.
int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string partial = path + ".partial";
  std::FILE* const out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return path + ": cannot write: " + std::strerror(LastError());
  errno = 0;
  int error = 0;
  // Flushing here brings out errors that buffering held back, such as a full disk, before the
  // rename.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) error = LastError();
  // Closes even after a failed write, but keeps the first error.
  if (std::fclose(out) != 0 && error == 0) error = LastError();
  if (error != 0) {
    std::remove(partial.c_str());
    return path + ": cannot write: " + std::strerror(error);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    // Saved before std::remove, which may overwrite errno.
    error = LastError();
    std::remove(partial.c_str());
    return path + ": cannot move into place: " + std::strerror(error);
  }
  return "";
}

}  // namespace retrace::tools
