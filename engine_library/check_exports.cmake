# Checks the shared library's dynamic symbol table and its needed libraries.
#
#   cmake -DLIB=<libquillon.so> -DHEADER=<quillon.h> -P check_exports.cmake
#
# The exports must be exactly the functions quillon.h declares with QN_API: every one of them
# present (a declared export that a build leaves out is as wrong as an extra one), and no
# other symbol of ours. No symbol named for tests may be in the file at all, and it may need
# nothing but the C/C++ runtime.
cmake_minimum_required(VERSION 3.25)

file(READ ${HEADER} header)
string(REGEX MATCHALL "\nQN_API [^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\(" declarations "${header}")
set(declared "")
foreach(d IN LISTS declarations)
  string(REGEX REPLACE "^\nQN_API [^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\($" "\\1" name "${d}")
  list(APPEND declared ${name})
endforeach()
list(LENGTH declared declared_count)
if(declared_count EQUAL 0)
  message(FATAL_ERROR "no QN_API declarations found in ${HEADER}")
endif()

execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${syms}")
set(exported "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  # Sanitizer builds add their own interceptor symbols; everything else must be declared.
  if(name MATCHES "^(_init$|_fini$|__asan|__ubsan|__odr_asan|__sancov)")
    continue()
  endif()
  if(NOT name IN_LIST declared)
    message(FATAL_ERROR "exported but not declared in quillon.h: ${name}")
  endif()
  list(APPEND exported ${name})
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "declared in quillon.h but not exported: ${name}")
  endif()
endforeach()

# No test seam in the shipped file: its whole symbol table (local symbols too, as nm without
# -D lists them) holds nothing named for tests.
execute_process(COMMAND nm -C ${LIB} OUTPUT_VARIABLE all_syms ERROR_VARIABLE nm_errors
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}: ${nm_errors}")
endif()
string(REGEX MATCHALL "[^\n]*(_for_testing|::testing::)[^\n]*" test_syms "${all_syms}")
if(test_syms)
  string(REPLACE ";" "\n  " listed "${test_syms}")
  message(FATAL_ERROR "test symbols in ${LIB}:\n  ${listed}")
endif()

execute_process(COMMAND objdump -p ${LIB} OUTPUT_VARIABLE deps)
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${deps}")
foreach(n IN LISTS needed)
  string(REGEX REPLACE "NEEDED +" "" lib "${n}")
  if(NOT lib MATCHES "^(libc\\.so|libm\\.so|libstdc\\+\\+\\.so|libgcc_s\\.so|libasan\\.so|libubsan\\.so|ld-linux)")
    message(FATAL_ERROR "libquillon depends on ${lib}")
  endif()
endforeach()
