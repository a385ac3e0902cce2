// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program under test (LD_PRELOAD): deleting the music's temporary file waits a
// fifth of a second first. The file otherwise lives only a few milliseconds, too short for a test
// to be sure of acting while it exists.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <time.h>

int unlinkat(int directory, const char* path, int flags) {
  static int (*real_unlinkat)(int, const char*, int);
  if (real_unlinkat == NULL) *(void**)(&real_unlinkat) = dlsym(RTLD_NEXT, "unlinkat");
  const char* name = strrchr(path, '/');
  if (strcmp(name != NULL ? name + 1 : path, "plomdrek.tmp") == 0) {
    const struct timespec moment = {0, 200000000};
    nanosleep(&moment, NULL);
  }
  return real_unlinkat(directory, path, flags);
}
