qarn_add_fuzzer(inflate64 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inflate64_fuzz.cpp LIBS questral_archives)
