// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <cstdlib>

namespace retrace {

// Device and inode together tell a file apart; stat follows symbolic links, so a link gets its
// target's identity. A failed lookup gives an empty result.
FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Byte for byte, so "A" and "a" are two names.
bool SameEntryName(const std::string& a, const std::string& b) { return a == b; }

// Empty when realpath fails, as for a path that does not exist.
std::string ResolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string resolved = real;
  std::free(real);
  return resolved;
}

}  // namespace retrace
