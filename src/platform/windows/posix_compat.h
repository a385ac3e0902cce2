// The few POSIX spellings of the shared code that the Windows C runtime spells its own way, given
// to every source of the Windows build (-include), so that code needing nothing more of the host
// than these stays one for both.
#pragma once

#ifdef __cplusplus
#include <direct.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

// Windows' handles are not inherited unless asked for; the C runtime's own flag says the same.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif

// A directory's mode is POSIX's: on Windows it inherits its folder's access control instead.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

inline std::tm* localtime_r(const std::time_t* time, std::tm* out) { return localtime_s(out, time) == 0 ? out : nullptr; }
#endif
