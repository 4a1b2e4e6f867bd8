# Unity batches: several sources compiled as one translation unit that #includes them, so that
# the headers and the template code they share are parsed, instrumented and compiled once per
# batch instead of once per file. Each file is still compiled under its own name: an error, a
# sanitizer report or a failed assertion names the file and line.
#
# A batch is one translation unit, so the unnamed namespaces of its files are one namespace
# and a name one file declares is seen by the files after it. Two files that declare the same
# name (each its own `CaptureLine`, `kId` or fixture) would redefine it, and a file could find
# an earlier file's declaration where, compiled alone, it found a name of an enclosing
# namespace or of a using-directive. So a batch holds at most VAULDER_UNITY_BATCH_SIZE files of
# which none mentions a name that a file before it declares; a file with a using-directive at
# namespace scope is compiled alone.
#
# A file that keeps its code in `namespace VAULDER_UNITY_ID { ... }` inside an unnamed
# namespace joins batches regardless of its names: VAULDER_UNITY_ID is unique per file of a
# batch (CMake's UNITY_BUILD_UNIQUE_ID), so its declarations and using-directives stay its own.
# Such files come first in their batch, so the names they look up bind as in a file compiled
# alone: no other file's declarations precede them. Compiled alone, VAULDER_UNITY_ID is empty
# and the block one more unnamed namespace. A file with declarations both inside and outside
# such a block is compiled alone.

set(VAULDER_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")

# The names a file declares at namespace scope: types, functions, constants and macros written
# from the first column, as the formatter leaves every declaration outside a function (member
# definitions, `Class::Name(`, declare nothing new). What a file declares inside its
# VAULDER_UNITY_ID block is its own and not listed, its macros excepted. `out_wrapped` is set
# when the file keeps all its declarations in such blocks, to PARTLY when only some.
function(_vaulder_namespace_scope_names src out out_wrapped)
  set(_id "[A-Za-z_][A-Za-z0-9_]*")
  file(STRINGS ${src} _lines REGEX "^(#[ \t]*define[ \t]|[A-Za-z_}])")
  set(_names "")
  set(_outside OFF)
  set(_inside OFF)
  set(_wrapped OFF)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^namespace VAULDER_UNITY_ID {")
      set(_inside ON)
      set(_wrapped ON)
      continue()
    elseif(_line MATCHES "^}  // namespace VAULDER_UNITY_ID")
      set(_inside OFF)
      continue()
    elseif(_line MATCHES "^}")
      continue()
    elseif(_inside AND NOT _line MATCHES "^#")
      continue()
    elseif(NOT _line MATCHES "^(#|namespace|extern )")
      set(_outside ON)
    endif()
    if(_line MATCHES "^using namespace ")
      list(APPEND _names "using namespace")
    elseif(_line MATCHES "^(namespace|template|return)([^A-Za-z0-9_]|$)"
           OR _line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|extern \"C\")")
      continue()
    elseif(_line MATCHES "^using +[A-Za-z0-9_:]*::(${_id}) *;")
      list(APPEND _names ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^(MATCHER|ACTION)[A-Z0-9_]*\\( *(${_id})")
      list(APPEND _names ${CMAKE_MATCH_2})
    elseif(_line MATCHES "^#[ \t]*define[ \t]+(${_id})")
      list(APPEND _names ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^(enum class|enum struct|class|struct|union|enum|using) +(${_id})")
      list(APPEND _names ${CMAKE_MATCH_2})
    elseif(_line MATCHES "^[^(={;]*[^A-Za-z0-9_:](${_id}) *(\\(|=|{|\\[)")
      list(APPEND _names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _names)
  set(${out} "${_names}" PARENT_SCOPE)
  if(_wrapped AND _outside)
    set(_wrapped PARTLY)
  endif()
  set(${out_wrapped} ${_wrapped} PARENT_SCOPE)
endfunction()

# vaulder_unity_batches(<prefix> <sources> <out> [TARGET_DIRECTORY <target>] [STRICT])
# Puts `sources` into unity batches named <prefix>_<n> (the UNITY_GROUP source property, for a
# target in UNITY_BUILD_MODE GROUP) and sets `out` to the sources in their order in the
# batches. Test files compiled alone get VAULDER_UNITY_ID defined empty, which also keeps
# CMake from batching them. STRICT (libraries): a file with a preprocessor directive other than
# #include and conditions (#define, #pragma ...) is compiled alone, as it would configure the
# files after it. TARGET_DIRECTORY: the target whose directory holds the source properties.
function(vaulder_unity_batches prefix sources out)
  cmake_parse_arguments(ARG "STRICT" "TARGET_DIRECTORY" "" ${ARGN})
  set(_where "")
  if(ARG_TARGET_DIRECTORY)
    set(_where TARGET_DIRECTORY ${ARG_TARGET_DIRECTORY})
  endif()
  set(_wrapped_sources "")
  set(_plain_sources "")
  set(_alone "")
  foreach(src IN LISTS sources)
    get_source_file_property(_skip ${src} ${_where} SKIP_UNITY_BUILD_INCLUSION)
    if(_skip)
      list(APPEND _alone ${src})
      continue()
    endif()
    if(ARG_STRICT)
      file(STRINGS ${src} _directives REGEX "^[ \t]*#[ \t]*[a-z]")
      list(FILTER _directives EXCLUDE REGEX "^[ \t]*#[ \t]*(include|if|ifdef|ifndef|elif|else|endif|error)([^a-z]|$)")
      if(_directives)
        list(APPEND _alone ${src})
        continue()
      endif()
    endif()
    _vaulder_namespace_scope_names(${src} _names _wrapped)
    if("using namespace" IN_LIST _names OR _wrapped STREQUAL "PARTLY")
      list(APPEND _alone ${src})
      continue()
    elseif(_wrapped)
      list(APPEND _wrapped_sources ${src})
    else()
      list(APPEND _plain_sources ${src})
    endif()
    set(_names_${src} ${_names})
    # The identifiers the file mentions, its own declarations among them.
    file(READ ${src} _text)
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _words "${_text}")
    list(REMOVE_DUPLICATES _words)
    set(_words_${src} ${_words})
  endforeach()

  # Each file goes last into the first batch with room in which no file declares a name this
  # file mentions. Later files cannot change what the earlier ones' names bind to, and a file
  # mentions what it declares itself, so two files never declare the same name either.
  set(_count 0)
  foreach(src IN LISTS _wrapped_sources _plain_sources)
    set(_batch -1)
    if(_count GREATER 0)
      math(EXPR _last "${_count} - 1")
      foreach(_b RANGE ${_last})
        list(LENGTH _batch_files_${_b} _size)
        if(_size GREATER_EQUAL VAULDER_UNITY_BATCH_SIZE)
          continue()
        endif()
        set(_clash OFF)
        foreach(_name IN LISTS _batch_names_${_b})
          if(_name IN_LIST _words_${src})
            set(_clash ON)
            break()
          endif()
        endforeach()
        if(NOT _clash)
          set(_batch ${_b})
          break()
        endif()
      endforeach()
    endif()
    if(_batch EQUAL -1)
      set(_batch ${_count})
      math(EXPR _count "${_count} + 1")
      set(_batch_files_${_batch} "")
      set(_batch_names_${_batch} "")
    endif()
    list(APPEND _batch_files_${_batch} ${src})
    list(APPEND _batch_names_${_batch} ${_names_${src}})
    set_source_files_properties(${src} ${_where} PROPERTIES UNITY_GROUP ${prefix}_${_batch})
  endforeach()
  if(NOT ARG_STRICT)
    foreach(src IN LISTS _alone)
      set_source_files_properties(${src} ${_where} PROPERTIES COMPILE_DEFINITIONS
        "VAULDER_UNITY_ID=")
    endforeach()
  endif()
  set(${out} ${_wrapped_sources} ${_plain_sources} ${_alone} PARENT_SCOPE)
endfunction()

# vaulder_unity_library(<target>...): compiles each target's own sources in unity batches.
function(vaulder_unity_library)
  foreach(_target IN LISTS ARGN)
    if(NOT TARGET ${_target})
      continue()
    endif()
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    set(_own "")
    set(_others "")
    foreach(src IN LISTS _sources)
      if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
        if(NOT IS_ABSOLUTE ${src})
          set(src ${_dir}/${src})
        endif()
        # Generated sources (in the build folder) are compiled alone.
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${src} NORMALIZE _generated)
        if(_generated)
          list(APPEND _others ${src})
        else()
          list(APPEND _own ${src})
        endif()
      else()
        list(APPEND _others ${src})
      endif()
    endforeach()
    vaulder_unity_batches(${_target} "${_own}" _ordered TARGET_DIRECTORY ${_target} STRICT)
    # A batch includes its files in the target's order of sources.
    set_property(TARGET ${_target} PROPERTY SOURCES ${_ordered} ${_others})
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
      UNITY_BUILD_UNIQUE_ID VAULDER_UNITY_ID)
  endforeach()
endfunction()
