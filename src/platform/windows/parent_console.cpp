// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace retrace {

namespace {

bool Usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void ReachParentConsole() {
  // Redirected output (retrace --help > help.txt) is used as it is.
  const bool output = Usable(STD_OUTPUT_HANDLE);
  const bool errors = Usable(STD_ERROR_HANDLE);
  if (output && errors) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!output) std::freopen("CONOUT$", "w", stdout);
  if (!errors) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace retrace
