# Test programs and their registration with CTest.
#
# Programs: every first-level folder of a library gets its own GoogleTest program (the tests
# of engine/crypto/ become vaulder_engine_crypto_tests, those of engine_library/src/api/
# quillon_api_tests), so programs compile and link in parallel, a change relinks only its
# folder's program, and a new folder needs no CMake edit. The name a folder's CMakeLists.txt
# passes (vaulder_engine_tests) becomes a target that builds all of that library's programs.
#
# Registration: CTest runs one process per VAULDER_TEST_SUITES_PER_PROCESS consecutive suites
# of a program (default 6), named `<program>.<Suite>+<Suite>...` and running `<program>
# --gtest_filter=<Suite>.*:<Suite>.*...`. A process start of a sanitized test program costs a
# tenth to a third of a second (mapping and poisoning the instrumented globals, the leak
# check's scan at exit), more than most suites take to run, so grouping them saves three
# quarters of the start-ups; the groups stay small enough for CTest to spread them over the
# cores and for a crash to stop only its own group. `ctest -R Suite`, `ctest -L <program>`
# and `--gtest_filter` still pick tests out; -DVAULDER_TEST_SUITES_PER_PROCESS=1 gives every
# suite its own process. The suites are listed by running the program after each link.
#
# Unity batches: a program's tests are compiled VAULDER_UNITY_BATCH_SIZE files at a time, each
# batch one translation unit that #includes them, so that the headers and the template code
# the files share (GoogleTest's assertions, the containers, the engine's records) are parsed,
# instrumented and compiled once per batch instead of once per file. Each file is still
# compiled under its own name: an error or a failed assertion names the test file and line.
# The files of a batch share one scope, so the batches are formed so that no two files meet
# on a name (cmake/VaulderUnity.cmake); a test file keeps its helpers to itself by putting its
# code in `namespace VAULDER_UNITY_ID` (`-DVAULDER_UNITY_TESTS=OFF` compiles every file
# alone).
#
# Flags: test code is compiled at -O1 (-O0 under the sanitizers) with line tables only. Test
# bodies are large and run once; they need sanitizer reports with file and line, not full
# optimisation or variable locations. The libraries under test keep the build's flags (-Og
# with line tables in the sanitized build, see the top CMakeLists.txt).

# Headers every test program precompiles. One PCH is built per distinct set and shared by all
# programs using it. Programs that need more (QtWidgets, QtTest) name their extra headers with
# PRECOMPILE in their vaulder_add_test_executable() call.
set(VAULDER_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <openssl/bn.h> <openssl/core_names.h> <openssl/ec.h> <openssl/evp.h> <openssl/hmac.h>
  <openssl/obj_mac.h> <openssl/param_build.h> <openssl/rsa.h> <openssl/sha.h>
  <algorithm> <array> <cstddef> <cstdint> <cstring> <functional> <map> <memory> <random>
  <set> <span> <string> <string_view> <thread> <vector>)

set(VAULDER_TEST_SUITES_PER_PROCESS 6 CACHE STRING
  "Consecutive GoogleTest suites of a program run by one CTest entry")

# Environment of every registered test: widgets never need a display, and leaks fail a test.
set(VAULDER_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")

# Under the sanitizers test code is not optimised at all: a test file then compiles in about
# half the processor time it takes at -O1 (the address checks of every access are compiled
# either way), and the tests spend their time in the libraries under test, which keep the
# build type's optimisation.
if(VAULDER_SANITIZE)
  set(_vaulder_test_optimisation -O0)
else()
  set(_vaulder_test_optimisation -O1)
endif()
set(VAULDER_TEST_COMPILE_OPTIONS
  "$<$<CONFIG:RelWithDebInfo>:${_vaulder_test_optimisation};-g1>"
  "$<$<CONFIG:Release,MinSizeRel>:${_vaulder_test_optimisation}>")
if(VAULDER_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Address checks in test code call the runtime instead of being expanded inline: the same
  # checks, with a fifth less to compile in the large test functions.
  list(APPEND VAULDER_TEST_COMPILE_OPTIONS --param=asan-instrumentation-with-call-threshold=0)
endif()
if(VAULDER_SANITIZE)
  # UBSan's dynamic-type check (vptr) hashes the object's type at every member call and access
  # through a polymorphic class: a tenth of the test objects' code and about an eighth of their
  # compile time. Its null, alignment and pointer-overflow checks guard every member access,
  # reference binding and pointer step: without them the largest test batch compiles in 49 s
  # instead of 78 s. Test code only drives the code under test, which keeps these checks with
  # every other one; in test code a null access still ends in AddressSanitizer's report.
  list(APPEND VAULDER_TEST_COMPILE_OPTIONS -fno-sanitize=vptr,null,alignment,pointer-overflow)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 false positives in test code: a GoogleTest assertion under an unbraced if is taken
  # for an ambiguous else (the macros close their own), and standard-library fills inlined at
  # -O1 are given impossible sizes from paths that cannot run.
  list(APPEND VAULDER_TEST_COMPILE_OPTIONS -Wno-dangling-else -Wno-stringop-overflow
    -Wno-array-bounds)
endif()

option(VAULDER_UNITY_TESTS "Compile the test programs' sources in unity batches" ON)
include(VaulderUnity)

set(_vaulder_testing_dir ${CMAKE_CURRENT_LIST_DIR})

# Compile options of code that only tests link (test programs, test-support libraries, fuzz
# replays).
function(vaulder_use_test_options target)
  target_compile_options(${target} PRIVATE ${VAULDER_TEST_COMPILE_OPTIONS})
endfunction()

# Test programs are linked as fixed-address executables: the sanitized test code carries
# millions of pointers in writable data (each sanitizer check site names its source file and
# type), and in a position-independent program the loader relocates every one of them at each
# start, about a third of a second for the largest programs, paid once per registered suite.
# Their code is still compiled position-independent, so the shared precompiled headers and the
# libraries' objects fit them unchanged; the programs users run stay position-independent.
function(vaulder_link_test_program target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# The target holding the PCH of the base headers plus `extra`, made on first use. With extra
# headers it links the first caller's `libs` for their include directories and definitions.
function(_vaulder_test_pch_target out extra libs)
  set(_pch vaulder_test_pch)
  if(extra)
    # Per folder: Qt's test library defines the folder's build directory (QT_TESTCASE_BUILDDIR)
    # on every unit, and a PCH made with another folder's value is refused.
    string(MD5 _key "${extra};${CMAKE_CURRENT_BINARY_DIR}")
    string(SUBSTRING ${_key} 0 8 _key)
    string(APPEND _pch _${_key})
  endif()
  if(NOT TARGET ${_pch})
    set(_stub ${CMAKE_BINARY_DIR}/${_pch}.cpp)
    file(CONFIGURE OUTPUT ${_stub} CONTENT "// Host of a precompiled header for test programs.\n")
    add_library(${_pch} OBJECT ${_stub})
    target_link_libraries(${_pch} PRIVATE GTest::gtest GTest::gmock OpenSSL::Crypto)
    if(extra)
      target_link_libraries(${_pch} PRIVATE ${libs})
    endif()
    # Programs are compiled as position-independent executables; the PCH must match them.
    set_target_properties(${_pch} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${_pch} PRIVATE -fPIE)
    vaulder_use_test_options(${_pch})
    target_precompile_headers(${_pch} PRIVATE ${VAULDER_TEST_PRECOMPILED_HEADERS} ${extra})
  endif()
  set(${out} ${_pch} PARENT_SCOPE)
endfunction()

# A source that defines a macro before one of its #includes configures the headers it
# includes (OPENSSL_SUPPRESS_DEPRECATED, _GNU_SOURCE); the shared PCH, or an earlier file of
# its unity batch, would have included them first, so such a source is compiled alone and
# without the PCH.
function(_vaulder_skip_pch_where_configured sources)
  foreach(src IN LISTS sources)
    file(STRINGS ${src} _lines REGEX "^[ \t]*#[ \t]*(define|include)")
    list(JOIN _lines "\n" _lines)
    if(_lines MATCHES "#[ \t]*define[^\n]*\n(.*\n)?[ \t]*#[ \t]*include")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Registers the GoogleTest suites of `target` with CTest, in groups as above. The suites are
# listed into a file after each link; CTest reads it through a small include file written now.
function(vaulder_register_gtest_suites target)
  set(_suites ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUT=${_suites}
            -D SUITES_PER_PROCESS=${VAULDER_TEST_SUITES_PER_PROCESS}
            -P ${_vaulder_testing_dir}/VaulderListSuites.cmake
    BYPRODUCTS ${_suites}
    VERBATIM)
  file(CONFIGURE OUTPUT ${_include} @ONLY CONTENT [=[
if(NOT EXISTS "@_suites@")
  add_test(@target@_NOT_BUILT @target@_NOT_BUILT)
  return()
endif()
include("@_suites@")
foreach(_group IN LISTS vaulder_suite_groups)
  string(REPLACE "+" ".*:" _filter "${_group}")
  add_test("@target@.${_group}" "${vaulder_program}" "--gtest_filter=${_filter}.*")
  set_tests_properties("@target@.${_group}" PROPERTIES
    ENVIRONMENT "@VAULDER_TEST_ENVIRONMENT@"
    LABELS "@target@"
    WORKING_DIRECTORY "@CMAKE_CURRENT_BINARY_DIR@")
endforeach()
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# vaulder_add_test_executable(<name> SOURCES <name_test.cpp>... LIBS <libraries>...
#                             [INCLUDES <dirs>...] [DEFINITIONS <definitions>...]
#                             [DEPENDS <targets>...] [PROPERTIES <property> <value>...]
#                             [PRECOMPILE <headers>... | NO_PRECOMPILE]
#                             [PROGRAM_PREFIX <prefix>] [UNITY_BATCH_SIZE <n>])
# Makes one test program per first-level folder of the name_test.cpp files in SOURCES
# (relative to the calling CMakeLists.txt, a leading src/ skipped):
# <name less _tests>_<folder>_tests. Tests directly in the root folder make <name> itself when
# they are the only ones, <name less _tests>_top_tests otherwise. Other SOURCES (a main of
# the tests' own) are compiled once and linked into every program. Every program gets the
# LIBS, INCLUDES, DEFINITIONS and target PROPERTIES, and is built after the DEPENDS targets
# (a library the tests load at run time). PROGRAM_PREFIX replaces <name less _tests> in the
# programs' names, for a second call that shares a parent folder with a first.
# UNITY_BATCH_SIZE replaces VAULDER_UNITY_BATCH_SIZE for these programs. NO_PRECOMPILE: no
# precompiled header, for programs of one or two units whose headers would need a PCH of their
# own, which costs more to make than it saves them.
function(vaulder_add_test_executable name)
  cmake_parse_arguments(ARG "NO_PRECOMPILE" "PROGRAM_PREFIX;UNITY_BATCH_SIZE"
    "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS;PROPERTIES;PRECOMPILE" ${ARGN})
  set(_tests ${ARG_SOURCES})
  list(FILTER _tests INCLUDE REGEX "_test\\.cpp$")
  if(NOT _tests)
    return()
  endif()
  set(_common ${ARG_SOURCES})
  list(FILTER _common EXCLUDE REGEX "_test\\.cpp$")
  string(REGEX REPLACE "_tests$" "" _base ${name})
  set(_program_base ${_base})
  if(ARG_PROGRAM_PREFIX)
    set(_program_base ${ARG_PROGRAM_PREFIX})
  endif()
  if(ARG_UNITY_BATCH_SIZE)
    # Seen by vaulder_unity_batches for this call's programs only.
    set(VAULDER_UNITY_BATCH_SIZE ${ARG_UNITY_BATCH_SIZE})
  endif()
  set(_libs ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_NO_PRECOMPILE)
    _vaulder_test_pch_target(_pch "${ARG_PRECOMPILE}" "${_libs}")
  endif()
  if(_common)
    add_library(${_base}_test_common OBJECT ${_common})
    target_link_libraries(${_base}_test_common PRIVATE ${_libs})
    target_include_directories(${_base}_test_common PRIVATE ${ARG_INCLUDES})
    target_compile_definitions(${_base}_test_common PRIVATE ${ARG_DEFINITIONS})
    if(ARG_PROPERTIES)
      set_target_properties(${_base}_test_common PROPERTIES ${ARG_PROPERTIES})
    endif()
    vaulder_use_test_options(${_base}_test_common)
    list(APPEND _libs ${_base}_test_common)
  endif()

  set(_folders "")
  foreach(src IN LISTS _tests)
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    string(REGEX REPLACE "^src/" "" _rel ${_rel})
    if(_rel MATCHES "^([^/]+)/")
      string(MAKE_C_IDENTIFIER ${CMAKE_MATCH_1} _folder)
    else()
      set(_folder "_top")
    endif()
    list(APPEND _folders "${_folder}")
    list(APPEND _sources_${_folder} ${src})
  endforeach()
  list(REMOVE_DUPLICATES _folders)

  set(_programs "")
  foreach(_folder IN LISTS _folders)
    if(_folder STREQUAL "_top")
      list(LENGTH _folders _count)
      if(_count EQUAL 1)
        set(_program ${name})
      else()
        set(_program ${_program_base}_top_tests)
      endif()
    else()
      set(_program ${_program_base}_${_folder}_tests)
    endif()
    _vaulder_skip_pch_where_configured("${_sources_${_folder}}")
    set(_ordered ${_sources_${_folder}})
    if(VAULDER_UNITY_TESTS)
      vaulder_unity_batches(${_program} "${_sources_${_folder}}" _ordered)
    endif()
    add_executable(${_program} ${_ordered})
    target_link_libraries(${_program} PRIVATE ${_libs})
    target_include_directories(${_program} PRIVATE ${ARG_INCLUDES})
    target_compile_definitions(${_program} PRIVATE ${ARG_DEFINITIONS})
    if(ARG_DEPENDS)
      add_dependencies(${_program} ${ARG_DEPENDS})
    endif()
    if(ARG_PROPERTIES)
      set_target_properties(${_program} PROPERTIES ${ARG_PROPERTIES})
    endif()
    # The moc output of a test program (mostly none) needs only the Qt headers it includes,
    # which load faster than the program's whole precompiled header.
    set_source_files_properties(
      ${CMAKE_CURRENT_BINARY_DIR}/${_program}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    vaulder_use_test_options(${_program})
    vaulder_link_test_program(${_program})
    if(NOT ARG_NO_PRECOMPILE)
      target_precompile_headers(${_program} REUSE_FROM ${_pch})
    endif()
    if(VAULDER_UNITY_TESTS)
      set_target_properties(${_program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
        UNITY_BUILD_UNIQUE_ID VAULDER_UNITY_ID)
    else()
      target_compile_definitions(${_program} PRIVATE VAULDER_UNITY_ID=)
    endif()
    vaulder_register_gtest_suites(${_program})
    list(APPEND _programs ${_program})
  endforeach()
  if(NOT TARGET ${name})
    add_custom_target(${name} DEPENDS ${_programs})
  endif()
endfunction()
