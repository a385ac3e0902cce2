// SPDX-License-Identifier: GPL-2.0-or-later
// The private file on Windows. The directory is made in the user's temporary folder with a DACL
// that lets only this user in (nothing inherited from the folder above), and held open without
// letting anyone delete or rename it, so its path names it for as long as the file lives. The
// file is created CREATE_NEW (nothing already there is opened, a link included), read through a
// handle of ours, and both are removed through the handles they were made with, never by name.
#include "platform/private_file.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <vector>

#include "platform/windows/windows_text.h"

namespace retrace {

namespace {

constexpr int kNameAttempts = 100;

// Deletion that takes the name away at once, even while a handle is open (Windows 10 1607 on);
// the headers at hand leave it out.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionEx {
  DWORD flags;
};

// The user's temporary folder: GetTempPath2W where Windows has it (a process running as SYSTEM
// gets a folder of its own), GetTempPathW otherwise.
std::wstring TemporaryFolder() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  wchar_t buffer[MAX_PATH + 2];
  DWORD count = 0;
  const auto get_temp_path2 = reinterpret_cast<GetTempPath2>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  count = get_temp_path2 != nullptr ? get_temp_path2(MAX_PATH + 2, buffer) : GetTempPathW(MAX_PATH + 2, buffer);
  if (count == 0 || count > MAX_PATH + 1) return {};
  std::wstring folder(buffer, count);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// "retrace-" and six random letters or digits.
bool RandomDirectoryName(std::wstring& name) {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
  name = L"retrace-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters / sizeof kLetters[0] - 1)];
  return true;
}

// A security descriptor that gives this user, and no one else, full control, protected from what
// the folder above would pass down. Empty on failure.
struct OwnerOnly {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ~OwnerOnly() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }
};

bool MakeOwnerOnly(OwnerOnly& owner_only) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  if (!got) return false;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return false;
  // Protected (P), one entry: full access (FA) for the user, passed on to what is made inside.
  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
  LocalFree(sid);
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &owner_only.descriptor,
                                                              nullptr) != 0;
}

bool WriteAll(HANDLE file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const DWORD part = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(file, bytes, part, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

// Marks what `handle` is open on for deletion: its name goes at once where Windows can do that
// (POSIX semantics), otherwise once the last handle on it is closed.
void DeleteThrough(HANDLE handle) {
  DispositionEx now{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &now, sizeof now)) return;
  FILE_DISPOSITION_INFO later{};
  later.DeleteFile = TRUE;
  SetFileInformationByHandle(handle, FileDispositionInfo, &later, sizeof later);
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

}  // namespace

struct PrivateFile::Host {
  HANDLE directory = INVALID_HANDLE_VALUE;  // open with DELETE, shared with no one who would delete
  HANDLE file = INVALID_HANDLE_VALUE;       // ours, for removing it; the stream has its own
  bool stream_taken = false;

  // On failure removes what it made and leaves the error in GetLastError().
  bool TryPlace(const std::wstring& folder, const char* name, const std::uint8_t* bytes, std::size_t count,
                std::string& path) {
    OwnerOnly owner_only;
    if (!MakeOwnerOnly(owner_only)) return Fail();
    SECURITY_ATTRIBUTES security{sizeof security, owner_only.descriptor, FALSE};
    std::wstring directory_path;
    bool made = false;
    for (int attempt = 0; attempt < kNameAttempts && !made; ++attempt) {
      std::wstring directory_name;
      if (!RandomDirectoryName(directory_name)) return Fail();
      directory_path = folder + directory_name;
      made = CreateDirectoryW(directory_path.c_str(), &security) != 0;
      if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return Fail();
    }
    if (!made) return Fail();
    // Not a link someone put in its place since: the directory itself, held so that no one can
    // delete or rename it while it is ours.
    directory = CreateFileW(directory_path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return Fail();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(directory, &information)) return Fail();
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseIfOpen(directory);  // not ours to remove
      SetLastError(ERROR_ALREADY_EXISTS);
      return Fail();
    }
    const std::wstring file_path = directory_path + L"\\" + windows::Wide(name);
    // Hidden, as the show's file always was; shared for deletion, so that removing it never waits
    // for the library's stream.
    file = CreateFileW(file_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail();
    LARGE_INTEGER start{};
    if (!WriteAll(file, bytes, count) || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return Fail();
    path = windows::Narrow(file_path);
    return true;
  }

  bool Fail() {
    const DWORD error = GetLastError();
    Remove();
    SetLastError(error);
    return false;
  }

  void Remove() {
    if (file != INVALID_HANDLE_VALUE) DeleteThrough(file);
    CloseIfOpen(file);
    stream_taken = false;
    // Only once empty; a directory handle cannot have been swapped for another's.
    if (directory != INVALID_HANDLE_VALUE) DeleteThrough(directory);
    CloseIfOpen(directory);
  }
};

PrivateFile::PrivateFile() : host_(std::make_unique<Host>()) {}

PrivateFile::~PrivateFile() { Remove(); }

bool PrivateFile::CreateInTemporaryPlace(const char* name, const std::uint8_t* bytes, std::size_t count,
                                         std::string& tried) {
  const std::wstring folder = TemporaryFolder();
  if (!folder.empty() && host_->TryPlace(folder, name, bytes, count, path_)) return true;
  const DWORD error = GetLastError();
  tried = (folder.empty() ? std::string("the temporary folder is unknown") : windows::Narrow(folder)) + ": " +
          windows::ErrorText(error);
  return false;
}

std::FILE* PrivateFile::TakeForReading() {
  if (host_->file == INVALID_HANDLE_VALUE || host_->stream_taken) return nullptr;
  // The stream's own handle on the same open file, from its first byte (the two share the
  // position, which nothing of ours moves again).
  HANDLE reading = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), host_->file, GetCurrentProcess(), &reading, GENERIC_READ, FALSE, 0)) {
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(reading), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(reading);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) {
    _close(descriptor);
    return nullptr;
  }
  host_->stream_taken = true;
  return stream;
}

void PrivateFile::RemoveFromHost() { host_->Remove(); }

bool PrivateFile::exists() const { return host_->file != INVALID_HANDLE_VALUE; }

}  // namespace retrace
