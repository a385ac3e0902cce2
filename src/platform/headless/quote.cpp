// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/quote.h"

#include <cstdio>

namespace retrace {

std::string Quote(std::string_view text, std::size_t most) {
  std::string out = "'";
  // The limit counts bytes of `text`, before escaping lengthens them.
  const std::size_t shown = text.size() > most ? most : text.size();
  for (std::size_t i = 0; i < shown; ++i) {
    // Unsigned, so that a byte such as 0xE9 compares as 233 and prints as \xe9 rather than as a
    // sign-extended negative number.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\'';
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace retrace
