# Include roots that expose one folder each, so that a target sees exactly the folders it may include.
#
# Sources keep their place in the tree and include each other as "engine/Node.h", "midi/MIDISong.h" ...; the
# repository root is never an include folder. Instead each root is a folder in the build tree holding one
# symbolic link named after the folder it exposes (build/<preset>/include-roots/engine/engine -> engine/), so
# `target_include_directories(x PRIVATE <root of engine>)` lets x include "engine/..." and nothing else.

set(HQ_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# hq_include_root(<name> <path> [AS <as>] OUT <var>): a root named <name> exposing <path> (a folder or one
# file, relative to the repository root) at the same relative path, or at <as>; its directory goes to <var>.
function(hq_include_root name path)
  cmake_parse_arguments(ARG "" "OUT;AS" "" ${ARGN})
  set(root ${HQ_INCLUDE_ROOTS}/${name})
  if(NOT ARG_AS)
    set(ARG_AS ${path})
  endif()
  set(link ${root}/${ARG_AS})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${link} SYMBOLIC)
  endif()
  set(${ARG_OUT} ${root} PARENT_SCOPE)
endfunction()

# Sources of a folder (recursive, so new files need no edit here); an empty folder builds an empty library.
function(hq_glob_sources out)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
