# cmake -D SOURCE_DIR=<root> -P CheckHeaderGuards.cmake
#
# Every header of the tree opens with an include guard named after its path and closes it:
#
#   #ifndef ENGINE_CRYPTO_CRYPTO_MANAGER_H      (engine/crypto/crypto_manager.h)
#   #define ENGINE_CRYPTO_CRYPTO_MANAGER_H
#   ...
#   #endif  // ENGINE_CRYPTO_CRYPTO_MANAGER_H   (or /* ... */ in a C header)
#
# The name is the path from the repository root, upper-case, every other character an
# underscore. A public include/ folder is dropped, since those headers are named as they are
# included (platform/include/platform/clock.h: PLATFORM_CLOCK_H, engine_library/include/
# quillon.h: QUILLON_H), and the engine library's own sources carry the library's name
# (engine_library/src/core/module.h: QUILLON_CORE_MODULE_H). Only comments and blank lines may
# stand before the guard or after its #endif.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/VaulderSourceFiles.cmake)

function(expected_guard out path)
  string(REGEX REPLACE "^engine_library/src/" "quillon/" path ${path})
  string(REGEX REPLACE "^([^/]+/)*include/" "" path ${path})
  string(REGEX REPLACE "\\.h$" "" path ${path})
  string(MAKE_C_IDENTIFIER ${path} path)
  string(TOUPPER "${path}_H" path)
  set(${out} ${path} PARENT_SCOPE)
endfunction()

vaulder_tracked_files(headers ${SOURCE_DIR} "*.h")
set(failures "")
foreach(h IN LISTS headers)
  expected_guard(guard ${h})
  file(READ ${SOURCE_DIR}/${h} text)
  # Blank out comments so that only code decides where the file opens and closes.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" code "${text}")
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  string(STRIP "${code}" code)
  if(NOT code MATCHES "^#ifndef ${guard}\n#define ${guard}\n")
    list(APPEND failures "${h}: does not open with #ifndef ${guard} / #define ${guard}")
  elseif(NOT code MATCHES "\n#endif$")
    list(APPEND failures "${h}: does not end with the #endif of ${guard}")
  elseif(NOT text MATCHES "\n#endif[ \t]+(//[ \t]*${guard}|/\\*[ \t]*${guard}[ \t]*\\*/)[ \t\n]*$")
    list(APPEND failures "${h}: the closing #endif does not name ${guard} in its comment")
  endif()
endforeach()

list(LENGTH headers checked)
if(failures)
  list(LENGTH failures failed)
  list(JOIN failures "\n" report)
  message(NOTICE "${report}")
  message(FATAL_ERROR "include guards: ${failed} of ${checked} headers do not follow the form")
endif()
message(STATUS "include guards: ${checked} headers follow the path-named form")
