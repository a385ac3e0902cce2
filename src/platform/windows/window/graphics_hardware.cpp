// SPDX-License-Identifier: GPL-2.0-or-later
// On Windows the renderers SDL offers first draw through Direct3D, which every desktop has
// (Windows' own software rasteriser where there is no GPU driver): a renderer is always worth
// trying, and SDL falls back by itself.
#include "platform/sdl/graphics_hardware.h"

namespace retrace {

bool GraphicsHardwareLikely(SDL_Window* /*window*/) { return true; }

}  // namespace retrace
