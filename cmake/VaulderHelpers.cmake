# Source collection shared by every library of the tree.
#
# Each library keeps one concept per .cpp file below its src/ folder; tests sit beside the
# code as name_test.cpp. vaulder_collect_sources() splits a folder into the library's own
# sources and its tests, so adding a file never needs an edit to a CMakeLists.txt.
function(vaulder_collect_sources dir out_sources out_tests)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(_src "")
  set(_tst "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tst "${f}")
    elseif(f MATCHES "_(fuzz|bench)\\.cpp$")
      # built by fuzz/ and bench/ only
    else()
      list(APPEND _src "${f}")
    endif()
  endforeach()
  set(${out_sources} "${_src}" PARENT_SCOPE)
  set(${out_tests} "${_tst}" PARENT_SCOPE)
endfunction()

