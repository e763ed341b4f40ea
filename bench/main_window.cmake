qarn_add_bench(main_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main_window_bench.cpp
  LIBS questral_windows qarn_fixtures)
