# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(hq_warnings INTERFACE)
target_compile_options(hq_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
# The test command (and so CI) builds with warnings as errors: the code is warnings clean, and stays so.
option(HQ_WERROR "Treat warnings of our own targets as errors" OFF)
if(HQ_WERROR)
  target_compile_options(hq_warnings INTERFACE -Werror)
endif()
