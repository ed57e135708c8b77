# Libraries of the browser build. Nothing is looked up through pkg-config: this machine's libraries are
# built for it, not for WebAssembly. Header-only libraries come from Debian's packages (found outside the
# toolchain's sysroot), TinyXML-2 is compiled from its source, and the engine's backends are the browser's.
set(HQ_THIRD_PARTY_DIR ${PROJECT_SOURCE_DIR}/../shared/third_party CACHE PATH "Third-party sources")
set(HQ_TINYXML2_DIR ${HQ_THIRD_PARTY_DIR}/tinyxml2-9.0.0)
if(NOT EXISTS ${HQ_TINYXML2_DIR}/tinyxml2.cpp)
  message(FATAL_ERROR "TinyXML-2's source is missing: ${HQ_TINYXML2_DIR}")
endif()
add_library(hq_tinyxml2_source STATIC ${HQ_TINYXML2_DIR}/tinyxml2.cpp)
target_include_directories(hq_tinyxml2_source SYSTEM PUBLIC ${HQ_TINYXML2_DIR})
add_library(hq_tinyxml2 INTERFACE)
target_link_libraries(hq_tinyxml2 INTERFACE hq_tinyxml2_source)

# Debian's header-only libraries, each linked into a folder of its own: adding /usr/include itself would put
# this machine's C library in front of emscripten's.
set(HQ_WEB_HEADERS ${CMAKE_BINARY_DIR}/third-party-headers)
foreach(header_dir rapidjson stb)
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} is missing (scripts/deps.sh installs it)")
  endif()
  file(MAKE_DIRECTORY ${HQ_WEB_HEADERS})
  file(CREATE_LINK /usr/include/${header_dir} ${HQ_WEB_HEADERS}/${header_dir} SYMBOLIC)
endforeach()
add_library(hq_rapidjson INTERFACE)
target_include_directories(hq_rapidjson SYSTEM INTERFACE ${HQ_WEB_HEADERS})
add_library(hq_stb INTERFACE)
target_include_directories(hq_stb SYSTEM INTERFACE ${HQ_WEB_HEADERS})
# No JVM in a browser: the host's native entry points keep their C names and the JNI parts are left out.
add_library(hq_jni_headers INTERFACE)
set(HQ_HAVE_JNI OFF)

add_library(hq_engine_backends INTERFACE)
target_link_libraries(hq_engine_backends INTERFACE hq_stb)
