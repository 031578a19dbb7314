# Helpers shared by every folder's CMakeLists.txt.

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(lumvik_add_subdirectories)
  file(GLOB _lumvik_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _lumvik_children)
  foreach(_child ${_lumvik_children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# lumvik_library(<name> SOURCES <files...> [DEPS <targets...>])
# A static library of the system; its dependencies are public.
function(lumvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lumvik_shared_library(<name> SOURCES <files...> [DEPS <targets...>])
# A shared library: for platform stand-ins that keep process-wide state (window
# tables, drivers, the debug output), so the shell, texgate and QorAPI loaded
# into one process all see a single copy.
function(lumvik_shared_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Test code builds without optimisation and with line tables only for debug
# information (enough for stack traces and sanitizer reports): it runs
# briefly, and compiling and linking it is most of a clean build's time. It is
# position-independent like a library's (-fPIC after the executables' -fPIE),
# so that the test binaries and the fixture library can all use the one
# precompiled header.
set(LUMVIK_TEST_COMPILE_OPTIONS -O0 -g1 -fPIC)

# The test binaries that also run under ThreadSanitizer (scripts/test.sh builds
# this target in the ThreadSanitizer tree and runs the tests labelled tsan).
add_custom_target(tsan_tests)

# lumvik_test(<name> [THREADS] SOURCES <files...> [DEPS <targets...>])
# One GoogleTest binary (a group of related tests), registered with CTest.
# It reuses the tests' precompiled header, links the shared fixtures, and links
# with lld, which is much faster than the default linker on these binaries.
# Tests that use gmock's matchers name GTest::gmock in their DEPS.
# THREADS marks tests of threaded code for the ThreadSanitizer run.
function(lumvik_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumvik_test_support GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${LUMVIK_TEST_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE -fuse-ld=lld)
  target_precompile_headers(${name} REUSE_FROM lumvik_test_pch)
  add_test(NAME ${name} COMMAND ${name})
  # A test that names no device root of its own reaches a missing folder, never demo/ in place.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LUMVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMVIK_BINARY_DIR=${PROJECT_BINARY_DIR};LUMVIK_DEVICE_ROOT=${PROJECT_BINARY_DIR}/no-device-root"
    TIMEOUT 300)
  if(ARG_THREADS)
    set_tests_properties(${name} PROPERTIES LABELS tsan)
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()

# lumvik_bench(<name> SOURCES <files...> [DEPS <targets...>])
# A Google Benchmark binary; not part of the tests.
function(lumvik_bench name)
  if(NOT LUMVIK_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# lumvik_fuzz(<name> SOURCES <files...> [DEPS <targets...>] [CORPUS <dir>])
# A libFuzzer target, built only with clang. CTest runs it briefly over its corpus.
function(lumvik_fuzz name)
  if(NOT LUMVIK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # New inputs go to a scratch folder in the build tree; the committed seeds stay as they are.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=20 -rss_limit_mb=2048 ${scratch} ${ARG_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
