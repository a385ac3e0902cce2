// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/windows_text.h"

#include <windows.h>

namespace retrace::windows {

// Converts text between UTF-8 and UTF-16 and words system errors. Wide and Narrow each call the
// system twice, first to measure, then to fill a string of that size. Empty text returns early
// because the system calls reject a zero length, and a failed measurement also gives an empty
// string. ErrorText passes its message through Narrow.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  if (count > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), count, nullptr, nullptr);
  }
  return narrow;
}

std::string ErrorText(unsigned long error) {
  wchar_t* words = nullptr;
  // The system allocates the buffer, so it is released with LocalFree once copied. Inserts are
  // ignored because no arguments are supplied for placeholders such as %1.
  const DWORD count = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring text = count > 0 && words != nullptr ? std::wstring(words, count) : std::wstring();
  if (words != nullptr) LocalFree(words);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  // With no message found, the number itself is reported, as in "error 12345".
  return text.empty() ? "error " + std::to_string(error) : Narrow(text);
}

}  // namespace retrace::windows
