# SPDX-License-Identifier: GPL-2.0-or-later
# The tools a cross build (the page, Windows) runs on the build machine come from a native build
# tree of this project (RETRACE_HOST_BUILD), under their own names.
function(retrace_host_tool name path)
  set(location ${RETRACE_HOST_BUILD}/${path})
  if(NOT EXISTS ${location})
    message(FATAL_ERROR "${location} is missing: build the native tools first (scripts/build-web and scripts/build-windows do)")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${location})
endfunction()
retrace_host_tool(retrace_embed_tool tools/retrace_embed_tool)
retrace_host_tool(retrace_textblock_tool tools/retrace_textblock_tool)
retrace_host_tool(retrace_modbuild_tool tools/modbuild/retrace_modbuild_tool)
