#pragma once

#include <cstdint>
#include <string>

namespace retrace {

// Writes an 8-bit indexed PNG. `palette` holds `colours` entries of 8-bit red, green, blue.
// Returns false (and leaves no partial file) when the file cannot be written.
bool WriteIndexedPng(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     const std::uint8_t* palette, int colours);

}  // namespace retrace
