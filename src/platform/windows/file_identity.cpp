// SPDX-License-Identifier: GPL-2.0-or-later
// A file's identity on Windows: the C runtime's stat reports inode 0 for every file, so two
// different files would look alike; the volume's serial number and the file's index tell them apart.
#include "platform/file_identity.h"

#include <windows.h>

#include "platform/windows/windows_files.h"
#include "platform/windows/windows_text.h"

namespace retrace {

namespace {

// Open for looking only, links followed, directories too.
HANDLE OpenToLook(const std::string& path) {
  return CreateFileW(windows::Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileIdentity IdentityOf(const std::string& path) {
  HANDLE handle = OpenToLook(path);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return {};
  return {true, information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

bool SameEntryName(const std::string& a, const std::string& b) {
  const std::wstring wide_a = windows::Wide(a);
  const std::wstring wide_b = windows::Wide(b);
  return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::string ResolvedPath(const std::string& path) {
  HANDLE handle = OpenToLook(path);
  if (handle == INVALID_HANDLE_VALUE) return "";
  std::wstring resolved = windows::FinalPath(handle);
  CloseHandle(handle);
  // The plain form (C:\...), which the rest of the program splits as it splits a user's path.
  if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    resolved = L"\\\\" + resolved.substr(8);
  } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
    resolved = resolved.substr(4);
  }
  return windows::Narrow(resolved);
}

}  // namespace retrace
