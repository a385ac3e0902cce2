// SPDX-License-Identifier: GPL-2.0-or-later
// The private file's life, the same on every host: an ending signal waits while the file may
// exist, and a failure names every place tried. Where the file is made and how it is removed are
// the host's (CreateInTemporaryPlace and RemoveFromHost, in platform/posix/ and platform/windows/).
#include "platform/private_file.h"

namespace retrace {

bool PrivateFile::Create(const char* name, const std::uint8_t* bytes, std::size_t count) {
  Remove();
  signals_wait_.emplace();
  std::string tried;
  if (CreateInTemporaryPlace(name, bytes, count, tried)) {
    failure_.clear();
    return true;
  }
  signals_wait_.reset();
  failure_ = "no temporary directory would take " + std::string(name) + " (" + tried + ")";
  return false;
}

void PrivateFile::Remove() {
  RemoveFromHost();
  path_.clear();
  signals_wait_.reset();
}

const std::string& PrivateFile::path() const { return path_; }

const std::string& PrivateFile::failure() const { return failure_; }

}  // namespace retrace
