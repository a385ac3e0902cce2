# SPDX-License-Identifier: GPL-2.0-or-later
# The libretro core: retrace_libretro.so, or retrace_libretro.dll on Windows (the name frontends
# look for: NAME_libretro), made of the show's core and the entry points, with libretro.h from
# RETRACE_LIBRETRO_INCLUDE_DIR. Only the retro_ entry points are exported; the show's own names stay
# inside.
file(GLOB RETRACE_LIBRETRO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/libretro/*.cpp)
add_library(retrace_libretro MODULE ${RETRACE_LIBRETRO_SOURCES})
retrace_target_defaults(retrace_libretro)
set_target_properties(retrace_libretro PROPERTIES PREFIX "")
target_include_directories(retrace_libretro PRIVATE ${RETRACE_LIBRETRO_INCLUDE_DIR})
target_compile_definitions(retrace_libretro PRIVATE RETRACE_VERSION="${PROJECT_VERSION}")
target_link_libraries(retrace_libretro PRIVATE retrace_core)
if(WIN32)
  # The same entry points by name, listed for the linker (which refuses a name the core lacks). A
  # DLL needs no pin to stay loaded: the music library is linked into it, so nothing in the process
  # keeps a pointer into the core once it is unloaded (and the show's thread is joined by then).
  set(RETRACE_LIBRETRO_EXPORTS ${CMAKE_SOURCE_DIR}/src/platform/libretro/exports.def)
  target_sources(retrace_libretro PRIVATE ${RETRACE_LIBRETRO_EXPORTS})
else()
  # The show's core goes into a shared object too. Position-independent code; and since nothing
  # outside the core may replace its functions, the compiler may inline them as before.
  set_property(TARGET retrace_core PROPERTY POSITION_INDEPENDENT_CODE ON)
  target_compile_options(retrace_core PRIVATE -fno-semantic-interposition)
  # It stays loaded once loaded: the music library, a shared library of the system that may
  # outlive the core in the process, keeps a pointer to the core's output driver.
  set(RETRACE_LIBRETRO_EXPORTS ${CMAKE_SOURCE_DIR}/src/platform/libretro/exports.map)
  target_link_options(retrace_libretro PRIVATE -Wl,--version-script=${RETRACE_LIBRETRO_EXPORTS} -Wl,--no-undefined
                      -Wl,-z,nodelete)
  set_property(TARGET retrace_libretro APPEND PROPERTY LINK_DEPENDS ${RETRACE_LIBRETRO_EXPORTS})
endif()
