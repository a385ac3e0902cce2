# SPDX-License-Identifier: GPL-2.0-or-later
# What the page build (an Emscripten configure, made by scripts/build-web) takes from outside:
#   RETRACE_HOST_BUILD  a native build tree of this project, for the tools the build runs
#   RETRACE_WEB_DEPS    a prefix holding libmikmod and zlib compiled to WebAssembly (include/, lib/)
set(RETRACE_HOST_BUILD "" CACHE PATH "Native build tree whose tools the page build runs")
set(RETRACE_WEB_DEPS "" CACHE PATH "Prefix of libmikmod and zlib built for WebAssembly")
if(NOT IS_DIRECTORY "${RETRACE_HOST_BUILD}" OR NOT IS_DIRECTORY "${RETRACE_WEB_DEPS}")
  message(FATAL_ERROR "The page is built by scripts/build-web (RETRACE_HOST_BUILD and RETRACE_WEB_DEPS unset)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/RetraceHostTools.cmake)

foreach(library IN ITEMS mikmod z)
  add_library(retrace_web_${library} STATIC IMPORTED)
  set_target_properties(retrace_web_${library} PROPERTIES
    IMPORTED_LOCATION ${RETRACE_WEB_DEPS}/lib/lib${library}.a
    INTERFACE_INCLUDE_DIRECTORIES ${RETRACE_WEB_DEPS}/include)
endforeach()
