# Helpers that give every module the same shape: one library target per module with its public
# headers in include/, its sources in src/ and its tests in tests/.

set(VLK_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wold-style-cast -Wmissing-declarations -Wsign-conversion)

# vlk_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(vlk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(vlk_${name} STATIC ${ARG_SOURCES})
  add_library(vlk::${name} ALIAS vlk_${name})
  target_include_directories(vlk_${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(vlk_${name} PRIVATE ${VLK_WARNINGS})
  target_link_libraries(vlk_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vlk_program(<target>): a program of the product (the game, the command-line tool and the
# programs that write the generated references). The file layer's guard test reads every object
# that such a program links, whatever target built it.
function(vlk_program target)
  set_property(GLOBAL APPEND PROPERTY VLK_PROGRAMS ${target})
endfunction()

# vlk_others_sources(<folder>...): folders whose sources are others' code, fetched or copied here
# (Dear ImGui, Lua). The guard judges no object compiled from below them and counts none of their
# names as the program's own, so that their file functions stay refused.
function(vlk_others_sources)
  set_property(GLOBAL APPEND PROPERTY VLK_OTHERS_FOLDERS ${ARGN})
endfunction()

# vlk_guard_lists(<test>): writes the files of the product's programs to
# file_layer_guard/programs.txt and the folders of others' sources to
# file_layer_guard/others.txt in the build folder, a path a line, and makes <test> depend on the
# programs, so that every object they link is built and current. Called once every target stands.
function(vlk_guard_lists test)
  get_property(_programs GLOBAL PROPERTY VLK_PROGRAMS)
  get_property(_others GLOBAL PROPERTY VLK_OTHERS_FOLDERS)
  set(_content "")
  foreach(_program IN LISTS _programs)
    string(APPEND _content "$<TARGET_FILE:${_program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/file_layer_guard/programs.txt CONTENT "${_content}")
  list(JOIN _others "\n" _content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/file_layer_guard/others.txt CONTENT "${_content}\n")
  add_dependencies(${test} ${_programs})
endfunction()

# vlk_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest program whose cases CTest lists one by one.
function(vlk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VLK_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vlk::test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(_props ENVIRONMENT "VELKOR_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
endfunction()

# The sources of a module: every .cpp below its src/ folder.
function(vlk_module_sources out)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# The tests of a module: every .cpp directly in its tests/ folder.
function(vlk_module_tests out)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# The libFuzzer targets of a module (only with VELKOR_FUZZ): one program fuzz_<stem> for every
# .cpp directly in its fuzz/ folder, linked with the module and the libraries given as DEPS.
function(vlk_module_fuzzers module)
  if(NOT VELKOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(_src ${_srcs})
    get_filename_component(_stem ${_src} NAME_WE)
    add_executable(fuzz_${_stem} ${_src})
    target_compile_options(fuzz_${_stem} PRIVATE ${VLK_WARNINGS})
    target_link_libraries(fuzz_${_stem} PRIVATE vlk::${module} ${ARG_DEPS})
    target_link_options(fuzz_${_stem} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${_stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()
