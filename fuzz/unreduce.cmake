qarn_add_fuzzer(unreduce SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unreduce_fuzz.cpp LIBS questral_archives)
