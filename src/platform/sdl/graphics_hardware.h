// SPDX-License-Identifier: GPL-2.0-or-later
// Whether OpenGL would be drawn by graphics hardware, told without loading OpenGL. Mesa's software
// rasterisers (llvmpipe, softpipe: Xvfb, a virtual machine, a desktop without a GPU driver) cost more
// than the window's own drawing, and loading one costs tens of megabytes and a thread per core that
// stay for the whole show. A GL context would say for sure, but Mesa stays loaded once it has been.
#pragma once

#include <SDL.h>

namespace retrace {

// False where OpenGL cannot be drawn by hardware: Mesa is told to draw in software
// (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER=llvmpipe or softpipe), no direct-rendering device can be
// opened (/dev/dri), or the window is on an X server that offers no direct rendering (neither DRI3
// nor DRI2, as Xvfb). True otherwise: a GPU is likely, to be confirmed by the context once made.
bool GraphicsHardwareLikely(SDL_Window* window);

}  // namespace retrace
