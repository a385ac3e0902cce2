// The page keeps no picture files: its recorder returns the log alone (it has no frames option), so
// the page build leaves the PNG writer, and libpng, out.
#include "platform/headless/png_file.h"

namespace retrace {

bool WriteIndexedPng(const std::string&, int, int, const std::uint8_t*, const std::uint8_t*, int) { return false; }

}  // namespace retrace
