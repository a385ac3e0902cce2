// SPDX-License-Identifier: GPL-2.0-or-later
// How the build tools write what they make: under a name of its own beside the output, renamed over
// the output once it is whole. A tool that fails or is stopped partway never leaves a half-written
// file that the build would take for up to date, and a link left under the output's name is
// replaced itself, never written through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::tools {

// Puts `bytes` under `path`, replacing what was there. Returns what went wrong, naming the file, or
// "" when all is well; after a failure nothing of the write is left.
std::string ReplaceFile(const std::string& path, std::string_view bytes);
inline std::string ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace retrace::tools
