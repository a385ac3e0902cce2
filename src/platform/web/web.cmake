# SPDX-License-Identifier: GPL-2.0-or-later
# The page: the show, its web backend and the recorder compiled to WebAssembly, and the page's own
# files beside them, in ${CMAKE_BINARY_DIR}/page. Included by the top-level CMakeLists.txt in an
# Emscripten build (scripts/build-web), with RETRACE_CORE_SOURCES and RETRACE_ASSET_SOURCES set.

# The recorder ends a recording by raising QuitRequested, and the show catches it: C++ exceptions.
set(RETRACE_WEB_EXCEPTIONS -fexceptions)

list(FILTER RETRACE_CORE_SOURCES EXCLUDE REGEX "/png_file\\.cpp$")
add_library(retrace_core STATIC ${RETRACE_CORE_SOURCES} ${RETRACE_ASSET_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/platform/web/no_picture_files.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/web/no_programs.cpp)
retrace_target_defaults(retrace_core)
set_source_files_properties(${RETRACE_ASSET_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
target_compile_options(retrace_core PUBLIC ${RETRACE_WEB_EXCEPTIONS})
target_link_libraries(retrace_core PUBLIC retrace_web_mikmod retrace_web_z)

set(RETRACE_PAGE_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page's files are left")
add_executable(retrace_web
  ${CMAKE_SOURCE_DIR}/src/platform/web/web_backend.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/web/web_entry.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/web/web_picture.cpp)
retrace_target_defaults(retrace_web)
target_link_libraries(retrace_web PRIVATE retrace_core)
set_target_properties(retrace_web PROPERTIES OUTPUT_NAME retrace SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${RETRACE_PAGE_DIR})
target_link_options(retrace_web PRIVATE
  ${RETRACE_WEB_EXCEPTIONS}
  --no-entry
  # An ES module the page imports; no Node.js, no workers, no threads.
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createRetrace -sENVIRONMENT=web
  # The retrace wait suspends the show and gives the browser its turn.
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  # The canvas's picture grows with the screen it is shown on.
  -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString']"
  )

# The page's own files, copied beside the compiled show.
set(RETRACE_PAGE_SOURCES index.html page.js picture.js show-clock.js sound.js sound-worklet.js sample-ring.js)
set(RETRACE_PAGE_FILES)
foreach(file IN LISTS RETRACE_PAGE_SOURCES)
  add_custom_command(
    OUTPUT ${RETRACE_PAGE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${RETRACE_PAGE_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND RETRACE_PAGE_FILES ${RETRACE_PAGE_DIR}/${file})
endforeach()
add_custom_target(page ALL DEPENDS retrace_web ${RETRACE_PAGE_FILES})
