qarn_add_bench(auto_host_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/auto_host_window_bench.cpp
  LIBS questral_windows qarn_fixtures)
