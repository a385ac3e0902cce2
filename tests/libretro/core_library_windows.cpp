// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "libretro/core_library.h"
#include "platform/windows/windows_text.h"

namespace retrace::testing {

// Wraps the Windows loader behind the same three functions: the UTF-8 path is widened and its
// slashes turned before loading, and a failure throws with the path and the system's text. The
// module handle travels as void* and is cast back for lookup and release.
void* LoadCoreLibrary(const char* path) {
  // LoadLibrary takes only backslashes between a path's names.
  std::wstring name = windows::Wide(path);
  std::replace(name.begin(), name.end(), L'/', L'\\');
  HMODULE core = LoadLibraryW(name.c_str());
  if (core == nullptr) {
    throw std::runtime_error(std::string("cannot load the core ") + path + ": " + windows::ErrorText(GetLastError()));
  }
  return core;
}

CoreEntry FindCoreEntry(void* core, const char* name) {
  return reinterpret_cast<CoreEntry>(GetProcAddress(static_cast<HMODULE>(core), name));
}

void UnloadCoreLibrary(void* core) { FreeLibrary(static_cast<HMODULE>(core)); }

}  // namespace retrace::testing
