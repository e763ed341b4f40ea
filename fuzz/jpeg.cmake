qarn_add_fuzzer(jpeg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_fuzz.cpp LIBS qarnedit_engine)
