/*
 * Turns a stream of whole units into a file that appears under its target name only at the end.
 * Write gathers units in `buffer_` and marks their ends, Flush sends them and advances `kept_`,
 * and Commit cuts, closes and renames by what `kept_` says. `failure_` holds the first error and
 * stops later writes, while `fd_` at -1 makes Write, Overwrite and Discard do nothing. An
 * OutputFile only borrows its directory's descriptor, so the OutputDirectory must stay open until
 * Commit or Discard.
 */
#include "platform/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/headless/quote.h"

namespace retrace {

namespace {

// Units are gathered up to this size before they go to the file in one write.
constexpr std::size_t kFlushBytes = 64 * 1024;

// A name beside the target that no one can have guessed: "TARGET.partial-XXXXXX" (the target's
// part cut so that the name stays within the file system's 255 bytes).
std::string FreshName(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread, so that outputs may be written from several.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // At most 200 + 9 + 6 = 215 bytes.
  std::string name = target.substr(0, 200) + ".partial-";
  // The array's size counts its closing zero byte, hence the - 1: 62 characters to pick from.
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
  // For "/c" the slash itself is kept, since cutting at 0 would leave an empty directory.
  directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const OutputDirectory& directory, const std::string& name, const std::string& shown) {
  shown_ = shown;
  target_name_ = name;
  directory_ = directory.fd();
  // A path ending in a slash arrives here with an empty name.
  if (name.empty() || name == "." || name == "..") {
    failure_ = "cannot write " + Quote(shown_) + ": " + std::strerror(EISDIR);
    return false;
  }
  struct stat target {};
  // With flags 0 links are followed, so a link to a device is judged as the device. A target that
  // does not exist fails the call and passes.
  if (fstatat(directory_, name.c_str(), &target, 0) == 0 && !S_ISREG(target.st_mode)) {
    failure_ = "cannot write " + Quote(shown_) + ": " +
               (S_ISDIR(target.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    return false;
  }
  // Only a name already taken is worth another try; other errors end the loop with errno intact
  // for Fail.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    fresh_name_ = FreshName(name);
    fd_ = openat(directory_, fresh_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) Fail(errno);
  return fd_ >= 0;
}

void OutputFile::UseStandardOutput() {
  fd_ = STDOUT_FILENO;
  directory_ = -1;
  shown_ = "standard output";
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (fd_ < 0 || failed()) return;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  buffer_.insert(buffer_.end(), from, from + count);
  // Ends count from the start of the present buffer: units of 40 and 50 bytes give 40 and 90.
  unit_ends_.push_back(buffer_.size());
  if (buffer_.size() >= kFlushBytes) Flush();
}

bool OutputFile::Flush() {
  if (fd_ < 0 || failed()) return !failed();
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported.
      const int error = n < 0 ? errno : ENOSPC;
      // The units that reached the file whole stay; the one cut by the failure goes with the rest.
      const auto whole = std::upper_bound(unit_ends_.begin(), unit_ends_.end(), done);
      // With ends 40, 90 and 130 and 100 bytes sent, the first end past 100 is 130, so 90 bytes
      // are kept.
      kept_ += whole == unit_ends_.begin() ? 0 : *(whole - 1);
      buffer_.clear();
      unit_ends_.clear();
      Fail(error);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  kept_ += buffer_.size();
  buffer_.clear();
  unit_ends_.clear();
  return true;
}

void OutputFile::Overwrite(std::uint64_t offset, const void* bytes, std::size_t count) {
  // Only flushed bytes can be rewritten. A failed file is let through, so its header can still be
  // matched to the units it keeps.
  if (fd_ < 0 || directory_ < 0 || offset + count > kept_) return;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    // pwrite leaves the file position alone, so later units still go at the end.
    const ssize_t n = pwrite(fd_, from, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Nothing is kept of a file whose header may not tell the truth.
      kept_ = 0;
      if (!failed()) Fail(n < 0 ? errno : ENOSPC);
      return;
    }
    from += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

bool OutputFile::Commit() {
  if (fd_ < 0) return !failed();
  Flush();
  if (directory_ < 0) {
    fd_ = -1;  // standard output stays open for the program
    return !failed();
  }
  // Without a failure even an empty file is put in place.
  bool keep = !failed() || kept_ > 0;
  // Part of a cut unit may lie past `kept_`; it must go before the rename.
  if (failed() && keep && ftruncate(fd_, static_cast<off_t>(kept_)) != 0) keep = false;
  // Closing can report a write error that came late, and then no length is known to be good.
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
  // After Commit the descriptor is -1, so the destructor leaves the renamed file alone.
  if (fd_ < 0) return;
  if (directory_ >= 0) {
    close(fd_);
    unlinkat(directory_, fresh_name_.c_str(), 0);
  }
  fd_ = -1;
}

void OutputFile::Fail(int error) {
  if (failed()) return;
  failure_ = "cannot write " + (directory_ < 0 ? shown_ : Quote(shown_)) + ": " + std::strerror(error);
}

std::string WriteWholeFile(const OutputDirectory& directory, const std::string& name, const std::string& shown,
                           const std::vector<std::uint8_t>& bytes) {
  OutputFile file;
  if (file.Create(directory, name, shown)) {
    // The bytes are one unit, so a write cut short keeps nothing and Commit removes the file.
    file.Write(bytes.data(), bytes.size());
    file.Commit();
  }
  return file.failure();
}

}  // namespace retrace
