# Finds every dependency of both programs. Debian 12 packages come from the system; SDL3, the
# Lua 5.5 and Dear ImGui sources and the sol2 headers come from the cache that
# scripts/bootstrap.sh fills (VELKOR_CACHE, default ~/.cache/velkor-deps).

if(DEFINED ENV{VELKOR_CACHE})
  set(_vlk_cache_default "$ENV{VELKOR_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_vlk_cache_default "$ENV{XDG_CACHE_HOME}/velkor-deps")
else()
  set(_vlk_cache_default "$ENV{HOME}/.cache/velkor-deps")
endif()
set(VELKOR_CACHE "${_vlk_cache_default}" CACHE PATH "Dependency cache filled by scripts/bootstrap.sh")
list(APPEND CMAKE_PREFIX_PATH "${VELKOR_CACHE}/prefix")

function(vlk_missing what)
  message(FATAL_ERROR "Velkor: ${what} was not found. Run scripts/bootstrap.sh (it installs every "
                      "dependency; cache: ${VELKOR_CACHE}) and configure again.")
endfunction()

find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  vlk_missing("pkg-config")
endif()

find_package(Threads REQUIRED)

foreach(pkg fmt spdlog)
  find_package(${pkg} CONFIG QUIET)
  if(NOT ${pkg}_FOUND)
    vlk_missing("${pkg}")
  endif()
endforeach()

find_package(GTest QUIET)
if(NOT GTest_FOUND)
  vlk_missing("GoogleTest")
endif()
find_package(benchmark CONFIG QUIET)
if(NOT benchmark_FOUND)
  vlk_missing("Google Benchmark")
endif()

find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  vlk_missing("zlib")
endif()
find_package(OpenSSL QUIET COMPONENTS Crypto)
if(NOT OpenSSL_FOUND)
  vlk_missing("OpenSSL's libcrypto")
endif()
find_package(libzip CONFIG QUIET)
if(NOT libzip_FOUND)
  vlk_missing("libzip")
endif()

pkg_check_modules(VLK_FLAC QUIET IMPORTED_TARGET flac)
if(NOT VLK_FLAC_FOUND)
  vlk_missing("libFLAC (pkg-config flac)")
endif()
pkg_check_modules(VLK_VORBIS QUIET IMPORTED_TARGET vorbisfile vorbisenc vorbis ogg)
if(NOT VLK_VORBIS_FOUND)
  vlk_missing("libvorbis/libogg (pkg-config vorbisfile vorbisenc vorbis ogg)")
endif()
pkg_check_modules(VLK_STB QUIET IMPORTED_TARGET stb)
if(NOT VLK_STB_FOUND)
  vlk_missing("stb (pkg-config stb)")
endif()

find_package(SDL3 3.2 CONFIG QUIET)
if(NOT SDL3_FOUND)
  vlk_missing("SDL3 3.2")
elseif(TARGET SDL3::Headers)
  # SDL's package marks its headers as non-system; their macros would trip our stricter warnings.
  set_property(TARGET SDL3::Headers PROPERTY SYSTEM 1)
endif()

# Stack traces: GCC's own libbacktrace (backtrace.h and libbacktrace.a ship with the compiler).
# Other compilers (clang for the fuzz targets) find them in GCC's own folders.
set(_vlk_gcc_include "")
set(_vlk_gcc_libdir "")
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE _vlk_gcc_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND gcc -print-file-name=libbacktrace.a OUTPUT_VARIABLE _vlk_gcc_bt OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_vlk_gcc_libdir "${_vlk_gcc_bt}" DIRECTORY)
  # Only backtrace.h is taken: GCC's folder also holds its own intrinsics headers.
  if(EXISTS "${_vlk_gcc_dir}/backtrace.h")
    set(_vlk_gcc_include "${CMAKE_BINARY_DIR}/gcc-backtrace")
    configure_file("${_vlk_gcc_dir}/backtrace.h" "${_vlk_gcc_include}/backtrace.h" COPYONLY)
    set(CMAKE_REQUIRED_INCLUDES "${_vlk_gcc_include}")
  endif()
endif()
include(CheckIncludeFileCXX)
check_include_file_cxx(backtrace.h VLK_HAVE_BACKTRACE_H)
unset(CMAKE_REQUIRED_INCLUDES)
find_library(VLK_BACKTRACE_LIB NAMES libbacktrace.a backtrace HINTS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES} ${_vlk_gcc_libdir})
if(NOT VLK_HAVE_BACKTRACE_H OR NOT VLK_BACKTRACE_LIB)
  vlk_missing("GCC's libbacktrace (backtrace.h, libbacktrace.a from libgcc-12-dev)")
endif()
add_library(vlk_backtrace INTERFACE)
target_link_libraries(vlk_backtrace INTERFACE ${VLK_BACKTRACE_LIB})
if(_vlk_gcc_include)
  target_include_directories(vlk_backtrace SYSTEM INTERFACE "${_vlk_gcc_include}")
endif()
add_library(vlk::backtrace ALIAS vlk_backtrace)

# Lua 5.5: compiled here from Debian's source tarball, because the runtime patches it.
set(VLK_LUA_DIR "${VELKOR_CACHE}/ext/lua-5.5.1" CACHE PATH "Lua 5.5 source tree")
if(NOT EXISTS "${VLK_LUA_DIR}/src/lua.h")
  vlk_missing("the Lua 5.5.1 source tree (${VLK_LUA_DIR})")
endif()

# sol2 3.5 headers (with the std::map container fix applied by the bootstrap).
set(VLK_SOL2_INCLUDE "${VELKOR_CACHE}/prefix/include" CACHE PATH "sol2 include folder")
if(NOT EXISTS "${VLK_SOL2_INCLUDE}/sol/sol.hpp")
  vlk_missing("sol2 3.5 (${VLK_SOL2_INCLUDE}/sol/sol.hpp)")
endif()
add_library(vlk_sol2 INTERFACE)
target_include_directories(vlk_sol2 SYSTEM INTERFACE "${VLK_SOL2_INCLUDE}/sol/..")
add_library(vlk::sol2 ALIAS vlk_sol2)

# Dear ImGui 1.92.2b with the docking branch (the bootstrap patches the plain sources). The cache
# variable has a name of its own, so that a build folder configured with the plain sources takes
# the patched ones.
set(VLK_IMGUI_DOCKING_DIR "${VELKOR_CACHE}/ext/imgui-1.92.2b-docking" CACHE PATH "Dear ImGui source tree (docking)")
set(VLK_IMGUI_DIR "${VLK_IMGUI_DOCKING_DIR}")
if(NOT EXISTS "${VLK_IMGUI_DIR}/imgui.h" OR NOT EXISTS "${VLK_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp")
  vlk_missing("the Dear ImGui 1.92.2b source tree with docking (${VLK_IMGUI_DIR})")
endif()
file(STRINGS "${VLK_IMGUI_DIR}/imgui.h" _vlk_imgui_dock REGEX "^#define IMGUI_HAS_DOCK")
if(NOT _vlk_imgui_dock)
  vlk_missing("the docking API in ${VLK_IMGUI_DIR}/imgui.h (IMGUI_HAS_DOCK)")
endif()
