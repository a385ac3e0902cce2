#include "music/module_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"

namespace retrace {

ModuleFileState ModuleFile;

namespace {

sigset_t g_mask_before_hold;

// The place for the private directory: the user's runtime directory, or else the temporary one.
std::string PrivateBase() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
  }
  return "/tmp";
}

// While the file exists, the signals that would end the program without its exit path wait, so
// the file is always gone before they take effect.
void HoldEndingSignals() {
  if (ModuleFile.SignalsHeld) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  ModuleFile.SignalsHeld = pthread_sigmask(SIG_BLOCK, &ending, &g_mask_before_hold) == 0;
}

void ReleaseEndingSignals() {
  if (!ModuleFile.SignalsHeld) return;
  ModuleFile.SignalsHeld = false;
  pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

// Makes the run's private directory (mode 0700) and opens it; returns the descriptor or -1.
int MakePrivateDirectory() {
  std::string pattern = PrivateBase() + "/retrace-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) return -1;
  ModuleFile.TempDirectory = path.data();
  return open(path.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void WriteAll(int file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(file, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // what was written is not checked: a short file only fails to load
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void ResetModuleFileState() {
  DeleteTempFile();
  ModuleFile = ModuleFileState{};
}

int CreateFreshFile(int directory, const char* name) {
  return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void ExtractModule() {
  HoldEndingSignals();
  ModuleFile.DirectoryHandle = MakePrivateDirectory();
  const int file = ModuleFile.DirectoryHandle >= 0 ? CreateFreshFile(ModuleFile.DirectoryHandle, kTempFileName) : -1;
  if (file < 0) {
    WaitTwentyFrames();
  } else {
    ModuleFile.FileCreated = true;
    ModuleFile.TempFilePath = ModuleFile.TempDirectory + "/" + kTempFileName;
    WriteAll(file, Display.FrameBuffer.data(), std::min<std::size_t>(assets::EmbeddedModuleSize, kFrameBytes));
    close(file);
  }
  // This also erases the module from memory; from here on only the music library has it.
  Display.FrameBuffer.fill(0);
}

void DeleteTempFile() {
  if (ModuleFile.DirectoryHandle >= 0) {
    if (ModuleFile.FileCreated) unlinkat(ModuleFile.DirectoryHandle, kTempFileName, 0);
    close(ModuleFile.DirectoryHandle);
  }
  if (!ModuleFile.TempDirectory.empty()) rmdir(ModuleFile.TempDirectory.c_str());
  ModuleFile.DirectoryHandle = -1;
  ModuleFile.FileCreated = false;
  ModuleFile.TempDirectory.clear();
  ModuleFile.TempFilePath.clear();
  ReleaseEndingSignals();
}

}  // namespace retrace
