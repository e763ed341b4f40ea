# Checks of the build itself, run with the tests.

# An optimised build of our code prints no warning: the release options with our warning flags
# as errors, over code shaped like ours that compilers have warned about.
separate_arguments(qarn_release_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
add_test(NAME BuildChecks.ReleaseBuildIsWarningFree
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 ${qarn_release_flags} ${QARN_WARNING_FLAGS} -Werror
          -c ${CMAKE_CURRENT_LIST_DIR}/tests/ReleaseWarningsProbe.cpp -o /dev/null)

# The install step, into a prefix of the test's own, and what a user then runs from it.
qarn_add_test(install_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/InstallTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/SandboxTest.cpp
  LIBS qarn_fixtures questral_core qarn_xvfb)
target_compile_definitions(install_tests PRIVATE QARN_CMAKE="${CMAKE_COMMAND}"
  QARN_VERSION="${PROJECT_VERSION}")
add_dependencies(install_tests questral tintora qarnedit make_fixture_game)

# Every library and program we build, found by walking the build's folders once all are defined
# (at the end of the top folder), for the checks below.
include(${CMAKE_CURRENT_LIST_DIR}/QtRoads.cmake)
set(QARN_BUILD_INVENTORY "${PROJECT_BINARY_DIR}/build-inventory.cmake")
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qarn_write_build_inventory
  "${QARN_BUILD_INVENTORY}")

# The formats and the logic, and whatever else does not say otherwise (qarn_loads), keep every
# message and widget above them: no Qt reaches them, libcurl reaches only the transport, and
# libcrypto only what declares it (the digests and what checks a download with them).
find_program(QARN_READELF NAMES readelf REQUIRED)
add_test(NAME BuildChecks.QtAndCurlOnlyWhereDeclared
  COMMAND ${CMAKE_COMMAND} -DINVENTORY=${QARN_BUILD_INVENTORY}
          -DCOMPILE_COMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
          -DREADELF=${QARN_READELF} -P ${CMAKE_CURRENT_LIST_DIR}/tests/NoQtCheck.cmake)

# One definition of each function: none is defined in two of our libraries.
find_program(QARN_NM NAMES nm REQUIRED)
find_program(QARN_CXXFILT NAMES c++filt)  # names the functions as the code writes them
add_test(NAME BuildChecks.EachFunctionIsDefinedOnce
  COMMAND ${CMAKE_COMMAND} -DINVENTORY=${QARN_BUILD_INVENTORY} -DNM=${QARN_NM}
          -DCXXFILT=${QARN_CXXFILT} -P ${CMAKE_CURRENT_LIST_DIR}/tests/OneDefinitionCheck.cmake)

# Every source is formatted as the root .clang-format says.
find_program(QARN_CLANG_FORMAT clang-format REQUIRED)
add_test(NAME BuildChecks.SourcesAreFormatted
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DCLANG_FORMAT=${QARN_CLANG_FORMAT}
          -P ${CMAKE_CURRENT_LIST_DIR}/tests/FormatCheck.cmake)
