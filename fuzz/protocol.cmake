qarn_add_fuzzer(protocol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/protocol_fuzz.cpp LIBS questral_core)
