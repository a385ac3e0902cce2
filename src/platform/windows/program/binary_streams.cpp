// SPDX-License-Identifier: GPL-2.0-or-later
// Linked into every Windows program of the show: its standard streams are binary from the start,
// as every file it opens is (binmode.o). A log written to standard output, or a message on standard
// error, is then the same bytes as on Linux, and a console shows a bare line end as a new line all
// the same.
#include <fcntl.h>
#include <io.h>

#include <initializer_list>

namespace {

struct BinaryStreams {
  BinaryStreams() {
    for (const int stream : {0, 1, 2}) _setmode(stream, _O_BINARY);
  }
};

const BinaryStreams g_binary_streams;

}  // namespace
