# cmake -D SOURCE_DIR=<root> -D CLANG_FORMAT=<program> -P CheckFormat.cmake
#
# Fails when a C or C++ file of the tree is not formatted as the tree's .clang-format says.
# Reformat with: clang-format -i <file>...
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/VaulderSourceFiles.cmake)

if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format is not installed (scripts/install-deps.sh test installs it)")
endif()
vaulder_tracked_files(files ${SOURCE_DIR} "*.h" "*.c" "*.cpp")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
  WORKING_DIRECTORY ${SOURCE_DIR}
  ERROR_VARIABLE report
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${report}")
  set(unformatted "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*" "" file "${line}")
    list(APPEND unformatted ${file})
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  list(JOIN unformatted "\n  " unformatted)
  message(NOTICE "${report}\nnot formatted (clang-format -i fixes them):\n  ${unformatted}")
  message(FATAL_ERROR "clang-format: files differ from the tree's .clang-format")
endif()
list(LENGTH files checked)
message(STATUS "clang-format: ${checked} files formatted")
