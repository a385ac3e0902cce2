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
#include "scenes/closing_banner_scene.h"
#include "scenes/figure_zoom_scene.h"
#include "scenes/flower_text_scene.h"
#include "scenes/heart_dissolve_scene.h"
#include "scenes/hidden_part_scene.h"
#include "scenes/hill_landscape_scene.h"
#include "scenes/picture_memory.h"
#include "scenes/text_writer.h"
#include "scenes/title_wave_scene.h"
#include "scenes/tumbling_bar_scene.h"
#include "scenes/twisted_column_scene.h"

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
  ResetTumblingBarSceneState();
  ResetTwistedColumnSceneState();
  ResetHeartDissolveSceneState();
  ResetHillLandscapeSceneState();
  ResetClosingBannerSceneState();
  ResetHiddenPartSceneState();
  ResetPictureMemory();
  ResetTextWriterState();
  ResetMusicState();
  ResetModuleFileState();
  ResetTitleWaveSceneState();
  ResetFlowerTextSceneState();
  ResetFigureZoomSceneState();
}

}  // namespace retrace
