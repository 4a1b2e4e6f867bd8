# cmake -D PROGRAM=<file> -D SIZE=<bytes> -D STRIP=<strip> -P PadProgram.cmake
#
# Strips the extractor program and pads it with zero bytes to exactly SIZE bytes, where the
# archive will start. Fails when the stripped program is larger than SIZE.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${STRIP} --strip-all ${PROGRAM} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "strip failed on ${PROGRAM}")
endif()
file(SIZE ${PROGRAM} _size)
if(_size GREATER SIZE)
  math(EXPR _over "${_size} - ${SIZE}")
  message(FATAL_ERROR "VaulderArchive is ${_size} bytes stripped, ${_over} more than the ${SIZE} "
                      "bytes at which the archive starts")
endif()
math(EXPR _margin "${SIZE} - ${_size}")
message(STATUS "VaulderArchive: ${_size} bytes stripped, margin ${_margin} bytes, padded to ${SIZE}")
execute_process(COMMAND truncate -s ${SIZE} ${PROGRAM} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "padding ${PROGRAM} failed")
endif()
