# Configure-time check of which folder of a source tree may include which.
#
#   vaulder_check_layering(
#     ROOT <dir>                  the tree
#     LAYERS <layer>...           one order of units, lowest first; a layer is one unit or
#                                 several separated by spaces ("math hash cipher"), which may
#                                 not include each other
#     [ORDER "<a> < <b c> < <d>"...]  further orders in one string each, layers separated by
#                                 "<"; a unit may stand in several orders
#     [INCLUDE_PREFIX <prefix>]   the path quoted includes of the tree start with, when not
#                                 the unit itself (for example "engine/")
#     [EXCLUDE <regex>]           files left unchecked; default: tests, "_test(ing)?\.(cpp|h)$"
#     [IGNORE <folder>...]        folders directly in ROOT that are not read at all
#     [BUILT_ONLY]                a folder directly in ROOT that holds no unit is read only
#                                 when it has a CMakeLists.txt (build trees, scripts are not)
#     [ALIAS "<header>=<unit>"...] includes that name a unit's public header without a folder
#     [NO_QT <unit>...]           units in which no file, tests included, includes Qt
#     [ONLY_THROUGH "<header> from <unit> only <path prefix>"...]
#                                 of the files of <unit> (and the units below its folder), only
#                                 those whose path starts with <path prefix> may include <header>
#   )
#
# A unit is a folder of ROOT given by its path ("engine", "app/core"); a file belongs to the
# unit with the longest matching path. A file may include, by a quoted or angled include that
# names a unit ("<prefix>G/..." or a path relative to the file), headers of its own unit and of
# the units below it in any of the orders (what is below a unit below it is below it too),
# nothing else. Files directly in ROOT, and the files of a unit that holds other units outside
# them (app/main.cpp beside app/core/), sit above the units they hold. Includes that name no
# unit (system headers, other libraries, a header of the same folder by its bare name) are not
# the check's business. Every folder with a checked file must belong to a unit, so that a new
# folder is placed deliberately; a unit whose folder does not exist yet is simply empty, and
# its rules apply from the day it appears. A violation fails the configure step and names the
# file, the include and the rule it broke.
# The unit of `path`: the longest unit path it starts with, or "" when none.
function(_vaulder_layering_unit_of path units out)
  set(_found "")
  foreach(unit IN LISTS units)
    string(LENGTH "${unit}" _length)
    string(LENGTH "${_found}" _best)
    string(FIND "${path}" "${unit}/" _at)
    if(_at EQUAL 0 AND _length GREATER _best)
      set(_found ${unit})
    endif()
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

function(vaulder_check_layering)
  cmake_parse_arguments(ARG "BUILT_ONLY" "ROOT;INCLUDE_PREFIX;EXCLUDE"
    "LAYERS;ORDER;IGNORE;ALIAS;NO_QT;ONLY_THROUGH" ${ARGN})
  if(NOT ARG_ROOT OR NOT ARG_LAYERS)
    message(FATAL_ERROR "vaulder_check_layering: ROOT and LAYERS are required")
  endif()
  if(NOT DEFINED ARG_EXCLUDE)
    set(ARG_EXCLUDE "_test(ing)?\\.(cpp|h)$")
  endif()

  # Every order as a string "a < b c < d"; LAYERS is the first.
  list(JOIN ARG_LAYERS " < " _main_order)
  set(_orders "${_main_order}")
  foreach(order IN LISTS ARG_ORDER)
    list(APPEND _orders "${order}")
  endforeach()

  # Unit -> the units directly below it; a unit's key is its path with '/' as '.'.
  set(_units "")
  foreach(order IN LISTS _orders)
    string(REPLACE "<" ";" _layers "${order}")
    set(_lower "")
    set(_seen_in_order "")
    foreach(layer IN LISTS _layers)
      string(STRIP "${layer}" layer)
      string(REGEX REPLACE "[ \t]+" ";" _members "${layer}")
      foreach(unit IN LISTS _members)
        if(unit IN_LIST _seen_in_order)
          message(FATAL_ERROR "vaulder_check_layering: ${unit} stands twice in \"${order}\"")
        endif()
        list(APPEND _seen_in_order ${unit})
        if(NOT unit IN_LIST _units)
          list(APPEND _units ${unit})
          set(_below_${unit} "")
        endif()
        list(APPEND _below_${unit} ${_lower})
      endforeach()
      list(APPEND _lower ${_members})
    endforeach()
  endforeach()
  # What is below a unit below it is below it too.
  set(_changed TRUE)
  while(_changed)
    set(_changed FALSE)
    foreach(unit IN LISTS _units)
      set(_all ${_below_${unit}})
      foreach(lower IN LISTS _below_${unit})
        list(APPEND _all ${_below_${lower}})
      endforeach()
      list(REMOVE_DUPLICATES _all)
      list(LENGTH _all _new)
      list(LENGTH _below_${unit} _old)
      if(NOT _new EQUAL _old)
        set(_below_${unit} ${_all})
        set(_changed TRUE)
      endif()
    endforeach()
  endwhile()
  foreach(unit IN LISTS _units)
    if(unit IN_LIST _below_${unit})
      message(FATAL_ERROR "vaulder_check_layering: the orders put ${unit} below itself")
    endif()
  endforeach()

  # Units that hold other units: a file of theirs in no inner unit must sit directly in them.
  set(_containers "")
  foreach(unit IN LISTS _units)
    foreach(other IN LISTS _units)
      string(FIND "${other}" "${unit}/" _at)
      if(_at EQUAL 0)
        list(APPEND _containers ${unit})
      endif()
    endforeach()
  endforeach()

  foreach(alias IN LISTS ARG_ALIAS)
    if(NOT alias MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "vaulder_check_layering: ALIAS \"${alias}\" is not header=unit")
    endif()
    set(_alias_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  set(_gateways "")
  foreach(rule IN LISTS ARG_ONLY_THROUGH)
    if(NOT rule MATCHES "^([^ ]+) from ([^ ]+) only ([^ ]+)$")
      message(FATAL_ERROR
        "vaulder_check_layering: ONLY_THROUGH \"${rule}\" is not \"<header> from <unit> only <path>\"")
    endif()
    list(APPEND _gateways "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
  endforeach()

  # The files: everything below ROOT but the ignored folders and other build trees.
  file(GLOB _children RELATIVE ${ARG_ROOT} LIST_DIRECTORIES true ${ARG_ROOT}/*)
  set(_globs "")
  foreach(child IN LISTS _children)
    if(IS_DIRECTORY ${ARG_ROOT}/${child})
      if(child IN_LIST ARG_IGNORE OR child MATCHES "^\\.")
        continue()
      endif()
      set(_holds_unit FALSE)
      foreach(unit IN LISTS _units)
        if(unit STREQUAL child OR unit MATCHES "^${child}/")
          set(_holds_unit TRUE)
        endif()
      endforeach()
      if(NOT _holds_unit AND ARG_BUILT_ONLY AND NOT EXISTS ${ARG_ROOT}/${child}/CMakeLists.txt)
        continue()
      endif()
      list(APPEND _globs ${ARG_ROOT}/${child}/*.h ${ARG_ROOT}/${child}/*.hpp
        ${ARG_ROOT}/${child}/*.c ${ARG_ROOT}/${child}/*.cpp)
    endif()
  endforeach()
  # A new file makes the build configure again (not in script mode, which has no build).
  set(_depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(_depends "")
  endif()
  file(GLOB _files RELATIVE ${ARG_ROOT} ${_depends}
    ${ARG_ROOT}/*.h ${ARG_ROOT}/*.hpp ${ARG_ROOT}/*.c ${ARG_ROOT}/*.cpp)
  if(_globs)
    file(GLOB_RECURSE _nested RELATIVE ${ARG_ROOT} ${_depends} ${_globs})
    list(APPEND _files ${_nested})
  endif()

  list(JOIN _orders ", " _order_text)
  set(_errors "")
  foreach(file IN LISTS _files)
    _vaulder_layering_unit_of("${file}" "${_units}" _from)

    if(_from IN_LIST ARG_NO_QT)
      file(STRINGS ${ARG_ROOT}/${file} _qt
        REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
      foreach(line IN LISTS _qt)
        string(STRIP "${line}" line)
        list(APPEND _errors "${file}: Qt is refused in '${_from}': ${line}")
      endforeach()
    endif()
    if(file MATCHES "${ARG_EXCLUDE}")
      continue()
    endif()

    if(_from STREQUAL "")
      if(file MATCHES "/")
        string(REGEX REPLACE "/.*" "" _folder "${file}")
        list(APPEND _errors "${file}: folder '${_folder}' has no layer")
        continue()
      endif()
      set(_allowed ${_units})
    else()
      string(LENGTH "${_from}/" _length)
      string(SUBSTRING "${file}" ${_length} -1 _rest)
      if(_from IN_LIST _containers AND _rest MATCHES "/")
        string(REGEX REPLACE "/.*" "" _folder "${_rest}")
        list(APPEND _errors "${file}: folder '${_from}/${_folder}' has no layer")
        continue()
      endif()
      set(_allowed ${_below_${_from}})
      if(_from IN_LIST _containers)
        # Above the units it holds and what they may include.
        foreach(unit IN LISTS _units)
          string(FIND "${unit}" "${_from}/" _at)
          if(_at EQUAL 0)
            list(APPEND _allowed ${unit} ${_below_${unit}})
          endif()
        endforeach()
      endif()
    endif()

    get_filename_component(_dir "${ARG_ROOT}/${file}" DIRECTORY)
    file(STRINGS ${ARG_ROOT}/${file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" _path
        "${line}")
      set(_written "${_path}")
      if(_path MATCHES "^\\.")
        # Written relative to the file: named by its place in the tree.
        get_filename_component(_absolute "${_dir}/${_path}" ABSOLUTE)
        file(RELATIVE_PATH _path ${ARG_ROOT} ${_absolute})
      elseif(ARG_INCLUDE_PREFIX)
        string(LENGTH "${ARG_INCLUDE_PREFIX}" _prefix_length)
        string(SUBSTRING "${_path}" 0 ${_prefix_length} _head)
        if(NOT _head STREQUAL ARG_INCLUDE_PREFIX)
          continue()
        endif()
        string(SUBSTRING "${_path}" ${_prefix_length} -1 _path)
      endif()

      foreach(gateway IN LISTS _gateways)
        string(REPLACE "|" ";" _rule "${gateway}")
        list(GET _rule 0 _header)
        list(GET _rule 1 _scope)
        list(GET _rule 2 _port)
        string(FIND "${file}" "${_scope}/" _in_scope)
        string(FIND "${file}" "${_port}" _in_port)
        if(_path STREQUAL _header AND _in_scope EQUAL 0 AND NOT _in_port EQUAL 0)
          list(APPEND _errors
            "${file}: in '${_scope}' only ${_port}* may include '${_header}': #include \"${_written}\"")
        endif()
      endforeach()

      if(DEFINED _alias_${_path})
        set(_to ${_alias_${_path}})
      else()
        _vaulder_layering_unit_of("${_path}" "${_units}" _to)
      endif()
      if(_to STREQUAL "" OR _to STREQUAL _from)
        continue()
      endif()
      if(NOT _to IN_LIST _allowed)
        list(APPEND _errors
          "${file}: '${_from}' may not include '${_to}': #include \"${_written}\"")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    string(REPLACE ";" "\n  " _text "${_errors}")
    file(RELATIVE_PATH _where ${CMAKE_SOURCE_DIR} ${ARG_ROOT})
    if(_where STREQUAL "")
      set(_where "the repository")
    endif()
    message(FATAL_ERROR "include layering violated in ${_where}:\n  ${_text}\n"
      "The include order, lowest first: ${_order_text}")
  endif()
endfunction()
