// SPDX-License-Identifier: GPL-2.0-or-later
// How the recorder writes a file. Outputs often go to shared folders and are rewritten by every
// run, so each is written under a fresh name beside its target, created exclusively and without
// following links, and renamed over the target once complete. Whatever had the target's name (an
// older recording, a link someone planted) is replaced itself, never written through, and no
// reader ever sees half a file under the target's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace retrace {

// An open directory that outputs are created in and renamed within, so that they stay in the
// directory that was checked even if its path is changed meanwhile.
class OutputDirectory {
 public:
  OutputDirectory() = default;
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // Opens the directory `path`; `what` is what cannot be written if it fails ("frames in 'DIR'").
  // Returns false with failure() set.
  bool Open(const std::string& path, const std::string& what);
  int fd() const { return fd_; }
  const std::string& failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string failure_;
};

// What is under an output's name, links followed, which decides how the output is written there.
enum class OutputTarget : std::uint8_t {
  Nothing,      // a fresh file takes the name
  RegularFile,  // replaced by the fresh file
  Device,       // a character device or a FIFO: only the log writes into one, as it is
  // The file that the program's standard output or error already is (a name such as
  // /dev/stdout, a link to its descriptor): only the log writes into it, through the descriptor.
  OwnDescriptor,
  Directory,
  Other,
};
// Looks at `name` in the open directory `directory` (AT_FDCWD: `name` is a path); `descriptor` is
// set to the standard descriptor an OwnDescriptor is.
OutputTarget LookAtOutputTarget(int directory, const std::string& name, int* descriptor = nullptr);

// The names in the open directory `directory`, "." and ".." among them; none where it cannot be
// read.
std::vector<std::string> EntryNames(const OutputDirectory& directory);

// The directory part and the name part of a file's path: "a/b/c" is "a/b" and "c", "c" is "." and
// "c".
void SplitPath(const std::string& path, std::string& directory, std::string& name);

class OutputFile {
 public:
  OutputFile() = default;
  // A file not committed is removed; its target stays as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the fresh file that is to become `name` in `directory`; `shown` names the target in
  // messages. Refuses a target that is, or links to, something other than a regular file (a
  // directory, a device, the program's own standard output): such a name was not meant to be
  // replaced. With `into_device`, a character device or a FIFO (/dev/null, /dev/stdout on a
  // terminal or a pipe) is written into as it is instead, and a name for the program's standard
  // output or error through that descriptor, as "-" is; a FIFO is waited on until it has a reader,
  // or until `end_fd` (when given) becomes readable, which leaves the file closed without a
  // failure.
  bool Create(const OutputDirectory& directory, const std::string& name, const std::string& shown,
              bool into_device = false, int end_fd = -1);
  // The program's standard output: written as the recording goes, nothing to put in place.
  void UseStandardOutput();
  bool is_open() const { return fd_ >= 0; }
  // The fresh file's descriptor, for a program that writes the file for us.
  int fd() const { return fd_; }

  // Adds one whole unit (a log line, a refresh of sound, a picture). After a failure the file
  // keeps the whole units that reached it, and nothing of the rest.
  void Write(const void* bytes, std::size_t count);
  // Sends what is buffered to the file.
  bool Flush();
  // Bytes the file holds once flushed: all that was written, or after a failure the whole units
  // that reached it.
  std::uint64_t kept_bytes() const { return kept_bytes_; }
  // Rewrites `count` bytes at `offset`, inside what the file keeps (a header that states sizes).
  void Overwrite(std::uint64_t offset, const void* bytes, std::size_t count);

  // Flushes and puts the file in place of its target: after a failure with only the whole units
  // it keeps, or, when it keeps none, not at all (the fresh file is removed). False on a failure.
  bool Commit();
  // Removes the fresh file; the target stays as it was.
  void Discard();

  bool failed() const { return !failure_.empty(); }
  // "cannot write NAME: REASON", from the first failure.
  const std::string& failure() const { return failure_; }

 private:
  bool Refuse(const std::string& reason);
  // Sets the failure from the host's error number, unless there is one already.
  void Fail(int error);

  // The host's part, the calls that differ between hosts (platform/posix/output_file.cpp,
  // platform/windows/output_file.cpp); what is refused, the units kept and the words of every
  // failure are the same everywhere (headless/output_file.cpp). An `error` is the host's error
  // number (errno, GetLastError()), put in words by ErrorText.
  //
  // Opens the device or FIFO under `name` to write into it (kind_ Device). False with failure()
  // set when it cannot; false without one when it turned out to be something else after all, or
  // the wait for a FIFO's reader was ended by `end_fd`.
  bool OpenDevice(const std::string& name, int end_fd);
  // Creates fresh_name_ beside the target for writing, only if nothing has that name: true with
  // fd_ open, false with `error` set (NameTaken when something had the name).
  bool OpenFresh(int& error);
  static bool NameTaken(int error);
  // Hands `count` bytes to fd_ at its position, or at `offset` for WriteOutAt (which leaves the
  // position where it was). Returns how many it took: `count`, or fewer with `error` set.
  std::size_t WriteOut(const std::uint8_t* bytes, std::size_t count, int& error);
  std::size_t WriteOutAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count, int& error);
  // Closes a device's fd_; false with `error` set when that fails.
  bool CloseDevice(int& error);
  // Closes the fresh file and puts it in place of its target when `keep` (cut to kept_bytes_ after
  // a failure), removes it otherwise. A failure of these is the output's failure where it has none
  // yet.
  void PutInPlace(bool keep);
  // Closes and removes the fresh file.
  void RemoveFresh();
  static std::string ErrorText(int error);

  // A fresh file renamed over its target at the end, or written in place: a device or a FIFO
  // opened for it, or one of the program's standard descriptors (which stays open).
  enum class Kind : std::uint8_t { Fresh, Device, Descriptor };

  Kind kind_ = Kind::Fresh;
  int fd_ = -1;
  int directory_ = -1;     // where the fresh file and its target are
  std::string fresh_name_;
  std::string target_name_;
  std::string shown_;  // as messages show it
  std::vector<std::uint8_t> buffer_;
  std::vector<std::size_t> unit_ends_;  // where in `buffer_` each unit ends
  std::uint64_t kept_bytes_ = 0;
  std::string failure_;
};

// Writes `bytes` as the whole of `name` in `directory` (a picture). Returns "" or the failure.
std::string WriteWholeFile(const OutputDirectory& directory, const std::string& name, const std::string& shown,
                           const std::vector<std::uint8_t>& bytes);

}  // namespace retrace
