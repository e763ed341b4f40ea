qarn_add_bench(hosting SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hosting_bench.cpp
  LIBS questral_hosting platform_x11 qarn_xvfb Qt6::Core)
