// SPDX-License-Identifier: GPL-2.0-or-later
// What the Windows forms of the host's files share: a handle made into a C runtime descriptor and
// back, the path of an open directory, and Windows' errors in the C library's words where the two
// mean the same (so that a message reads as it does on Linux).
#pragma once

#include <windows.h>

#include <string>

namespace retrace::windows {

// The errno value for a GetLastError() code, or 0 where there is none of the same meaning.
int ErrnoFor(DWORD error);
// The C library's words for the errno of `error` where there is one, Windows' own otherwise.
std::string FileErrorText(DWORD error);

// The full path of what `handle` is open on, in the \\?\ form that takes every name as it is (no
// device names, no length limit). Empty on failure.
std::wstring FinalPath(HANDLE handle);

// A descriptor of the C runtime that owns `handle`, or -1 (the handle is then closed).
int DescriptorFor(HANDLE handle, int flags);
HANDLE HandleOf(int descriptor);

// Whether `name` is one of the names Windows keeps for devices (CON, NUL, COM1 ..., with any
// extension), which a path without \\?\ leads to the device.
bool IsDeviceName(const std::wstring& name);

}  // namespace retrace::windows
