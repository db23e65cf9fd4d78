# Static Windows libraries built by scripts/setup.sh into the dependency cache.
if(NOT VEXARO_DEPS_PREFIX)
  message(FATAL_ERROR "Set VEXARO_DEPS_PREFIX (scripts/build.sh does)")
endif()
if(NOT VEXARO_LZMA_PREFIX)
  message(FATAL_ERROR "Set VEXARO_LZMA_PREFIX (scripts/build.sh does)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_deps "${VEXARO_DEPS_PREFIX}/x86_64")
  set(_lzma "${VEXARO_LZMA_PREFIX}/x86_64")
else()
  set(_deps "${VEXARO_DEPS_PREFIX}/i686")
  set(_lzma "${VEXARO_LZMA_PREFIX}/i686")
endif()

add_library(deps_curl INTERFACE)
target_include_directories(deps_curl INTERFACE ${_deps}/include)
target_compile_definitions(deps_curl INTERFACE CURL_STATICLIB)
target_link_libraries(deps_curl INTERFACE
  ${_deps}/lib/libcurl.a ${_deps}/lib/libcares.a
  ws2_32 iphlpapi secur32 crypt32 bcrypt advapi32 user32 gdi32)

add_library(deps_minizip INTERFACE)
target_include_directories(deps_minizip INTERFACE ${_deps}/include/minizip)
target_link_libraries(deps_minizip INTERFACE ${_deps}/lib/libminizip.a z)

# liblzma's raw LZMA1 decoder (zip method 14), a cache entry of its own.
add_library(deps_lzma INTERFACE)
target_include_directories(deps_lzma INTERFACE ${_lzma}/include)
target_compile_definitions(deps_lzma INTERFACE LZMA_API_STATIC)
target_link_libraries(deps_lzma INTERFACE ${_lzma}/lib/liblzma.a)
