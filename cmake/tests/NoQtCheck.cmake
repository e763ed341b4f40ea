# Fails when Qt, libcurl or libcrypto reaches a library or program of ours that does not say it
# may load them (qarn_loads, beside the target's definition): every one the build defines is read.
# - What was built decides: the libraries each built file needs (readelf -d), and what the
#   libraries of ours among them need in turn, may name no Qt library it does not declare,
#   libcurl only where it declares the transport, and libcrypto only where it declares it. A static library has no such list: the
#   programs and libraries that take it in carry what it needs, and are read.
# - What was compiled: no source of a library or program that may not load Qt is compiled with
#   Qt's headers, by include folder, compile option or flag (compile_commands.json).
# - What CMake links: every road to a Qt library it may not load (QtRoads.cmake), also where
#   nothing of it ends up in the file yet.
# cmake -DINVENTORY=<build-inventory.cmake> -DCOMPILE_COMMANDS=<compile_commands.json>
#       -DREADELF=<readelf> -P NoQtCheck.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../QtRoads.cmake")
include("${INVENTORY}")
set(found "")

# Our shared libraries by file name, to follow what a file needs through them.
foreach(target IN LISTS qarn_targets)
  if(${target}_type STREQUAL "SHARED_LIBRARY")
    get_filename_component(name "${${target}_file}" NAME)
    set("ours_${name}" "${${target}_file}")
  endif()
endforeach()

# The NEEDED entries of a built file, read once.
macro(needed_of file out)
  if(NOT DEFINED "needed_${file}")
    execute_process(COMMAND "${READELF}" -d --wide "${file}" OUTPUT_VARIABLE dynamic
                    RESULT_VARIABLE status ERROR_QUIET)
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" entries "${dynamic}")
    set("needed_${file}" "")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" entry "${entry}")
      list(APPEND "needed_${file}" "${entry}")
    endforeach()
  endif()
  set(${out} "${needed_${file}}")
endmacro()

foreach(target IN LISTS qarn_targets)
  set(qt "${${target}_qt}")
  string(TOLOWER "${qt}" allowed)
  if(qt STREQUAL "")
    set(declared "it declares no Qt")
  else()
    string(REPLACE ";" " " declared "it declares QT ${qt}")
  endif()
  foreach(road IN LISTS ${target}_qt_roads)
    string(APPEND found "  links: ${road} (${declared})\n")
  endforeach()
  if(${target}_type STREQUAL "STATIC_LIBRARY"
     OR (qt STREQUAL "*" AND ${target}_curl AND ${target}_crypto))
    continue()
  endif()
  qarn_built_file(${target} file)
  if(NOT file)
    continue()
  endif()
  set(queue "${file}")
  set(seen "${file}")
  set("road_${file}" "${target}")
  while(queue)
    list(POP_FRONT queue current)
    needed_of("${current}" needed)
    foreach(library IN LISTS needed)
      set(road "${road_${current}} -> ${library}")
      qarn_qt_module("${library}" module)
      if(module)
        if(NOT qt STREQUAL "*" AND NOT module IN_LIST allowed)
          string(APPEND found "  loads: ${road} (${declared})\n")
        endif()
      elseif(library MATCHES "^libcurl")
        if(NOT ${target}_curl)
          string(APPEND found "  loads: ${road} (the transport's library; it declares no CURL)\n")
        endif()
      elseif(library MATCHES "^libcrypto")
        if(NOT ${target}_crypto)
          string(APPEND found "  loads: ${road} (OpenSSL's libcrypto; it declares no CRYPTO)\n")
        endif()
      elseif(DEFINED "ours_${library}" AND NOT "${ours_${library}}" IN_LIST seen)
        set(next "${ours_${library}}")
        list(APPEND seen "${next}")
        list(APPEND queue "${next}")
        set("road_${next}" "${road}")
      endif()
    endforeach()
  endwhile()
endforeach()

# Each source as it was compiled, by the target whose object it became.
if(NOT EXISTS "${COMPILE_COMMANDS}")
  string(APPEND found "  ${COMPILE_COMMANDS} is missing: nothing says how the sources were compiled\n")
else()
  file(STRINGS "${COMPILE_COMMANDS}" commands REGEX "^ *\"command\": ")
  foreach(command IN LISTS commands)
    if(NOT command MATCHES " -o ([^ ]*/)?CMakeFiles/([^/ ]+)\\.dir/([^ ]+)")
      continue()
    endif()
    set(target "${CMAKE_MATCH_2}")
    set(object "${CMAKE_MATCH_3}")
    if(NOT DEFINED ${target}_qt OR NOT ${target}_qt STREQUAL "")
      continue()
    endif()
    string(FIND "${command}" "${qt_headers}" at)
    if(NOT at EQUAL -1)
      string(APPEND found "  headers: ${target} compiles ${object} with ${qt_headers}\n")
    endif()
  endforeach()
endif()

if(found)
  message(FATAL_ERROR
    "Qt, libcurl or libcrypto reaches what does not say it may load them (qarn_loads in its CMakeLists.txt):\n${found}")
endif()
