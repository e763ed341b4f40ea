# Shared settings for every target of ours: warnings, sanitizers, tests.

# Every report stops the program, so a test, a corpus replay or a fuzzer cannot pass over one.
# GCC leaves float-cast-overflow out of "undefined" (clang has it in): named here for both.
set(QARN_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
  -fno-sanitize-recover=all)

# Our warnings. GCC 12 warns -Wrestrict from inside libstdc++ wherever an optimised build inlines
# a text literal put in front of a temporary string ("[" + std::string(s)): a false positive of
# that compiler's string code, gone in GCC 13. Off there, so release builds stay warning-free.
set(QARN_WARNING_FLAGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QARN_WARNING_FLAGS -Wno-restrict)
endif()

# A sanitized program run by hand, outside CTest (which names cmake/lsan.supp in LSAN_OPTIONS),
# would end with a leak report for memory that system libraries keep until exit. Each program
# carries the same list as its built-in suppressions (LeakSanitizer asks the program for them).
if(QARN_SANITIZE)
  set(QARN_LSAN_SOURCE "${PROJECT_BINARY_DIR}/lsan_suppressions.cpp")
  file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/lsan.supp" lsan_rules REGEX "^leak:")
  set(lsan_text "")
  foreach(rule ${lsan_rules})
    string(APPEND lsan_text "\n           \"${rule}\\n\"")
  endforeach()
  file(CONFIGURE OUTPUT "${QARN_LSAN_SOURCE}" CONTENT
    "// Made by cmake/QarnTargets.cmake from cmake/lsan.supp.\nextern \"C\" const char* __lsan_default_suppressions() {\n    return${lsan_text};\n}\n\n// Quiet about them at exit, as in the tests.\nextern \"C\" const char* __lsan_default_options() { return \"print_suppressions=0\"; }\n")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
endif()

# Applies our warning and sanitizer flags to one of our own targets.
function(qarn_target_defaults target)
  target_compile_options(${target} PRIVATE ${QARN_WARNING_FLAGS})
  if(QARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  get_target_property(type ${target} TYPE)
  if(QARN_SANITIZE AND type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE "${QARN_LSAN_SOURCE}")
  endif()
endfunction()

# In fuzz builds every library is instrumented, not only the entry files: the parsing happens
# in the libraries, and libFuzzer needs their coverage.
if(QARN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=fuzzer-no-link,address,undefined)
endif()

if(QARN_SANITIZE)
  add_compile_options(${QARN_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' data is pointers, so a position-independent test program carries a
  # relocation for each, nearly a quarter of its size; packed into a table they take next to none.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QARN_HAVE_PACKED_RELOCS)
  if(QARN_HAVE_PACKED_RELOCS)
    add_link_options("LINKER:-z,pack-relative-relocs")
  endif()
endif()

# Our static libraries never leave the build tree, so an archive only names its objects instead
# of holding a second copy of them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# A test build links some eighty programs over the same libraries. Shared there
# (BUILD_SHARED_LIBS), each library is on disk once instead of once in every program, which is
# most of the build's size. The dev build's programs, installed, still load their libraries from
# its build tree; a release build is static.
if(BUILD_SHARED_LIBS)
  set(QARN_LIBRARY_DIR "${PROJECT_BINARY_DIR}/lib")
  set(CMAKE_INSTALL_RPATH "${QARN_LIBRARY_DIR}")
endif()

# qarn_loads(target [QT [module...]] [CURL] [CRYPTO]): what the built target may load of Qt (any
# of its libraries, or only the modules named: Core, Gui, Widgets, Qml...), libcurl, the
# transport's library, and libcrypto, OpenSSL's (the digests). Nothing that does not say so here
# loads any of them, by any road: the checks of the build (BuildChecks.cmake) read every library
# and program built.
function(qarn_loads target)
  cmake_parse_arguments(ARG "CURL;CRYPTO" "" "QT" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qarn_loads(${target}): unknown ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if("QT" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set_property(TARGET ${target} PROPERTY QARN_LOADS_QT "*")
  elseif(ARG_QT)
    set_property(TARGET ${target} PROPERTY QARN_LOADS_QT "${ARG_QT}")
  endif()
  if(ARG_CURL)
    set_property(TARGET ${target} PROPERTY QARN_LOADS_CURL TRUE)
  endif()
  if(ARG_CRYPTO)
    set_property(TARGET ${target} PROPERTY QARN_LOADS_CRYPTO TRUE)
  endif()
endfunction()

# qarn_add_library(name SOURCES ... [LIBS ...])
function(qarn_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  if(BUILD_SHARED_LIBS)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${QARN_LIBRARY_DIR}")
  else()
    # Static, a library goes into programs and into the launcher's windows' library, a shared
    # object: its code must be position independent. Its calls to itself still bind directly,
    # as in a program.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  endif()
  qarn_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Qt wants a runtime folder; without one it makes one in the shared temporary folder, which
# test runs would leave behind.
set(QARN_TEST_RUNTIME_DIR "${PROJECT_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${QARN_TEST_RUNTIME_DIR}")
file(CHMOD "${QARN_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(QARN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${QARN_TEST_RUNTIME_DIR};QARN_SOURCE_DIR=${PROJECT_SOURCE_DIR};QARN_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")

# Every test program (and what it starts) runs with a HOME, XDG folders, TMPDIR and WINEPREFIX of
# its own, made empty for each test under the build tree, so no test reads or writes the user's
# settings, desktop handlers or installed game. CTest puts this in front of every test command
# naming a program built here.
if(QARN_BUILD_TESTS)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    sh "${PROJECT_SOURCE_DIR}/cmake/test-sandbox.sh" "${PROJECT_BINARY_DIR}/test-homes")
endif()

# qarn_add_test(name SOURCES ... LIBS ...): one GoogleTest program registered with CTest.
# Every test runs with the offscreen Qt platform and, through the variable above, a home of
# its own.
function(qarn_add_test name)
  if(NOT QARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qarn_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_fakes GTest::gtest GTest::gtest_main
    GTest::gmock)
  qarn_loads(${name} QT CURL CRYPTO)  # tests drive the windows and the transport too
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # gtest_discover_tests splits a list-valued property into separate arguments, so only the
  # first variable would reach the tests; set the environment from a file read after discovery.
  set(env "${QARN_TEST_ENVIRONMENT}")
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_file}"
    "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()

# qarn_add_scaled_test(program filter): runs the tests of a test program that match the GoogleTest
# filter again as desktops at 125 % (font DPI 120) and 150 % (scale factor 1.5) draw windows.
function(qarn_add_scaled_test program filter)
  if(NOT QARN_BUILD_TESTS)
    return()
  endif()
  foreach(scale "QT_FONT_DPI=120" "QT_SCALE_FACTOR=1.5")
    string(REGEX REPLACE "^QT_|=.*$" "" what "${scale}")
    string(REGEX REPLACE "^.*=" "" value "${scale}")
    set(name "${program}.${filter}.${what}_${value}")
    add_test(NAME "${name}" COMMAND ${program} "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${QARN_TEST_ENVIRONMENT};${scale}"
      TIMEOUT 300)
  endforeach()
endfunction()
