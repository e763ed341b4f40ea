qarn_add_fuzzer(zip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_fuzz.cpp LIBS questral_archives)
