# The browser build's toolchain: Debian's emscripten with a configuration of this build's own. The system
# cache of prebuilt runtime libraries is frozen and shared; this build uses a tree of links to it, so that
# its lock and anything emscripten writes stay in the build folder. The configuration also sets NODE_PATH
# (emscripten's JavaScript tools find Debian's acorn there) and runs node without its experimental fetch,
# which emscripten's output of this version trips over under node 20.
set(HQ_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "emscripten's installation")
set(_hq_build ${CMAKE_BINARY_DIR})
if(NOT _hq_build)
  set(_hq_build ${CMAKE_CURRENT_BINARY_DIR})
endif()
set(HQ_EM_CACHE ${_hq_build}/emscripten-cache)
set(HQ_EM_CONFIG ${_hq_build}/emscripten-config.py)
if(NOT EXISTS ${HQ_EM_CACHE}/sysroot)
  execute_process(COMMAND cp -rs ${HQ_EMSCRIPTEN_ROOT}/cache/. ${HQ_EM_CACHE}/ RESULT_VARIABLE _hq_copied)
  if(NOT _hq_copied EQUAL 0)
    message(FATAL_ERROR "Cannot link emscripten's cache into ${HQ_EM_CACHE}")
  endif()
  file(REMOVE ${HQ_EM_CACHE}/cache.lock)
endif()
file(WRITE ${HQ_EM_CONFIG}.new "\
import os
os.environ['NODE_PATH'] = '/usr/share/nodejs'
EMSCRIPTEN_ROOT = '${HQ_EMSCRIPTEN_ROOT}'
LLVM_ROOT = '/usr/bin'
BINARYEN_ROOT = '/usr'
NODE_JS = ['/usr/bin/node', '--no-experimental-fetch']
JAVA = 'java'
FROZEN_CACHE = True
CACHE = '${HQ_EM_CACHE}'
LLVM_ADD_VERSION = '14'
CLANG_ADD_VERSION = '14'
")
file(COPY_FILE ${HQ_EM_CONFIG}.new ${HQ_EM_CONFIG} ONLY_IF_DIFFERENT)
set(CMAKE_C_FLAGS_INIT "--em-config ${HQ_EM_CONFIG}")
set(CMAKE_CXX_FLAGS_INIT "--em-config ${HQ_EM_CONFIG}")
set(ENV{EM_CONFIG} ${HQ_EM_CONFIG})
include(${HQ_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
