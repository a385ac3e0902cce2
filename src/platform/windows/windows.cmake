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
