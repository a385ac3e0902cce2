// SPDX-License-Identifier: GPL-2.0-or-later
// The few POSIX spellings of the shared code that the Windows C runtime spells its own way, given
// to every source of the Windows build (-include), so that code needing nothing more of the host
// than these stays one for both.
#pragma once

#ifdef __cplusplus
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <ctime>

// Windows' handles are not inherited unless asked for; the C runtime's own flag says the same.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif

// A descriptor that is not the terminal's, one that does not block: what a Windows file opened
// by name always is.
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
// A name looked at from the current folder rather than from an open directory.
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif

// A pipe within the program (its reading end is never waited on: Windows has no FIFO to wait for).
inline int pipe2(int fds[2], int /*flags*/) { return _pipe(fds, 4096, _O_BINARY | _O_NOINHERIT); }

// A directory's mode is POSIX's: on Windows it inherits its folder's access control instead.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

inline std::tm* localtime_r(const std::time_t* time, std::tm* out) { return localtime_s(out, time) == 0 ? out : nullptr; }
#endif
