qarn_add_fuzzer(pff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pff_fuzz.cpp LIBS questral_archives)
