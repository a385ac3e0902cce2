// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's outputs on a POSIX host: everything relative to the open directory, the fresh
// file created O_EXCL without following links and renamed over its target with renameat (a link
// under the target's name is replaced itself); a FIFO is waited on until it has a reader.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/headless/output_file.h"
#include "platform/posix/posix_files.h"

namespace retrace {

namespace {

// How often a FIFO without a reader is looked at again.
constexpr int kReaderWaitMs = 50;

bool IsDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); }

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

bool OutputFile::OpenFresh(int& error) {
  fd_ = CreateFreshFile(directory_, fresh_name_.c_str(), 0666);
  if (fd_ < 0) error = errno;
  return fd_ >= 0;
}

bool OutputFile::NameTaken(int error) { return error == EEXIST; }

void OutputFile::UseStandardOutput() {
  fd_ = STDOUT_FILENO;
  kind_ = Kind::Descriptor;
  shown_ = "standard output";
}

std::size_t OutputFile::WriteOut(const std::uint8_t* bytes, std::size_t count, int& error) {
  const std::size_t done =
      WriteAll(bytes, count, [this](const std::uint8_t* at, std::size_t left, std::size_t) { return write(fd_, at, left); });
  if (done < count) error = errno;
  return done;
}

std::size_t OutputFile::WriteOutAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count, int& error) {
  const auto write_some = [this, offset](const std::uint8_t* at, std::size_t left, std::size_t done) {
    return pwrite(fd_, at, left, static_cast<off_t>(offset + done));
  };
  const std::size_t done = WriteAll(bytes, count, write_some);
  if (done < count) error = errno;
  return done;
}

bool OutputFile::CloseDevice(int& error) {
  if (close(fd_) == 0) return true;
  error = errno;
  return false;
}

void OutputFile::PutInPlace(bool keep) {
  if (failed() && keep && ftruncate(fd_, static_cast<off_t>(kept_bytes_)) != 0) keep = false;
  if (close(fd_) != 0 && !failed()) {
    Fail(errno);
    keep = false;
  }
  fd_ = -1;
  if (keep && renameat(directory_, fresh_name_.c_str(), directory_, target_name_.c_str()) != 0) {
    Fail(errno);
    keep = false;
  }
  if (!keep) unlinkat(directory_, fresh_name_.c_str(), 0);
}

void OutputFile::RemoveFresh() {
  close(fd_);
  fd_ = -1;
  unlinkat(directory_, fresh_name_.c_str(), 0);
}

std::string OutputFile::ErrorText(int error) { return std::strerror(error); }

}  // namespace retrace
