// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/module_file.h"

#include <algorithm>

#include "assets/assets.h"
#include "display/display.h"

namespace retrace {

ModuleFileState ModuleFile;

void ResetModuleFileState() { DeleteTempFile(); }

void ExtractModule() {
  const std::size_t size = std::min<std::size_t>(assets::EmbeddedModuleSize, kFrameBytes);
  if (!ModuleFile.File.Create(kTempFileName, Display.FrameBuffer.data(), size)) WaitTwentyFrames();
  // This also erases the module from memory; from here on only the music library has it.
  Display.FrameBuffer.fill(0);
}

std::FILE* OpenTempFileForLoading() { return ModuleFile.File.TakeForReading(); }

void DeleteTempFile() { ModuleFile.File.Remove(); }

}  // namespace retrace
