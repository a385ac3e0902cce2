# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (scripts/build-windows uses it).
#
# The -posix compilers: GCC's thread model for Windows otherwise has no std::thread or std::mutex.
# Libraries come only from the mingw root and from the prefix that scripts/build-windows builds
# SDL2, libmikmod and libpng into (RETRACE_WINDOWS_PREFIX), never from this machine's own; and only
# their static forms, so that the programs need no DLL but Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RETRACE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RETRACE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RETRACE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RETRACE_MINGW_TRIPLE}-windres)

if(NOT RETRACE_WINDOWS_PREFIX)
  if(DEFINED ENV{RETRACE_WINDOWS_PREFIX})
    set(RETRACE_WINDOWS_PREFIX $ENV{RETRACE_WINDOWS_PREFIX})
  else()
    get_filename_component(RETRACE_WINDOWS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-windows/prefix ABSOLUTE)
  endif()
endif()
# try_compile's projects read this file again and need the same prefix.
set(ENV{RETRACE_WINDOWS_PREFIX} ${RETRACE_WINDOWS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RETRACE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${RETRACE_MINGW_TRIPLE} ${RETRACE_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${RETRACE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config reads only the .pc files of the prefix and of the mingw root (zlib).
set(ENV{PKG_CONFIG_LIBDIR} ${RETRACE_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${RETRACE_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and the threads library go into each program, and into the libretro core
# (a module library).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
