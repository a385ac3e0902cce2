// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX host's files: where a private temporary file may live, how a file is made without
// writing through anything someone else put there first, and how bytes are written whole.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace retrace {

// The places to try, in order, for a private temporary directory: $XDG_RUNTIME_DIR (the user's
// own, emptied at logout), $TMPDIR, then /tmp. A variable that is unset, empty or not an absolute
// path is passed over.
std::vector<std::string> TemporaryPlaces();

// Creates `name` in the open directory `directory` for reading and writing, only if nothing of that
// name is there: an existing file or a planted link makes it fail rather than be written through.
// `permissions` are those of a new file, less the umask. Returns the new file's descriptor, or -1.
int CreateFreshFile(int directory, const char* name, mode_t permissions = 0600);

// Hands `count` bytes to `write_some(at, left, done)` (a write, a pwrite at the offset `done` on,
// a vmsplice), piece by piece until all are taken, going on after a signal's interruption.
// Returns how many were taken: `count`, or fewer with errno saying why (EAGAIN from a descriptor
// that would block; ENOSPC for a write that took nothing).
template <typename WriteSome>
std::size_t WriteAll(const std::uint8_t* bytes, std::size_t count, WriteSome write_some) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write_some(bytes + done, count - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace retrace
