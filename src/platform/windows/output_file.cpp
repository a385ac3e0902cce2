// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's outputs on Windows. The directory is held open without sharing deletion, so that
// it cannot be renamed or removed while outputs are made in it and its path (in the \\?\ form)
// keeps naming it. The fresh file is created CREATE_NEW, which opens nothing already there (a link
// included), and held open without sharing deletion while it is written, so that no one can rename
// it or put something else under its name (ffmpeg opens a video again by that name). Once complete
// it is opened for deletion, checked to be the very file made (its volume and file index), and
// renamed over its target through that handle, replacing whatever had the name (a link itself,
// never its target). Everything is written in binary, standard output too. What is refused, and in
// which words, is the same as on every host (headless/output_file.cpp).
#include "platform/headless/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cstring>

#include "platform/windows/windows_files.h"
#include "platform/windows/windows_text.h"

namespace retrace {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::wstring Inside(int directory, const std::string& name) {
  const std::wstring folder = windows::FinalPath(windows::HandleOf(directory));
  if (folder.empty()) return {};
  return folder + (folder.back() == L'\\' ? L"" : L"\\") + windows::Wide(name);
}

// Renames the file open on `handle` to `target` (a full path), replacing what has that name.
bool RenameOver(HANDLE handle, const std::wstring& target) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(bytes)) != 0;
}

void DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Closes `descriptor` (the fresh file, open for writing) and opens the file under `path` again for
// renaming or deleting it, if it is still the same file; INVALID_HANDLE_VALUE otherwise. Deleting
// takes access that the writing handle must not have had: a program asked to write the file by its
// name (ffmpeg) could not have opened it beside such a handle.
HANDLE ReopenForDeletion(int& descriptor, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION made{};
  const bool known = GetFileInformationByHandle(windows::HandleOf(descriptor), &made) != 0;
  _close(descriptor);
  descriptor = -1;
  if (!known || path.empty()) return INVALID_HANDLE_VALUE;
  HANDLE again = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION now{};
  if (again != INVALID_HANDLE_VALUE && (!GetFileInformationByHandle(again, &now) || !SameFile(now, made))) {
    CloseHandle(again);
    SetLastError(ERROR_FILE_EXISTS);  // someone else's file is under the name now: left alone
    return INVALID_HANDLE_VALUE;
  }
  return again;
}

}  // namespace

OutputDirectory::~OutputDirectory() {
  if (fd_ >= 0) _close(fd_);
}

bool OutputDirectory::Open(const std::string& path, const std::string& what) {
  // Links followed, as the user's path means; no one may delete or rename it while it is open.
  HANDLE directory = CreateFileW(windows::Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD error = directory == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  BY_HANDLE_FILE_INFORMATION information{};
  if (error == 0 && (!GetFileInformationByHandle(directory, &information) ||
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
    error = ERROR_DIRECTORY;
    CloseHandle(directory);
  }
  if (error == 0) fd_ = windows::DescriptorFor(directory, _O_RDONLY);
  if (error == 0 && fd_ < 0) error = ERROR_TOO_MANY_OPEN_FILES;
  if (error != 0) failure_ = "cannot write " + what + ": " + windows::FileErrorText(error);
  return fd_ >= 0;
}

// "a\b\c" is "a\b" and "c"; "C:\c" is "C:\" and "c"; "C:c" is "C:." and "c"; "c" is "." and "c".
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = std::string::npos;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) {
      slash = i;
      break;
    }
  }
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (slash == std::string::npos) {
    directory = drive ? path.substr(0, 2) + "." : std::string(".");
    name = drive ? path.substr(2) : path;
    return;
  }
  const bool root = slash == 0 || (drive && slash == 2);
  directory = path.substr(0, root ? slash + 1 : slash);
  name = path.substr(slash + 1);
}

OutputTarget LookAtOutputTarget(int directory, const std::string& name, int* descriptor) {
  std::string directory_part, last;
  SplitPath(name, directory_part, last);
  if (windows::IsDeviceName(windows::Wide(last))) return OutputTarget::Device;
  const std::wstring path = directory == AT_FDCWD ? windows::Wide(name) : Inside(directory, name);
  if (path.empty()) return OutputTarget::Nothing;
  // Links followed, as the name means.
  HANDLE existing = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return OutputTarget::Nothing;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(existing, &information) != 0;
  const DWORD type = GetFileType(existing);
  CloseHandle(existing);
  if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OutputTarget::Directory;
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return OutputTarget::Device;
  if (type != FILE_TYPE_DISK || !known) return OutputTarget::Other;
  for (const int fd : {1, 2}) {
    BY_HANDLE_FILE_INFORMATION standard{};
    HANDLE handle = windows::HandleOf(fd);
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &standard) &&
        SameFile(standard, information)) {
      if (descriptor != nullptr) *descriptor = fd;
      return OutputTarget::OwnDescriptor;
    }
  }
  return OutputTarget::RegularFile;
}

std::vector<std::string> EntryNames(const OutputDirectory& directory) {
  std::vector<std::string> names;
  const std::wstring pattern = Inside(directory.fd(), "*");
  if (pattern.empty()) return names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(windows::Narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A device by its name (NUL, CON, COM1) or a pipe, written into as it is.
bool OutputFile::OpenDevice(const std::string& name, int /*end_fd: Windows has no FIFO to wait on*/) {
  std::string directory_part, last;
  SplitPath(name, directory_part, last);
  const std::wstring path = windows::IsDeviceName(windows::Wide(last)) ? windows::Wide(last) : Inside(directory_, name);
  HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    Fail(GetLastError());
    return false;
  }
  // Opened, not yet written: a regular file swapped in meanwhile is not written through.
  if (GetFileType(device) == FILE_TYPE_DISK) {
    CloseHandle(device);
    return Refuse("not a device");
  }
  fd_ = windows::DescriptorFor(device, _O_WRONLY);
  if (fd_ < 0) {
    Fail(ERROR_TOO_MANY_OPEN_FILES);
    return false;
  }
  kind_ = Kind::Device;
  return true;
}

bool OutputFile::OpenFresh(int& error) {
  // Shared for writing (ffmpeg opens a video again by this name), never for deletion: while we
  // hold it, no one can rename or remove it and put something else under the name.
  HANDLE fresh = CreateFileW(Inside(directory_, fresh_name_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fresh == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  fd_ = windows::DescriptorFor(fresh, _O_WRONLY);
  if (fd_ < 0) error = ERROR_TOO_MANY_OPEN_FILES;
  return fd_ >= 0;
}

bool OutputFile::NameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

void OutputFile::UseStandardOutput() {
  // A log line is the same bytes on every system: no line end becomes CR LF.
  _setmode(1, _O_BINARY);
  fd_ = 1;
  kind_ = Kind::Descriptor;
  shown_ = "standard output";
}

std::size_t OutputFile::WriteOut(const std::uint8_t* bytes, std::size_t count, int& error) {
  HANDLE handle = windows::HandleOf(fd_);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t left = count - done;
    const DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes + done, part, &written, nullptr) != 0;
    if (!ok || written == 0) {
      error = static_cast<int>(ok ? ERROR_DISK_FULL : GetLastError());
      break;
    }
    done += written;
  }
  return done;
}

std::size_t OutputFile::WriteOutAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count, int& error) {
  HANDLE handle = windows::HandleOf(fd_);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes + done, static_cast<DWORD>(count - done), &written, &at) != 0;
    if (!ok || written == 0) {
      error = static_cast<int>(ok ? ERROR_DISK_FULL : GetLastError());
      return done;
    }
    done += written;
  }
  // Writes go on at the end, where the positioned write did not leave the file's position.
  LARGE_INTEGER none{};
  SetFilePointerEx(handle, none, nullptr, FILE_END);
  return done;
}

bool OutputFile::CloseDevice(int& error) {
  if (_close(fd_) == 0) return true;
  error = static_cast<int>(GetLastError());
  return false;
}

void OutputFile::PutInPlace(bool keep) {
  if (failed() && keep) {
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(kept_bytes_);
    HANDLE handle = windows::HandleOf(fd_);
    keep = SetFilePointerEx(handle, size, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  }
  HANDLE fresh = ReopenForDeletion(fd_, Inside(directory_, fresh_name_));
  if (fresh == INVALID_HANDLE_VALUE) {
    Fail(static_cast<int>(GetLastError()));
    return;
  }
  if (keep) {
    const std::wstring target = Inside(directory_, target_name_);
    if (target.empty() || !RenameOver(fresh, target)) {
      Fail(static_cast<int>(GetLastError()));
      keep = false;
    }
  }
  if (!keep) DeleteThrough(fresh);
  CloseHandle(fresh);
}

void OutputFile::RemoveFresh() {
  HANDLE fresh = ReopenForDeletion(fd_, Inside(directory_, fresh_name_));
  if (fresh != INVALID_HANDLE_VALUE) {
    DeleteThrough(fresh);
    CloseHandle(fresh);
  }
}

std::string OutputFile::ErrorText(int error) { return windows::FileErrorText(static_cast<DWORD>(error)); }

}  // namespace retrace
