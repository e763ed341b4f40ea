qarn_add_fuzzer(inflate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inflate_fuzz.cpp LIBS questral_archives)
