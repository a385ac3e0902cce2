// SPDX-License-Identifier: GPL-2.0-or-later
// A file of the program's own, for a library that reads its data from a file: made in a fresh
// directory that only this user may enter, read back through the descriptor it was written with,
// and removed with its directory.
//
// Reading through our own descriptor means that whoever can write where the directory lives (a
// shared, world-writable temporary directory) cannot put other bytes in the file's place, even by
// moving the directory away and making one of the same name; and the directory is removed only if
// the one under its name is still the one made. While the file exists, an ending signal that would
// end the process at once waits for it to go (platform/ending_signals.h).
//
// The host decides where such a file may live and how it is kept private: its forms are in
// platform/posix/ and platform/windows/. What is the same on every host (the ending signals' wait,
// the failure's words) is platform/private_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/ending_signals.h"

namespace retrace {

class PrivateFile {
 public:
  PrivateFile();
  // Removes the file if it is still there.
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  // Makes the file `name` holding `count` bytes from `bytes`, in a directory made for it in the first
  // of the host's temporary places that takes the whole file. Returns false, leaving nothing behind,
  // when none does; failure() then says why. A file made earlier is removed first.
  bool Create(const char* name, const std::uint8_t* bytes, std::size_t count);

  // A stream reading the file from its first byte, through the descriptor it was written with; the
  // stream takes that descriptor along (fclose closes it), so this gives a stream once. nullptr when
  // there is no file or it was taken already. The file keeps its name until Remove.
  std::FILE* TakeForReading();

  // Deletes the file and its directory. The directory is removed only if the one under its name is
  // the one that was made; one moved away is left where it went, empty. Safe to call again.
  void Remove();

  bool exists() const;
  // The file's path, for messages and tests; empty when there is no file.
  const std::string& path() const;
  // Why the last Create failed, naming each place tried; empty after a success.
  const std::string& failure() const;

 private:
  // The host's handles on the directory and the file.
  struct Host;

  // The host's part of Create: makes the file in the first of the host's temporary places that
  // takes it and sets path_; for each place that does not, adds "PLACE: WHY" to `tried` and leaves
  // nothing behind there.
  bool CreateInTemporaryPlace(const char* name, const std::uint8_t* bytes, std::size_t count, std::string& tried);
  // The host's part of Remove: the file, then its directory if that is still the one made.
  void RemoveFromHost();

  std::unique_ptr<Host> host_;
  // Taken before the directory is made, let go once it is removed.
  std::optional<EndingSignalsWait> signals_wait_;
  std::string path_;
  std::string failure_;
};

}  // namespace retrace
