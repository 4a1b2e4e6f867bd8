# Compiles through ccache when it is installed (turn off with -DVAULDER_CCACHE=OFF).
#
# The cache is shared by every clone on the machine: ccache rewrites paths below the source
# root (CCACHE_BASEDIR) to relative ones, and the build folder's own path is mapped out of the
# debug information so that ccache need not hash it. Precompiled headers are cached too
# (pch_defines, time_macros). A launcher given on the command line that is plain ccache gets
# the same settings; any other launcher is left alone.
option(VAULDER_CCACHE "Compile through ccache when it is installed" ON)

set(_vaulder_ccache OFF)
if(VAULDER_CCACHE)
  find_program(VAULDER_CCACHE_PROGRAM ccache)
  if(VAULDER_CCACHE_PROGRAM)
    set(_vaulder_ccache ON)
  endif()
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER AND NOT CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(_vaulder_ccache OFF)
    endif()
  endforeach()
endif()

if(_vaulder_ccache)
  # Normal variables: they shadow a cached plain ccache for the targets made after this.
  set(CMAKE_C_COMPILER_LAUNCHER env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${VAULDER_CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})

  # With CCACHE_BASEDIR the compiler sees sources as paths relative to the build folder, so
  # __FILE__ loses the source root through this map rather than the absolute one.
  file(RELATIVE_PATH _vaulder_up ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" _vaulder_up "${_vaulder_up}")
  if(_vaulder_up)
    add_compile_options(-fmacro-prefix-map=${_vaulder_up}/=)
  endif()
  # Debug information names the build folder by its path from the source root, so objects
  # made in two clones are the same bytes and ccache does not hash the build folder.
  file(RELATIVE_PATH _vaulder_down ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  if(_vaulder_down AND NOT _vaulder_down MATCHES "^\\.\\.")
    add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=${_vaulder_down})
  endif()
  message(STATUS "Compiling through ${VAULDER_CCACHE_PROGRAM}")
endif()
