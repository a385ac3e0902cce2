# SPDX-License-Identifier: GPL-2.0-or-later
# retrace_embed(NAME <symbol> KIND png|rgba|font|pal|bin SOURCE <file> [WIDTH <w> HEIGHT <h>] [DEPENDS <target>...])
#
# Generates the definition of retrace::assets::<symbol> from an asset source at build time; the
# generated file joins the core library (declarations are in assets/assets.h).
function(retrace_embed)
  cmake_parse_arguments(EMBED "" "NAME;KIND;SOURCE;WIDTH;HEIGHT" "DEPENDS" ${ARGN})
  set(output ${CMAKE_BINARY_DIR}/generated/${EMBED_NAME}.cpp)
  set(extra)
  if(EMBED_KIND STREQUAL "png" OR EMBED_KIND STREQUAL "rgba")
    set(extra ${EMBED_WIDTH} ${EMBED_HEIGHT})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND retrace_embed_tool ${EMBED_KIND} ${EMBED_SOURCE} ${output} ${EMBED_NAME} ${extra}
    DEPENDS retrace_embed_tool ${EMBED_SOURCE} ${EMBED_DEPENDS}
    COMMENT "Embedding ${EMBED_NAME}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY RETRACE_ASSET_SOURCES ${output})
endfunction()
