qarn_add_fuzzer(qarnedit_pff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qarnedit_pff_fuzz.cpp LIBS qarnedit_engine)
