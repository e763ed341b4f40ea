qarn_add_fuzzer(vbs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vbs_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/questral/script/tests/TestObjects.h LIBS questral_script)
