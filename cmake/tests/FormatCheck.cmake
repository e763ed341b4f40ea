# Fails when a C++ source of ours differs from the root .clang-format, naming each file.
# cmake -DROOT=<source dir> -DCLANG_FORMAT=<program> -P FormatCheck.cmake
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/platform/*.cpp" "${ROOT}/platform/*.h" "${ROOT}/questral/*.cpp" "${ROOT}/questral/*.h"
     "${ROOT}/qarnedit/*.cpp" "${ROOT}/qarnedit/*.h" "${ROOT}/tintora/*.cpp" "${ROOT}/tintora/*.h"
     "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/bench/*.h"
     "${ROOT}/fuzz/*.cpp" "${ROOT}/fuzz/*.h" "${ROOT}/cmake/*.cpp")
# One run over every file: a program start per file costs minutes on a busy machine.
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE rc ERROR_VARIABLE report OUTPUT_QUIET)
set(differ "")
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n:]+\\.(cpp|h):[0-9]+:[0-9]+: error" places "${report}")
  set(files "")
  foreach(place ${places})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error$" "" file "${place}")
    list(APPEND files "${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  foreach(file ${files})
    string(APPEND differ "  ${file}\n")
  endforeach()
  if(NOT differ)
    set(differ "  ${report}")
  endif()
endif()
if(differ)
  message(FATAL_ERROR "Not formatted as .clang-format says (run clang-format -i on them):\n${differ}")
endif()
