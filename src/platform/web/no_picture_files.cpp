// SPDX-License-Identifier: GPL-2.0-or-later
// The page keeps no picture files: its recorder returns the log alone (it has no frames option), so
// the page build leaves the PNG encoder, and libpng, out. A frame asked for anyway fails as an
// encoder failure would, and the recording stops with that failure; with no picture ever encoded,
// there is none to give a new palette either.
#include "platform/headless/png_file.h"

namespace retrace {

bool EncodeIndexedPng(int, int, const std::uint8_t*, const std::uint8_t*, int, std::vector<std::uint8_t>&) {
  return false;
}

bool ReplacePngPalette(std::vector<std::uint8_t>&, const std::uint8_t*, int) { return false; }

}  // namespace retrace
