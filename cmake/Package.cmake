# The package step: a target that runs the packing tool exactly when one of its inputs changed.
#
#   hq_package_step(TARGET name SOURCE dir PACKAGE dir KEY key TOOL command [TOOL_DEPENDS target-or-file...])
#
# The inputs are every file under SOURCE (but its CMakeLists.txt and README.md files, which the tool leaves
# out too), the tool (TOOL_DEPENDS) and a list file, <TARGET>-inputs.txt in the current binary folder, that
# holds the key and the sorted file names and is rewritten only when one of them changes. The glob is
# checked on every build, so adding or removing a file re-runs CMake, which rewrites the list, which
# re-runs the step; the tool itself writes only what differs and removes what has no source.
function(hq_package_step)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;SOURCE;PACKAGE;KEY;TOOL" "TOOL_DEPENDS")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ARG_SOURCE} ${ARG_SOURCE}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)(CMakeLists\\.txt|README\\.md)$")
  list(SORT files)
  string(JOIN "\n" inputs "key ${ARG_KEY}" ${files})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-inputs.txt)
  set(before "")
  if(EXISTS ${list_file})
    file(READ ${list_file} before)
  endif()
  if(NOT before STREQUAL "${inputs}\n")
    file(WRITE ${list_file} "${inputs}\n")
  endif()
  list(TRANSFORM files PREPEND ${ARG_SOURCE}/)

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${ARG_TOOL} ${ARG_SOURCE} ${ARG_PACKAGE} ${ARG_KEY}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_TOOL_DEPENDS} ${list_file} ${files}
    COMMENT "Packaging resources into ${ARG_PACKAGE}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${stamp})
endfunction()
