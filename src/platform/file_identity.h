// SPDX-License-Identifier: GPL-2.0-or-later
// Which file a path leads to, links followed: two paths that lead to one file have one identity.
// The recorder tells its outputs and inputs apart by it. The host knows how a file system names a
// file (POSIX: device and inode; Windows: volume serial number and file index); the forms are in
// platform/posix/ and platform/windows/.
#pragma once

#include <cstdint>
#include <string>

namespace retrace {

struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  bool operator==(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};

// Unknown when nothing is there or it cannot be looked at.
FileIdentity IdentityOf(const std::string& path);

// Whether two names in one directory name the same entry (Windows' file systems ignore case).
bool SameEntryName(const std::string& a, const std::string& b);

// The path of the file `path` finally leads to, every link resolved; empty when there is none.
std::string ResolvedPath(const std::string& path);

}  // namespace retrace
