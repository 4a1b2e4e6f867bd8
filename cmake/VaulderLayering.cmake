# Configure-time check of which folder of a source tree may include which.
#
#   vaulder_check_layering(
#     ROOT <dir>                  the tree; each folder directly below it is one unit
#     LAYERS <layer>...           lowest first; a layer is one folder or several separated by
#                                 spaces ("math hash cipher"), which may not include each other
#     [INCLUDE_PREFIX <prefix>]   the path quoted includes of the tree start with, when not
#                                 the folder itself (for example "engine/")
#     [EXCLUDE <regex>]           files left unchecked; default: tests, "_test(ing)?\.(cpp|h)$"
#   )
#
# A file in folder F may include, by a quoted include "<prefix>G/...", headers of F itself and
# of the folders of lower layers, nothing else. Files directly in ROOT sit above every layer.
# Includes that do not name a folder of ROOT (system headers, other libraries, a header of
# the same folder by its bare name) are not the check's business. Every folder of ROOT with
# a checked file must be in LAYERS, so that a new folder is placed deliberately. A violation
# fails the configure step and names the file and the include.
function(vaulder_check_layering)
  cmake_parse_arguments(ARG "" "ROOT;INCLUDE_PREFIX;EXCLUDE" "LAYERS" ${ARGN})
  if(NOT ARG_ROOT OR NOT ARG_LAYERS)
    message(FATAL_ERROR "vaulder_check_layering: ROOT and LAYERS are required")
  endif()
  if(NOT DEFINED ARG_EXCLUDE)
    set(ARG_EXCLUDE "_test(ing)?\\.(cpp|h)$")
  endif()

  # Folder -> layer number.
  set(_index 0)
  set(_folders "")
  foreach(layer IN LISTS ARG_LAYERS)
    string(REPLACE " " ";" _members "${layer}")
    foreach(folder IN LISTS _members)
      if(folder STREQUAL "")
        continue()
      endif()
      if(folder IN_LIST _folders)
        message(FATAL_ERROR "vaulder_check_layering: ${folder} is in two layers")
      endif()
      list(APPEND _folders ${folder})
      set(_layer_${folder} ${_index})
    endforeach()
    math(EXPR _index "${_index} + 1")
  endforeach()

  file(GLOB_RECURSE _files RELATIVE ${ARG_ROOT} CONFIGURE_DEPENDS
    ${ARG_ROOT}/*.h ${ARG_ROOT}/*.hpp ${ARG_ROOT}/*.c ${ARG_ROOT}/*.cpp)
  set(_errors "")
  foreach(file IN LISTS _files)
    if(file MATCHES "${ARG_EXCLUDE}")
      continue()
    endif()
    if(file MATCHES "/")
      string(REGEX REPLACE "/.*" "" _from "${file}")
      if(NOT DEFINED _layer_${_from})
        list(APPEND _errors "${ARG_ROOT}/${file}: folder '${_from}' has no layer")
        continue()
      endif()
      set(_from_layer ${_layer_${_from}})
    else()
      set(_from "")
      set(_from_layer ${_index})
    endif()
    file(STRINGS ${ARG_ROOT}/${file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _path "${line}")
      set(_written "${_path}")
      if(ARG_INCLUDE_PREFIX)
        string(LENGTH "${ARG_INCLUDE_PREFIX}" _prefix_length)
        string(SUBSTRING "${_path}" 0 ${_prefix_length} _head)
        if(NOT _head STREQUAL ARG_INCLUDE_PREFIX)
          continue()
        endif()
        string(SUBSTRING "${_path}" ${_prefix_length} -1 _path)
      endif()
      if(NOT _path MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" _to "${_path}")
      if(NOT DEFINED _layer_${_to} OR _to STREQUAL _from)
        continue()
      endif()
      if(NOT _layer_${_to} LESS _from_layer)
        list(APPEND _errors
          "${ARG_ROOT}/${file}: '${_from}' may not include '${_to}': #include \"${_written}\"")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    string(REPLACE ";" "\n  " _text "${_errors}")
    message(FATAL_ERROR "include layering violated:\n  ${_text}")
  endif()
endfunction()
