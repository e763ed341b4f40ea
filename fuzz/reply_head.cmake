qarn_add_fuzzer(reply_head SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reply_head_fuzz.cpp LIBS platform)
