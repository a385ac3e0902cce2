// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/show_state.h"

#include <algorithm>

#include "assets/assets.h"
#include "control/input.h"
#include "control/texts.h"
#include "display/display.h"
#include "display/palette.h"
#include "music/module_file.h"
#include "music/music.h"
#include "objects3d/objects3d_state.h"
#include "display/picture_memory.h"
#include "scenes/scene_table.h"
#include "scenes/text_writer.h"

namespace retrace {

void ResetShowState() {
  ResetDisplayState();
  // Until ExtractModule writes it out, the music module sits at the start of the frame buffer.
  std::copy_n(assets::EmbeddedModule, std::min<std::size_t>(assets::EmbeddedModuleSize, kFrameBytes),
              Display.FrameBuffer.begin());
  ResetPaletteState();
  ResetInputState();
  ResetTexts();
  ResetObjects3dState();
  ResetPictureMemory();
  ResetTextWriterState();
  ResetMusicState();
  ResetModuleFileState();
  for (const SceneModule& scene : AllScenes()) {
    if (scene.reset != nullptr) scene.reset();
  }
}

}  // namespace retrace
