qarn_add_fuzzer(pcx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pcx_fuzz.cpp LIBS qarnedit_engine)
