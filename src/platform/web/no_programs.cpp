// SPDX-License-Identifier: GPL-2.0-or-later
// A page in a browser can start no program, has no memory-backed files and no pipes to splice
// into: its C library leaves them undefined. The page's recorder keeps a log alone (it has no video
// option), so the recorder's video, which starts ffmpeg, is never asked for; should it be, it fails
// as on a host without them, and the recording stops with that failure.
#include <spawn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>

#include <cerrno>

extern "C" int memfd_create(const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}

// Nor can it hand memory to a pipe's reader (there being no reader).
extern "C" ssize_t vmsplice(int, const struct iovec*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}
