// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's outputs, as every host writes them: what is refused and in which words, the units
// gathered and the whole ones kept after a failure, when a fresh file is kept. The calls that make,
// write, rename and remove files are the host's (platform/posix/output_file.cpp,
// platform/windows/output_file.cpp), as are looking at a target and opening a directory.
#include "platform/headless/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/headless/quote.h"

namespace retrace {

namespace {

// Units are gathered up to this size before they go to the file in one write.
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr int kFreshNameAttempts = 100;

constexpr const char* kStandardNames[] = {"standard input", "standard output", "standard error"};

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

OutputFile::~OutputFile() { Discard(); }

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
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts && fd_ < 0; ++attempt) {
    fresh_name_ = FreshName(name);
    if (!OpenFresh(error) && !NameTaken(error)) break;
  }
  if (fd_ < 0) Fail(error);
  return fd_ >= 0;
}

bool OutputFile::Refuse(const std::string& reason) {
  failure_ = "cannot write " + shown_ + ": " + reason;
  return false;
}

void OutputFile::Fail(int error) {
  if (!failed()) Refuse(ErrorText(error));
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
  int error = 0;
  const std::size_t done = WriteOut(buffer_.data(), buffer_.size(), error);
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
  int error = 0;
  if (WriteOutAt(offset, static_cast<const std::uint8_t*>(bytes), count, error) != count) {
    // Nothing is kept of a file whose header may not tell the truth.
    kept_bytes_ = 0;
    Fail(error);
  }
}

bool OutputFile::Commit() {
  if (fd_ < 0) return !failed();
  Flush();
  if (kind_ != Kind::Fresh) {
    // A standard descriptor stays open for the program.
    int error = 0;
    if (kind_ == Kind::Device && !CloseDevice(error)) Fail(error);
    fd_ = -1;
    return !failed();
  }
  PutInPlace(!failed() || kept_bytes_ > 0);
  fd_ = -1;
  return !failed();
}

void OutputFile::Discard() {
  if (fd_ < 0) return;
  int error = 0;
  if (kind_ == Kind::Fresh) {
    RemoveFresh();
  } else if (kind_ == Kind::Device) {
    CloseDevice(error);
  }
  fd_ = -1;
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
