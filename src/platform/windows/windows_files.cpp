// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/windows_files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <cwctype>

#include "platform/windows/windows_text.h"

namespace retrace::windows {

// Carries errors, handles and names between Windows' file interfaces and the C runtime's. ErrnoFor
// groups several Windows codes under one errno and answers 0 where nothing matches, which sends
// FileErrorText to the system's own message. The functions keep no state between calls, so they
// can be used in any order.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return 0;
  }
}

std::string FileErrorText(DWORD error) {
  const int number = ErrnoFor(error);
  return number != 0 ? std::strerror(number) : ErrorText(error);
}

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD count = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (count == 0) return {};
    // A buffer that is too small yields the needed size with the terminator, a successful call the
    // length without it. A path of 300 characters first returns 301 against 260, then 300 against
    // 302.
    if (count < path.size()) {
      path.resize(count);
      break;
    }
    path.resize(count + 1);
  }
  if (path.rfind(L"\\\\?\\", 0) != 0) path = L"\\\\?\\" + path;
  return path;
}

int DescriptorFor(HANDLE handle, int flags) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) CloseHandle(handle);
  return descriptor;
}

// The descriptor still owns the handle returned here; closing it is left to _close.
HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

bool IsDeviceName(const std::wstring& name) {
  // Cut at the first dot, then trimmed: "nul .txt" becomes "nul ", then "NUL". Without a dot, find
  // gives npos and the whole name is kept.
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && (base.back() == L' ' || base.back() == L':')) base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (base == device) return true;
  }
  // Exactly one digit: COM1 matches, COM10 does not.
  return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'0' &&
         base[3] <= L'9';
}

}  // namespace retrace::windows
