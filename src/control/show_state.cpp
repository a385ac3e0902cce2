#include "control/show_state.h"

#include "control/input.h"
#include "control/texts.h"
#include "display/display.h"
#include "display/palette.h"
#include "objects3d/objects3d_state.h"
#include "scenes/closing_banner_scene.h"
#include "scenes/heart_dissolve_scene.h"
#include "scenes/picture_memory.h"
#include "scenes/text_writer.h"
#include "scenes/tumbling_bar_scene.h"
#include "scenes/twisted_column_scene.h"

namespace retrace {

void ResetShowState() {
  ResetDisplayState();
  ResetPaletteState();
  ResetInputState();
  ResetTexts();
  ResetObjects3dState();
  ResetTumblingBarSceneState();
  ResetTwistedColumnSceneState();
  ResetHeartDissolveSceneState();
  ResetClosingBannerSceneState();
  ResetPictureMemory();
  ResetTextWriterState();
}

}  // namespace retrace
