// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/headless/quote.h"
#include "platform/posix/posix_files.h"

namespace retrace {

namespace {

// Units are gathered up to this size before they go to the file in one write.
constexpr std::size_t kFlushBytes = 64 * 1024;
// How often a FIFO without a reader is looked at again.
constexpr int kReaderWaitMs = 50;

bool IsDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); }

constexpr const char* kStandardNames[] = {"standard input", "standard output", "standard error"};

// A name beside the target that no one can have guessed: "TARGET.partial-XXXXXX" (the target's
// part cut so that the name stays within the file system's 255 bytes).
std::string FreshName(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread, so that outputs may be written from several.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = target.substr(0, 200) + ".partial-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

OutputDirectory::~OutputDirectory() {
  if (fd_ >= 0) close(fd_);
}

bool OutputDirectory::Open(const std::string& path, const std::string& what) {
  fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) failure_ = "cannot write " + what + ": " + std::strerror(errno);
  return fd_ >= 0;
}

void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const auto slash = path.rfind('/');
  directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

OutputFile::~OutputFile() { Discard(); }

OutputTarget LookAtOutputTarget(int directory, const std::string& name, int* descriptor) {
  struct stat target {};
  if (fstatat(directory, name.c_str(), &target, 0) != 0) return OutputTarget::Nothing;
  if (S_ISDIR(target.st_mode)) return OutputTarget::Directory;
  if (IsDevice(target)) return OutputTarget::Device;
  if (!S_ISREG(target.st_mode)) return OutputTarget::Other;
  // Standard input too would be replaced as any file is: it is only read, from the file opened.
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat standard {};
    if (fstat(fd, &standard) == 0 && standard.st_dev == target.st_dev && standard.st_ino == target.st_ino) {
      if (descriptor != nullptr) *descriptor = fd;
      return OutputTarget::OwnDescriptor;
    }
  }
  return OutputTarget::RegularFile;
}

std::vector<std::string> EntryNames(const OutputDirectory& directory) {
  std::vector<std::string> names;
  DIR* entries = fdopendir(fcntl(directory.fd(), F_DUPFD_CLOEXEC, 0));
  if (entries == nullptr) return names;
  while (const dirent* entry = readdir(entries)) names.emplace_back(entry->d_name);
  closedir(entries);
  return names;
}

bool OutputFile::Create(const OutputDirectory& directory, const std::string& name, const std::string& shown,
                        bool into_device, int end_fd) {
  shown_ = Quote(shown);
  target_name_ = name;
  directory_ = directory.fd();
  if (name.empty() || name == "." || name == "..") return Refuse(std::strerror(EISDIR));
  int descriptor = -1;
  switch (LookAtOutputTarget(directory_, name, &descriptor)) {
    case OutputTarget::Nothing:
    case OutputTarget::RegularFile:
      break;
    case OutputTarget::Device:
      if (!into_device) {
        return Refuse("a device or a FIFO, which only --log writes into (this output is made whole under a fresh "
                      "name, then renamed over its own)");
      }
      if (OpenDevice(name, end_fd) || failed()) return !failed();
      // Still a device: the wait for a reader was ended. Otherwise a file by now, replaced as ever.
      if (LookAtOutputTarget(directory_, name) == OutputTarget::Device) return false;
      break;
    case OutputTarget::OwnDescriptor:
      if (!into_device) {
        return Refuse("it is the program's own " + std::string(kStandardNames[descriptor]) +
                      ", which only --log writes into");
      }
      fd_ = descriptor;
      kind_ = Kind::Descriptor;
      return true;
    case OutputTarget::Directory:
      return Refuse(std::strerror(EISDIR));
    case OutputTarget::Other:
      return Refuse("not a regular file");
  }
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    fresh_name_ = FreshName(name);
    fd_ = CreateFreshFile(directory_, fresh_name_.c_str(), 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) Fail(errno);
  return fd_ >= 0;
}

bool OutputFile::Refuse(const std::string& reason) {
  failure_ = "cannot write " + shown_ + ": " + reason;
  return false;
}

bool OutputFile::OpenDevice(const std::string& name, int end_fd) {
  // Not blocking: a FIFO without a reader refuses the open (ENXIO) rather than hold it, and is
  // tried again until it has one.
  for (;;) {
    fd_ = openat(directory_, name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 || errno != ENXIO) break;
    pollfd end{end_fd, POLLIN, 0};
    if (poll(&end, end_fd >= 0 ? 1 : 0, kReaderWaitMs) > 0) return false;
  }
  if (fd_ < 0) {
    Fail(errno);
    return false;
  }
  struct stat opened {};
  // Opened, not yet written: a regular file swapped in meanwhile is not written through.
  if (fstat(fd_, &opened) != 0 || !IsDevice(opened)) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  // Written as standard output is: a slow reader holds the writer up.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  kind_ = Kind::Device;
  return true;
}

void OutputFile::UseStandardOutput() {
  fd_ = STDOUT_FILENO;
  kind_ = Kind::Descriptor;
  shown_ = kStandardNames[STDOUT_FILENO];
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (fd_ < 0 || failed()) return;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  buffer_.insert(buffer_.end(), from, from + count);
  unit_ends_.push_back(buffer_.size());
  if (buffer_.size() >= kFlushBytes) Flush();
}

bool OutputFile::Flush() {
  if (fd_ < 0 || failed()) return !failed();
  const std::size_t done = WriteAll(buffer_.data(), buffer_.size(), [this](const std::uint8_t* at, std::size_t left,
                                                                           std::size_t) { return write(fd_, at, left); });
  const int error = errno;
  if (done < buffer_.size()) {
    // The units that reached the file whole stay; the one cut by the failure goes with the rest.
    const auto whole = std::upper_bound(unit_ends_.begin(), unit_ends_.end(), done);
    kept_bytes_ += whole == unit_ends_.begin() ? 0 : *(whole - 1);
    Fail(error);
  } else {
    kept_bytes_ += buffer_.size();
  }
  buffer_.clear();
  unit_ends_.clear();
  return !failed();
}

void OutputFile::Overwrite(std::uint64_t offset, const void* bytes, std::size_t count) {
  if (fd_ < 0 || kind_ != Kind::Fresh || offset + count > kept_bytes_) return;
  const auto write_some = [this, offset](const std::uint8_t* at, std::size_t left, std::size_t done) {
    return pwrite(fd_, at, left, static_cast<off_t>(offset + done));
  };
  if (WriteAll(static_cast<const std::uint8_t*>(bytes), count, write_some) != count) {
    // Nothing is kept of a file whose header may not tell the truth.
    const int error = errno;
    kept_bytes_ = 0;
    Fail(error);
  }
}

bool OutputFile::Commit() {
  if (fd_ < 0) return !failed();
  Flush();
  if (kind_ != Kind::Fresh) {
    // A standard descriptor stays open for the program.
    if (kind_ == Kind::Device && close(fd_) != 0) Fail(errno);
    fd_ = -1;
    return !failed();
  }
  bool keep = !failed() || kept_bytes_ > 0;
  if (failed() && keep && ftruncate(fd_, static_cast<off_t>(kept_bytes_)) != 0) keep = false;
  if (close(fd_) != 0 && !failed()) {
    Fail(errno);
    keep = false;
  }
  fd_ = -1;
  if (keep && renameat(directory_, fresh_name_.c_str(), directory_, target_name_.c_str()) != 0) {
    if (!failed()) Fail(errno);
    keep = false;
  }
  if (!keep) unlinkat(directory_, fresh_name_.c_str(), 0);
  return !failed();
}

void OutputFile::Discard() {
  if (fd_ < 0) return;
  if (kind_ != Kind::Descriptor) close(fd_);
  if (kind_ == Kind::Fresh) unlinkat(directory_, fresh_name_.c_str(), 0);
  fd_ = -1;
}

void OutputFile::Fail(int error) {
  if (failed()) return;
  failure_ = "cannot write " + shown_ + ": " + std::strerror(error);
}

std::string WriteWholeFile(const OutputDirectory& directory, const std::string& name, const std::string& shown,
                           const std::vector<std::uint8_t>& bytes) {
  OutputFile file;
  if (file.Create(directory, name, shown)) {
    file.Write(bytes.data(), bytes.size());
    file.Commit();
  }
  return file.failure();
}

}  // namespace retrace
