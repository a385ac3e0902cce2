// SPDX-License-Identifier: GPL-2.0-or-later
// The private file on a POSIX host. Everything goes through descriptors: the temporary place is
// opened once, the directory is made and opened relative to it, the file relative to the directory.
// A name is only ever looked up inside a directory we hold open, so moving things around under the
// paths cannot redirect us.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_files.h"

namespace retrace {

std::vector<std::string> TemporaryPlaces() {
  std::vector<std::string> places;
  auto add = [&places](const std::string& place) {
    for (const std::string& known : places) {
      if (known == place) return;
    }
    places.push_back(place);
  };
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') add(value);
  }
  add("/tmp");
  return places;
}

int CreateFreshFile(int directory, const char* name, mode_t permissions) {
  return openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
}

namespace {

constexpr int kNameAttempts = 100;

// "retrace-" and six random letters or digits, as mkdtemp would make.
bool RandomDirectoryName(std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6];
  if (getentropy(random, sizeof random) != 0) return false;
  name = "retrace-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return true;
}

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace

struct PrivateFile::Host {
  int place = -1;  // the temporary place the directory is in
  std::string directory_name;
  bool directory_known = false;  // its device and inode, as made, to know it again
  dev_t directory_device = 0;
  ino_t directory_inode = 0;
  int directory = -1;
  std::string file_name;
  bool file_made = false;
  int file = -1;  // until handed to the stream

  // Tries one place; on failure removes what it made there and sets errno.
  bool TryPlace(const std::string& where, const char* name, const std::uint8_t* bytes, std::size_t count) {
    place = open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place < 0) return false;
    bool made = false;
    for (int attempt = 0; attempt < kNameAttempts && !made; ++attempt) {
      if (!RandomDirectoryName(directory_name)) return Fail();
      made = mkdirat(place, directory_name.c_str(), 0700) == 0;
      if (!made && errno != EEXIST) return Fail();
    }
    if (!made) return Fail();
    // Known by its device and inode from now on; someone may move it before we open it.
    struct stat made_stat {};
    if (fstatat(place, directory_name.c_str(), &made_stat, AT_SYMLINK_NOFOLLOW) != 0) return Fail();
    directory_known = true;
    directory_device = made_stat.st_dev;
    directory_inode = made_stat.st_ino;
    directory = openat(place, directory_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) return Fail();
    struct stat opened {};
    if (fstat(directory, &opened) != 0) return Fail();
    if (opened.st_dev != directory_device || opened.st_ino != directory_inode) {
      errno = EEXIST;  // not the directory we made: someone put another in its place
      return Fail();
    }
    file_name = name;
    file = CreateFreshFile(directory, name);
    if (file < 0) return Fail();
    file_made = true;
    const auto write_some = [this](const std::uint8_t* at, std::size_t left, std::size_t) { return write(file, at, left); };
    if (WriteAll(bytes, count, write_some) != count || lseek(file, 0, SEEK_SET) != 0) return Fail();
    return true;
  }

  bool Fail() {
    const int error = errno;
    Remove();
    errno = error;
    return false;
  }

  void Remove() {
    CloseIfOpen(file);
    if (directory >= 0 && file_made) unlinkat(directory, file_name.c_str(), 0);
    file_made = false;
    CloseIfOpen(directory);
    if (place >= 0 && directory_known) {
      // What is under the name now may not be ours: someone may have moved ours away and made
      // another there.
      struct stat now {};
      if (fstatat(place, directory_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
          now.st_dev == directory_device && now.st_ino == directory_inode) {
        unlinkat(place, directory_name.c_str(), AT_REMOVEDIR);
      }
    }
    directory_name.clear();
    directory_known = false;
    directory_device = 0;
    directory_inode = 0;
    CloseIfOpen(place);
  }
};

PrivateFile::PrivateFile() : host_(std::make_unique<Host>()) {}

PrivateFile::~PrivateFile() { Remove(); }

bool PrivateFile::CreateInTemporaryPlace(const char* name, const std::uint8_t* bytes, std::size_t count,
                                         std::string& tried) {
  for (const std::string& where : TemporaryPlaces()) {
    if (host_->TryPlace(where, name, bytes, count)) {
      path_ = where + "/" + host_->directory_name + "/" + name;
      return true;
    }
    tried += (tried.empty() ? "" : "; ") + where + ": " + std::strerror(errno);
  }
  return false;
}

std::FILE* PrivateFile::TakeForReading() {
  if (host_->file < 0) return nullptr;
  std::FILE* stream = fdopen(host_->file, "rb");
  if (stream != nullptr) host_->file = -1;
  return stream;
}

void PrivateFile::RemoveFromHost() { host_->Remove(); }

bool PrivateFile::exists() const { return host_->file_made; }

}  // namespace retrace
