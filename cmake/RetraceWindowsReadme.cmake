# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the Windows zip's README.txt (cmake -P, from scripts/build-windows): the text of
# dist/windows/README.txt.in, then the licence of everything linked into the programs, each as its
# own source ships it.
#   OUT             the README.txt to write
#   SOURCE_DIR      retrace's sources
#   DEBIAN_SOURCES  where scripts/install-deps unpacked Debian's sources of the libraries
#   VERSION         retrace's version
# The policies of today: under the old ones "@VERSION@" in a quoted argument is a variable's value
# already, and the placeholder is never found.
cmake_minimum_required(VERSION 3.20)
file(READ ${SOURCE_DIR}/dist/windows/README.txt.in text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(GLOB sdl ${DEBIAN_SOURCES}/libsdl2-*/LICENSE.txt)
file(GLOB mikmod ${DEBIAN_SOURCES}/libmikmod-*/COPYING.LESSER)
file(GLOB png ${DEBIAN_SOURCES}/libpng1.6-*/LICENSE)
set(licences
  "SDL 2" "${sdl}"
  "libmikmod" "${mikmod}"
  "libpng" "${png}"
  "zlib (Debian's notice)" /usr/share/doc/libz-mingw-w64/copyright
  "mingw-w64 runtime and winpthreads (Debian's notice)" /usr/share/doc/mingw-w64-x86-64-dev/copyright
  "GCC runtime libraries (Debian's notice)" /usr/share/doc/gcc-mingw-w64-base/copyright)
while(licences)
  list(POP_FRONT licences name path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "the licence of ${name} is missing (${path})")
  endif()
  file(READ "${path}" licence)
  string(APPEND text "\n\n======== ${name} ========\n\n${licence}")
endwhile()
# Notepad and every editor on Windows read CR LF.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
