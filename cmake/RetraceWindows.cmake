# SPDX-License-Identifier: GPL-2.0-or-later
# What the Windows build (a cross configure with cmake/WindowsToolchain.cmake, made by
# scripts/build-windows) takes from outside:
#   RETRACE_HOST_BUILD  a native build tree of this project, for the tools the build runs
# and, through pkg-config, SDL2, libmikmod, libpng and zlib built for Windows.
set(RETRACE_HOST_BUILD "" CACHE PATH "Native build tree whose tools the Windows build runs")
if(NOT IS_DIRECTORY "${RETRACE_HOST_BUILD}")
  message(FATAL_ERROR "The Windows programs are built by scripts/build-windows (RETRACE_HOST_BUILD unset)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RetraceHostTools.cmake)

# The libraries are static, so each brings along what it links itself (pkg-config's --static
# lists), under the names the native build gives them.
find_package(PkgConfig REQUIRED)
function(retrace_static_module name module)
  pkg_check_modules(${name} REQUIRED ${module})
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${name}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${name}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${${name}_STATIC_LDFLAGS}")
endfunction()
retrace_static_module(SDL2 sdl2)
retrace_static_module(MIKMOD libmikmod)
retrace_static_module(LIBPNG libpng)
retrace_static_module(ZLIB zlib)
# mikmod.h declares its functions as a DLL's unless told the library is linked in.
set_property(TARGET PkgConfig::MIKMOD APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS MIKMOD_STATIC)

# Windows 10's interfaces (the high-resolution waitable timer, GetTempPath2W where it exists); the
# wide-character forms of every Windows call.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
