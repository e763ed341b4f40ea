qarn_add_fuzzer(style_windows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/style_windows_fuzz.cpp
  LIBS questral_windows qarn_fixtures)
