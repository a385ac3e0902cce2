// SPDX-License-Identifier: GPL-2.0-or-later
// The music module's trip through a file: written out just before the music starts, read by the
// music library, and deleted right after.
//
// The file lives in a directory of its own, made fresh for the run with mode 0700 in the first of
// $XDG_RUNTIME_DIR, $TMPDIR and /tmp that takes it: a place users do not normally look, where no one
// else can plant a file or a link for the show to write through. The library reads it through the
// descriptor it was written with, so no one can put other bytes in its place either. The working
// directory is never written and never changed. While the file exists, the signals that end a
// program wait; no way out leaves it behind.
#pragma once

#include <cstdio>
#include <string>

#include "platform/private_file.h"

namespace retrace {

inline constexpr char kTempFileName[] = "plomdrek.tmp";

struct ModuleFileState {
  // The module's file while it exists.
  PrivateFile File;
};

extern ModuleFileState ModuleFile;

void ResetModuleFileState();

// Writes the module held at the start of the frame buffer to the temporary file, then clears the
// whole frame buffer. If the file cannot be made anywhere, the show pauses twenty retrace periods and
// goes on without it (the music then fails to load and the show runs silently);
// ModuleFile.File.failure() says why.
void ExtractModule();

// The temporary file for the music library to load from its first byte, through the descriptor it
// was written with (see PrivateFile::TakeForReading); nullptr when there is none.
std::FILE* OpenTempFileForLoading();

// Deletes the temporary file and its directory. Safe to call again, and called on every way out.
void DeleteTempFile();

}  // namespace retrace
