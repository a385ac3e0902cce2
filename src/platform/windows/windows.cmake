# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows programs' own parts: the forms of the host's services come in through the source
# lists; here, what only a Windows program has (its resources, its manifest, binary files), and the
# tests cross-built to run under Wine.
foreach(target IN ITEMS retrace_core retrace_sdl retrace retrace-record)
  target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/src/platform/windows/posix_compat.h)
endforeach()
# Random names from the system's generator; the owner-only directory's security descriptor.
target_link_libraries(retrace_core PUBLIC bcrypt advapi32)

# Every file is opened in binary, the standard streams too: a log line, a key file or a picture is
# the same bytes as on Linux.
add_library(retrace_windows_program OBJECT ${CMAKE_SOURCE_DIR}/src/platform/windows/program/binary_streams.cpp)
retrace_target_defaults(retrace_windows_program)
set(RETRACE_BINARY_MODE /usr/${RETRACE_MINGW_TRIPLE}/lib/binmode.o retrace_windows_program)

# The icon (the desktop entry's, in an icon file), the manifest (UTF-8 for every narrow string,
# DPI awareness, Windows 10) and the version, for Explorer's properties.
enable_language(RC)
set(retrace_description "retrace, a demo in a window")
set(retrace-record_description "retrace-record, the demo recorded as pictures and sound")
foreach(program IN ITEMS retrace retrace-record)
  set(RETRACE_PROGRAM_DESCRIPTION ${${program}_description})
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/${program}.rc)
  target_link_libraries(${program} PRIVATE ${RETRACE_BINARY_MODE})
  set_property(SOURCE ${CMAKE_BINARY_DIR}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${CMAKE_SOURCE_DIR}/dist/windows/retrace.ico ${CMAKE_SOURCE_DIR}/dist/windows/retrace.manifest)
endforeach()

# --- The tests, cross-built to run under Wine (scripts/build-windows --tests, tests/windows/run) -----
# The suites that play the show in their own process: units, scenes, assets, the music, the golden
# runs. The tests that start the programs (the recorder's options, outputs and signals, the window)
# run natively, starting the Windows programs under Wine in place of the native ones.
if(RETRACE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The module builder's library, which the music tests read the song with (its tool is the host's).
  add_library(retrace_modbuild STATIC ${CMAKE_SOURCE_DIR}/tools/modbuild/song.cpp
              ${CMAKE_SOURCE_DIR}/tools/modbuild/synth.cpp ${CMAKE_SOURCE_DIR}/tools/modbuild/uni_writer.cpp)
  target_include_directories(retrace_modbuild PUBLIC ${CMAKE_SOURCE_DIR}/tools/modbuild)
  file(GLOB RETRACE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  file(GLOB RETRACE_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  list(FILTER RETRACE_TEST_SUPPORT_SOURCES EXCLUDE REGEX "/(process|recorder_process|file_events)\\.cpp$")
  # Each of these starts a program (the recorder, the window, a build tool) for some of its cases.
  list(FILTER RETRACE_TEST_SOURCES EXCLUDE REGEX
       "/(build_tools|fault_runs|music_file|music_show|recorder_faults|recorder_frames|recorder|recorder_video|show_timeline|support_process|textblock_tool|texts|window_arguments)_test\\.cpp$")
  # And the Windows forms' own tests.
  file(GLOB RETRACE_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
  # The tests' helpers, shared by the suites here and the libretro core's.
  add_library(retrace_windows_test_support OBJECT ${RETRACE_TEST_SUPPORT_SOURCES})
  retrace_target_defaults(retrace_windows_test_support)
  target_compile_options(retrace_windows_test_support PRIVATE -include ${CMAKE_SOURCE_DIR}/src/platform/windows/posix_compat.h)
  target_include_directories(retrace_windows_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  # The sources as Wine sees this machine's files: the golden logs are read from there.
  target_compile_definitions(retrace_windows_test_support PUBLIC RETRACE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
                             RETRACE_RECORD_BINARY="retrace-record.exe")
  target_link_libraries(retrace_windows_test_support PUBLIC retrace_core retrace_modbuild GTest::gtest
                        GTest::gtest_main winmm ${RETRACE_BINARY_MODE})
  add_executable(retrace_unit_tests ${RETRACE_TEST_SOURCES} ${RETRACE_WINDOWS_TEST_SOURCES}
                 ${CMAKE_SOURCE_DIR}/src/platform/windows/window/pacing_clock.cpp)
  retrace_target_defaults(retrace_unit_tests)
  target_compile_options(retrace_unit_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/src/platform/windows/posix_compat.h)
  target_link_libraries(retrace_unit_tests PRIVATE retrace_windows_test_support)
  # The window with a refresh log, for the window tests to compare with the recorder's.
  add_executable(retrace_window_probe ${CMAKE_SOURCE_DIR}/tests/e2e/window_probe_main.cpp)
  retrace_target_defaults(retrace_window_probe)
  target_compile_options(retrace_window_probe PRIVATE -include ${CMAKE_SOURCE_DIR}/src/platform/windows/posix_compat.h)
  target_link_libraries(retrace_window_probe PRIVATE retrace_sdl ${RETRACE_BINARY_MODE})
  # ffmpeg.exe's stand-in, for the recorder's video (there is no Windows ffmpeg in Debian).
  add_executable(retrace_fake_ffmpeg ${CMAKE_SOURCE_DIR}/tests/windows/fake_ffmpeg.cpp)
  retrace_target_defaults(retrace_fake_ffmpeg)
  target_link_options(retrace_fake_ffmpeg PRIVATE -municode)
endif()

# --- The libretro core, retrace_libretro.dll ----------------------------------------------------------
# libretro.h is Debian's (retroarch-dev), outside the mingw root: it alone is copied into the build,
# so that nothing else of this machine's headers can be found by a Windows source.
find_file(RETRACE_LIBRETRO_HEADER libretro.h PATHS /usr/include/libretro-common NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT RETRACE_LIBRETRO_HEADER)
  message(FATAL_ERROR "retrace: the libretro core needs libretro.h (scripts/install-deps)")
endif()
set(RETRACE_LIBRETRO_INCLUDE_DIR ${CMAKE_BINARY_DIR}/libretro-api)
configure_file(${RETRACE_LIBRETRO_HEADER} ${RETRACE_LIBRETRO_INCLUDE_DIR}/libretro.h COPYONLY)
include(${CMAKE_SOURCE_DIR}/src/platform/libretro/libretro.cmake)
if(RETRACE_BUILD_TESTS)
  # The core's tests, its frontend loading it by LoadLibrary.
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/libretro ${CMAKE_BINARY_DIR}/tests/libretro)
endif()
