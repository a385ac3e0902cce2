#include "control/show_state.h"

#include "control/input.h"
#include "display/display.h"
#include "display/palette.h"

namespace retrace {

void ResetShowState() {
  ResetDisplayState();
  ResetPaletteState();
  ResetInputState();
}

}  // namespace retrace
