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

# Fails the configure step when a file below `dir` includes a Qt header: the engine and the
# local security tools never see a widget.
function(vaulder_refuse_qt_includes dir)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  foreach(f IN LISTS _files)
    file(STRINGS ${f} _qt REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
    if(_qt)
      file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${dir})
      message(FATAL_ERROR "${_folder}/ must not include Qt: ${f}: ${_qt}")
    endif()
  endforeach()
endfunction()

# Fails the configure step when a file below `dir` includes, by a quoted path with a folder,
# a header of a folder not named in `allowed` (a regex of folder names): a folder that two
# deliverables share keeps to itself.
function(vaulder_refuse_includes_outside dir allowed)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  foreach(f IN LISTS _files)
    file(STRINGS ${f} _foreign REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    list(FILTER _foreign EXCLUDE REGEX "\"(${allowed})/")
    if(_foreign)
      file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${dir})
      message(FATAL_ERROR "${_folder}/ includes only ${allowed}: ${f}: ${_foreign}")
    endif()
  endforeach()
endfunction()
