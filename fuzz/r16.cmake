qarn_add_fuzzer(r16 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/r16_fuzz.cpp LIBS qarnedit_engine)
