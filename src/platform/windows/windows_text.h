// SPDX-License-Identifier: GPL-2.0-or-later
// Text at the edge of the Windows interfaces: the program's strings are UTF-8, Windows' are UTF-16,
// and its errors are numbers that FormatMessage turns into words.
#pragma once

#include <string>

namespace retrace::windows {

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
// The system's words for a GetLastError() code, without a trailing full stop or line end.
std::string ErrorText(unsigned long error);

}  // namespace retrace::windows
