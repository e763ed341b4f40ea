# Start-up to the mapped main window under Xvfb: the three programs against a minimal Qt program.
find_package(X11 REQUIRED)
add_executable(startup_minimal ${CMAKE_CURRENT_SOURCE_DIR}/startup_minimal.cpp)
target_link_libraries(startup_minimal PRIVATE Qt6::Widgets)
qarn_loads(startup_minimal QT)
qarn_add_bench(startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp
  LIBS questral_core qarn_xvfb X11::X11)
target_compile_definitions(bench_startup PRIVATE
  QUESTRAL_PROGRAM="$<TARGET_FILE:questral>" QARNEDIT_PROGRAM="$<TARGET_FILE:qarnedit>"
  TINTORA_PROGRAM="$<TARGET_FILE:tintora>" STARTUP_MINIMAL="$<TARGET_FILE:startup_minimal>"
  MAKE_FIXTURE_GAME="$<TARGET_FILE:make_fixture_game>" STANDIN_GAME="$<TARGET_FILE:standin_game>")
add_dependencies(bench_startup questral qarnedit tintora startup_minimal make_fixture_game
  standin_game)
