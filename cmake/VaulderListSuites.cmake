# cmake -D PROGRAM=<test program> -D OUT=<file> -P VaulderListSuites.cmake
#
# Writes the GoogleTest suites of PROGRAM to OUT as CMake variables, for the registration in
# VaulderTesting.cmake:
#   vaulder_program  the program's path
#   vaulder_suites   suite names as --gtest_filter takes them (Prefix/Suite for instantiated
#                    parameterised suites, Suite/0 for typed ones)
# A suite that is disabled (DISABLED_ prefix) or holds only disabled tests is left out, as
# GoogleTest would run nothing of it.
#
# --gtest_list_tests prints each suite flush left, ending in '.', and its tests indented below
# it; a "  # GetParam() = ..." or "  # TypeParam = ..." comment may follow either.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _status
  TIMEOUT 120)
if(NOT _status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_status}):\n${_listing}${_errors}")
endif()

# A last suite line of no name closes the real last suite.
string(REPLACE "\n" ";" _lines "${_listing}\n.")
set(_suites "")
set(_suite "")
set(_runs OFF)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "[ ]+#.*$" "" _line "${_line}")
  if(_line MATCHES "^([^ ].*)?\\.$")
    set(_next "${CMAKE_MATCH_1}")
    if(_runs AND NOT _suite MATCHES "^DISABLED_")
      list(APPEND _suites "${_suite}")
    endif()
    set(_suite "${_next}")
    set(_runs OFF)
  elseif(_line MATCHES "^  [^ ]" AND NOT _line MATCHES "^  DISABLED_")
    set(_runs ON)
  endif()
endforeach()

file(WRITE ${OUT}.new
  "set(vaulder_program \"${PROGRAM}\")\n"
  "set(vaulder_suites \"${_suites}\")\n")
file(RENAME ${OUT}.new ${OUT})
