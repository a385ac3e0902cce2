// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "libretro/core_library.h"

namespace retrace::testing {

// Wraps dlopen, dlsym and dlclose; RTLD_NOW makes unresolved symbols fail at load, where the error
// can be thrown, and RTLD_LOCAL keeps the core's symbols out of later lookups.
void* LoadCoreLibrary(const char* path) {
  void* core = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (core == nullptr) throw std::runtime_error(std::string("cannot load the core: ") + dlerror());
  return core;
}

CoreEntry FindCoreEntry(void* core, const char* name) { return reinterpret_cast<CoreEntry>(dlsym(core, name)); }

void UnloadCoreLibrary(void* core) { dlclose(core); }

}  // namespace retrace::testing
