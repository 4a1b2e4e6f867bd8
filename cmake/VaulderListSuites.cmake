# cmake -D PROGRAM=<test program> -D OUT=<file> -P VaulderListSuites.cmake
#
# Writes the GoogleTest suites of PROGRAM to OUT as CMake variables, for the registration in
# VaulderTesting.cmake:
#   vaulder_program      the program's path
#   vaulder_suites       suite names as --gtest_filter takes them (Prefix/Suite for
#                        instantiated parameterised suites, Suite/0 for typed ones)
#   vaulder_suite_cases  the number of tests in each suite
# Suites whose name starts with DISABLED_ are left out, as GoogleTest leaves them out.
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
set(_counts "")
set(_suite "")
set(_count 0)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "[ ]+#.*$" "" _line "${_line}")
  if(_line MATCHES "^([^ ].*)?\\.$")
    set(_next "${CMAKE_MATCH_1}")
    if(NOT _suite STREQUAL "" AND NOT _suite MATCHES "^DISABLED_" AND _count GREATER 0)
      list(APPEND _suites "${_suite}")
      list(APPEND _counts ${_count})
    endif()
    set(_suite "${_next}")
    set(_count 0)
  elseif(_line MATCHES "^  [^ ]" AND NOT _line MATCHES "^  DISABLED_")
    math(EXPR _count "${_count} + 1")
  endif()
endforeach()

file(WRITE ${OUT}.new
  "set(vaulder_program \"${PROGRAM}\")\n"
  "set(vaulder_suites \"${_suites}\")\n"
  "set(vaulder_suite_cases \"${_counts}\")\n")
file(RENAME ${OUT}.new ${OUT})
