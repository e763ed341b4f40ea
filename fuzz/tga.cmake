qarn_add_fuzzer(tga SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tga_fuzz.cpp LIBS qarnedit_engine)
