# The program's own Lua 5.5.1: compiled as C++ (a Lua error unwinds the stack as an exception,
# so host code between Lua frames is unwound like by any exception), without floating-point
# contraction, with the patch points of vlk_lua_det and without the libraries that reach the
# operating system (io, os, package with dlopen, debug).
#
# At configure time every upstream file the patch touches is checked against its pinned SHA-256,
# the sources are copied into the build folder and the patch is applied to the copy. A differing
# file or a hunk that does not apply stops the configuration with a message.

set(_lua_up "${VLK_LUA_DIR}/src")
set(_lua_patch "${CMAKE_CURRENT_SOURCE_DIR}/lua/lua-5.5.1-vlk.patch")
set(_lua_out "${CMAKE_CURRENT_BINARY_DIR}/lua-5.5.1-vlk")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_lua_patch}")

# The upstream files the patch touches, with the digests of the 5.5.1 release tarball.
set(_lua_pinned
  "lapi.c=d744084bfec5049f6eaa509f4f353886a8c4fa8c8ef875d9f5bd3783caa46e09"
  "lauxlib.c=12479bc0ada905452185278dc681d72eb865e1fc247a0143227c210bc3f9dd78"
  "lcode.c=9ad73605143555e094f00bd87b0dadb3002c440e7ed743bdd09637e73466cbb6"
  "ldebug.c=a15af90335bee18c4c4b04195bf20c7f2481b8b3af88f7ade4d92be3f3584b74"
  "ldo.c=6dd1265ccbc686073580a49de19e7fb5af80133d5decee104fc012dbfaaab3b8"
  "lfunc.c=033d3511a16e3c0947a69c12d47f54a7d48acf41060355e72779f6459c7f75f3"
  "lobject.c=c5bb25d52e84294289b34ed20f1004fa6ed9bf9a5012ccb81c67eba43163a48b"
  "lobject.h=c38f2c001065e03b238f1d8f814346bfa00a54183720604f1b2d42bce08b305f"
  "lstate.c=19335bd0c9c3ea691cf0cbadcae4b40c08116aa8477bf661c7fa951e5874af1e"
  "lstate.h=62ec82249a387c48dadccbdc39b28fd50b3e25462aaa2564c9eb32d1060ca8f0"
  "lstring.c=440700ccb68929ae30339b0837c5e8063e53760a6ce65dca281d9d8e8ffde559"
  "lstrlib.c=a8de67c6e3dfb773fdc0a599f887f559864a7061c1e633ec48a4e093fbd5dd72"
  "ltable.c=a271ba45de53d05c7b47cf8ad86628f2c35c85e920c9d29f6c7e133c5b7664f2"
  "lvm.c=632ca1fc6400301e3b11195d4830e948e6b4a50b6262187307eb8afe1f769c22")
foreach(_entry ${_lua_pinned})
  string(REPLACE "=" ";" _pair "${_entry}")
  list(GET _pair 0 _file)
  list(GET _pair 1 _want)
  if(NOT EXISTS "${_lua_up}/${_file}")
    message(FATAL_ERROR "Velkor: the Lua source ${_lua_up}/${_file} is missing; run scripts/bootstrap.sh")
  endif()
  file(SHA256 "${_lua_up}/${_file}" _have)
  if(NOT _have STREQUAL _want)
    message(FATAL_ERROR "Velkor: ${_lua_up}/${_file} is not the file of the Lua 5.5.1 release "
                        "(SHA-256 ${_have}, expected ${_want}); the patch points cannot be applied. "
                        "Remove ${VLK_LUA_DIR} and run scripts/bootstrap.sh again.")
  endif()
endforeach()

# Copy and patch again only when the patch or the pinned files change.
file(SHA256 "${_lua_patch}" _patch_sum)
string(SHA256 _lua_key "${_patch_sum};${_lua_pinned}")
if(NOT EXISTS "${_lua_out}/stamp" OR NOT EXISTS "${_lua_out}/src/lvm.c")
  set(_lua_stale TRUE)
else()
  file(READ "${_lua_out}/stamp" _old_key)
  if(_old_key STREQUAL _lua_key)
    set(_lua_stale FALSE)
  else()
    set(_lua_stale TRUE)
  endif()
endif()
if(_lua_stale)
  find_program(VLK_PATCH_TOOL patch)
  if(NOT VLK_PATCH_TOOL)
    message(FATAL_ERROR "Velkor: the program 'patch' is needed to apply ${_lua_patch}")
  endif()
  file(REMOVE_RECURSE "${_lua_out}")
  file(MAKE_DIRECTORY "${_lua_out}/src")
  file(GLOB _lua_files "${_lua_up}/*.c" "${_lua_up}/*.h")
  file(COPY ${_lua_files} DESTINATION "${_lua_out}/src")
  execute_process(COMMAND "${VLK_PATCH_TOOL}" -p0 --batch --forward --no-backup-if-mismatch -s -i "${_lua_patch}"
                  WORKING_DIRECTORY "${_lua_out}" RESULT_VARIABLE _patch_rc OUTPUT_VARIABLE _patch_out ERROR_VARIABLE _patch_out)
  if(NOT _patch_rc EQUAL 0)
    file(REMOVE_RECURSE "${_lua_out}")
    message(FATAL_ERROR "Velkor: the Lua patch ${_lua_patch} does not apply to ${_lua_up}:\n${_patch_out}")
  endif()
  file(WRITE "${_lua_out}/stamp" "${_lua_key}")
endif()

# Core and the libraries a sandbox opens; left out: lua.c, luac.c, linit.c (opens every
# library), liolib.c, loslib.c, loadlib.c (package and dlopen) and ldblib.c.
set(_lua_names lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
               lstring ltable ltm lundump lvm lzio lauxlib lbaselib lcorolib lmathlib lstrlib ltablib lutf8lib)
set(_lua_sources "${CMAKE_CURRENT_SOURCE_DIR}/lua/vlk_lua_det.cpp")
foreach(_n ${_lua_names})
  list(APPEND _lua_sources "${_lua_out}/src/${_n}.c")
endforeach()
set_source_files_properties(${_lua_sources} PROPERTIES LANGUAGE CXX)

add_library(vlk_lua STATIC ${_lua_sources})
add_library(vlk::lua ALIAS vlk_lua)
# The patched copy is Lua's code; the patch points beside this file are the program's.
vlk_others_sources("${_lua_out}")
target_include_directories(vlk_lua SYSTEM PUBLIC "${_lua_out}/src" "${CMAKE_CURRENT_SOURCE_DIR}/lua")
# The radix point and the string order do not follow the process locale (vlk_lua_det.h).
target_compile_definitions(vlk_lua PRIVATE VLK_LUA_INTERNAL)
target_compile_options(vlk_lua PRIVATE -ffp-contract=off
  "$<$<COMPILE_LANGUAGE:CXX>:-include;${CMAKE_CURRENT_SOURCE_DIR}/lua/vlk_lua_det.h>")
target_link_libraries(vlk_lua PUBLIC m)

# The unpatched interpreter of the same release, built as C like upstream, for the tests that
# check that the patch points change nothing a finite script computes.
set(_lua_ref_sources "")
foreach(_n ${_lua_names} linit liolib loslib loadlib ldblib lua)
  list(APPEND _lua_ref_sources "${_lua_up}/${_n}.c")
endforeach()
add_executable(vlk_lua_reference ${_lua_ref_sources})
set_source_files_properties(${_lua_ref_sources} PROPERTIES LANGUAGE C)
target_compile_definitions(vlk_lua_reference PRIVATE LUA_USE_POSIX)
target_link_libraries(vlk_lua_reference PRIVATE m)
set_target_properties(vlk_lua_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
