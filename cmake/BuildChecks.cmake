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

# The format and logic libraries: what the fuzzers, mission_tool and the benchmarks link, and
# what keeps every message and widget above them. No Qt may reach them, by any road.
set(QARN_LOGIC_LIBRARIES platform platform_fakes platform_x11 qarn_formats questral_archives questral_core
  questral_exchange questral_hosting qarnedit_engine qarnedit_mission qarnedit_view
  qarnedit_commands tintora_core)
include(${CMAKE_CURRENT_LIST_DIR}/QtRoads.cmake)
# Runs once every library is defined, at the end of the top folder.
cmake_language(DEFER CALL qarn_write_qt_roads "${PROJECT_BINARY_DIR}/qt-roads.cmake"
  ${QARN_LOGIC_LIBRARIES})
add_test(NAME BuildChecks.LogicLibrariesUseNoQt
  COMMAND ${CMAKE_COMMAND} -DROADS=${PROJECT_BINARY_DIR}/qt-roads.cmake
          -P ${CMAKE_CURRENT_LIST_DIR}/tests/NoQtCheck.cmake)

# Every source is formatted as the root .clang-format says.
find_program(QARN_CLANG_FORMAT clang-format REQUIRED)
add_test(NAME BuildChecks.SourcesAreFormatted
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DCLANG_FORMAT=${QARN_CLANG_FORMAT}
          -P ${CMAKE_CURRENT_LIST_DIR}/tests/FormatCheck.cmake)
