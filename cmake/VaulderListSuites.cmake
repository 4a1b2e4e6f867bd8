# cmake -D PROGRAM=<test program> -D OUT=<file> [-D SUITES_PER_PROCESS=<n>]
#       -P VaulderListSuites.cmake
#
# Writes the GoogleTest suites of PROGRAM to OUT as CMake variables, for the registration in
# VaulderTesting.cmake:
#   vaulder_program  the program's path
#   vaulder_suites   suite names as --gtest_filter takes them (Prefix/Suite for instantiated
#                    parameterised suites, Suite/0 for typed ones)
#   vaulder_suite_groups  the same suites in the program's order, SUITES_PER_PROCESS (default
#                    1) consecutive ones at a time joined by '+', which no suite name holds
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

if(NOT SUITES_PER_PROCESS)
  set(SUITES_PER_PROCESS 1)
endif()
set(_groups "")
set(_group "")
set(_in_group 0)
foreach(_suite IN LISTS _suites)
  if(_in_group EQUAL SUITES_PER_PROCESS)
    list(APPEND _groups "${_group}")
    set(_group "")
    set(_in_group 0)
  endif()
  if(_in_group EQUAL 0)
    set(_group "${_suite}")
  else()
    string(APPEND _group "+${_suite}")
  endif()
  math(EXPR _in_group "${_in_group} + 1")
endforeach()
if(_in_group GREATER 0)
  list(APPEND _groups "${_group}")
endif()

file(WRITE ${OUT}.new
  "set(vaulder_program \"${PROGRAM}\")\n"
  "set(vaulder_suites \"${_suites}\")\n"
  "set(vaulder_suite_groups \"${_groups}\")\n")
file(RENAME ${OUT}.new ${OUT})
