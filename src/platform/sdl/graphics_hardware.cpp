// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/graphics_hardware.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace retrace {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
}

bool SoftwareAsked() {
  if (Set("LIBGL_ALWAYS_SOFTWARE")) return true;
  const char* gallium = std::getenv("GALLIUM_DRIVER");
  return gallium != nullptr && (std::strcmp(gallium, "llvmpipe") == 0 || std::strcmp(gallium, "softpipe") == 0);
}

// A render node or a primary node this process may open, as Mesa's hardware drivers need.
bool DirectRenderingDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) != 0 && name.rfind("card", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

// On an X server: whether it offers direct rendering at all. Elsewhere (Wayland, the console) the
// device decides.
bool ServerRendersDirectly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &event, &error) == True ||
         XQueryExtension(info.info.x11.display, "DRI2", &opcode, &event, &error) == True;
}

}  // namespace

bool GraphicsHardwareLikely(SDL_Window* window) {
  return !SoftwareAsked() && DirectRenderingDevice() && ServerRendersDirectly(window);
}

}  // namespace retrace
