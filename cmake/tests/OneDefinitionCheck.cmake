# Fails when a function or a variable is defined in two of our libraries. Which definition a
# program then runs depends on the order in which the loader or the linker meets the libraries,
# and two definitions that differ are undefined behaviour. Read from what was built: the global
# definitions in each library's symbol table (nm --defined-only; an inline function or a template
# is defined weakly wherever it is used, and is not counted). The libraries that stand for users'
# add-ins each define the add-in entry points, as every add-in does, and are left out.
# cmake -DINVENTORY=<build-inventory.cmake> -DNM=<nm> [-DCXXFILT=<c++filt>]
#       -P OneDefinitionCheck.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../QtRoads.cmake")
include("${INVENTORY}")

# Defined by the linker in every shared object, not by our code.
set(linker_symbols _init _fini _edata _end __bss_start)

# Adds "name target" to `definitions` for each global definition in the library's file.
macro(_qarn_definitions target file)
  execute_process(COMMAND "${NM}" --defined-only "${file}" OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    string(APPEND found "  nm cannot read ${file}: ${error}\n")
  else()
    # "0000000000012340 T name": code (T), data (D, B) and constants (R) that others may bind to.
    string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" lines "${symbols}")
    string(REGEX REPLACE "[0-9a-f]+ [TDBR] " "" names "${lines}")
    list(REMOVE_DUPLICATES names)
    list(REMOVE_ITEM names ${linker_symbols})
    list(TRANSFORM names APPEND " ${target}")
    list(APPEND definitions ${names})
  endif()
endmacro()

set(definitions "")
set(found "")
foreach(target IN LISTS qarn_targets)
  if(${target}_type MATCHES "LIBRARY$" AND NOT ${target}_addin)
    qarn_built_file(${target} file)
    if(file)
      _qarn_definitions(${target} "${file}")
    endif()
  endif()
endforeach()

# Sorted, the definitions of one name stand together.
list(SORT definitions)
set(previous "")
set(previous_target "")
foreach(definition IN LISTS definitions)
  string(REGEX REPLACE " [^ ]+$" "" symbol "${definition}")
  string(REGEX REPLACE "^.* " "" target "${definition}")
  if(symbol STREQUAL previous)
    set(name "${symbol}")
    if(CXXFILT)
      execute_process(COMMAND "${CXXFILT}" "${symbol}" OUTPUT_VARIABLE name
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    string(APPEND found "  ${name}: ${previous_target} and ${target}\n")
  endif()
  set(previous "${symbol}")
  set(previous_target "${target}")
endforeach()

if(found)
  message(FATAL_ERROR "Defined in two of our libraries:\n${found}")
endif()
