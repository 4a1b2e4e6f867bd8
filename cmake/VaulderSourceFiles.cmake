# vaulder_tracked_files(<out> <source root> <pattern>...)
# The files below the source root matching the git pathspec patterns ("*.h"), as paths from
# the root: those git tracks plus new ones it does not ignore, so a check sees a file before
# its first commit. Without git (an exported tree) every matching file outside build folders.
function(vaulder_tracked_files out root)
  find_program(_git git)
  set(_files "")
  if(_git AND EXISTS ${root}/.git)
    execute_process(
      COMMAND ${_git} -C ${root} ls-files --cached --others --exclude-standard -- ${ARGN}
      OUTPUT_VARIABLE _listing
      RESULT_VARIABLE _status)
    if(_status EQUAL 0)
      string(REPLACE "\n" ";" _files "${_listing}")
      list(FILTER _files EXCLUDE REGEX "^$")
    endif()
  endif()
  if(NOT _files)
    set(_globs "")
    foreach(p IN LISTS ARGN)
      list(APPEND _globs ${root}/${p})
    endforeach()
    file(GLOB_RECURSE _files RELATIVE ${root} ${_globs})
    list(FILTER _files EXCLUDE REGEX "^(build[^/]*|out|\\.git)/")
  endif()
  # A file deleted but not yet staged is still listed by git.
  set(_present "")
  foreach(f IN LISTS _files)
    if(EXISTS ${root}/${f})
      list(APPEND _present ${f})
    endif()
  endforeach()
  list(SORT _present)
  set(${out} "${_present}" PARENT_SCOPE)
endfunction()
