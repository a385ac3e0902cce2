// The POSIX host's files: where a private temporary file may live, and how a file is made without
// writing through anything someone else put there first.
#pragma once

#include <string>
#include <vector>

namespace retrace {

// The places to try, in order, for a private temporary directory: $XDG_RUNTIME_DIR (the user's
// own, emptied at logout), $TMPDIR, then /tmp. A variable that is unset, empty or not an absolute
// path is passed over.
std::vector<std::string> TemporaryPlaces();

// Creates `name` in the open directory `directory` for reading and writing, only if nothing of that
// name is there: an existing file or a planted link makes it fail rather than be written through.
// Returns the new file's descriptor, or -1.
int CreateFreshFile(int directory, const char* name);

}  // namespace retrace
