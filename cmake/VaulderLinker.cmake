# Links with lld, else mold, when the compiler can use them (turn off with
# -DVAULDER_FAST_LINKER=OFF); otherwise the compiler's default linker.
#
# lld comes first: Debian 12's mold (1.10) can start the read-only-after-relocation segment at a
# thread-local .tbss placed just below a page boundary, outside every loaded segment; the
# loader then refuses the program ("cannot apply additional memory protection after
# relocation"). Whether it happens depends on the layout, so any change could break any program.
#
# The test build links some sixty test programs, each with the sanitizer runtimes and debug
# information of every library it uses; the default linker (GNU ld) spends most of a relink
# reading that debug information. mold and lld link the same objects several times faster.
option(VAULDER_FAST_LINKER "Link with lld or mold when available" ON)

if(VAULDER_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  include(CheckLinkerFlag)
  # The sanitizer runtimes are part of the probe, so a linker that cannot take them is not
  # chosen.
  if(VAULDER_SANITIZE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined)
  endif()
  foreach(_linker lld mold)
    string(TOUPPER ${_linker} _upper)
    check_linker_flag(CXX -fuse-ld=${_linker} VAULDER_LINKER_${_upper})
    if(VAULDER_LINKER_${_upper})
      add_link_options(-fuse-ld=${_linker})
      message(STATUS "Linking with ${_linker}")
      break()
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
