// The music module's trip through a file: the music library loads modules only by name, so the
// module is written out just before the music starts and deleted right after.
//
// The file lives in a directory of its own, made fresh for the run with mode 0700 under
// $XDG_RUNTIME_DIR (or else $TMPDIR, or else /tmp): a place users do not normally look, where no
// one else can plant a file or a link for the show to write through. The working directory is never
// written and never changed.
#pragma once

#include <cstdint>
#include <string>

namespace retrace {

inline constexpr char kTempFileName[] = "plomdrek.tmp";

struct ModuleFileState {
  // The run's private directory and the module file in it; empty until made.
  std::string TempDirectory;
  std::string TempFilePath;
  // The open private directory (its file is created and deleted through it), -1 when none.
  int DirectoryHandle = -1;
  bool FileCreated = false;
  // Whether the signals that end a program are being held while the file exists.
  bool SignalsHeld = false;
};

extern ModuleFileState ModuleFile;

void ResetModuleFileState();

// Writes the module held at the start of the frame buffer to the temporary file, then clears the
// whole frame buffer. If the file cannot be created, the show pauses twenty retrace periods and goes
// on without it (the music then fails to load and the show runs silently).
void ExtractModule();

// Deletes the temporary file and its directory. Safe to call again, and called on every way out.
void DeleteTempFile();

// Creates `name` in the open directory `directory` for writing, only if nothing of that name is
// there: an existing file or a planted link makes it fail rather than be written through.
// Returns the new file's descriptor, or -1.
int CreateFreshFile(int directory, const char* name);

}  // namespace retrace
