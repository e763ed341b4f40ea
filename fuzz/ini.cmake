qarn_add_fuzzer(ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ini_fuzz.cpp LIBS questral_core)
