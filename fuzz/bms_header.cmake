qarn_add_fuzzer(bms_header SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bms_header_fuzz.cpp LIBS questral_archives)
