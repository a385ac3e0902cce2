// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (file names, words of a keys file) as the recorder's messages show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace retrace {

// `text` in single quotes, every byte outside printable ASCII (and the backslash) written as \xNN
// or \\, so that no byte of it can act on the terminal; cut after `most` bytes, which the result
// then says.
std::string Quote(std::string_view text, std::size_t most = 256);

}  // namespace retrace
